#pragma once

#include "db/database.h"
#include "db/query.h"
#include "forms/dbgrid.h"
#include "support/message_box_recorder.h"

#include <QLineEdit>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

// One register row as a test writes it; an absent date or day count stays empty.
struct RegisterRow {
    QString qysh;
    QString qymc;
    std::optional<int> gmrq = std::nullopt; // day number
    std::optional<int> gmts = std::nullopt;
};

// A register file in a temporary folder, a live listing over it, and a grid with the
// register's six columns in a shown window beside one other control to take the focus.
class GridTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // The listing's query; a test may supply one that watches its reads.
    virtual std::unique_ptr<TQuery> MakeQuery() { return std::make_unique<TQuery>(); }

    // Creates the register (with or without the unique tax-number index) holding `rows`.
    void CreateRegister(const std::vector<RegisterRow> &rows, bool uniqueTaxNo = true);
    // Opens the listing in the table's order and shows it in the grid.
    void OpenListing();
    // Reads one column of one row straight from the file.
    QString Stored(const QString &column, int rowid);
    int StoredRowCount();

    // Real input, to whichever widget holds the focus (the grid, or its editor).
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void Type(const QString &text);
    void ClickCell(int column, int row);
    void ClickOther();

    // What happened, in order: "before 2", "after 3", "exit col 1 rec 3".
    QStringList log;
    void LogEvents();

    // Narrow enough for all six columns to stand on screen; 0 keeps the starting widths.
    int columnWidth = 100;

    QTemporaryDir dir;
    std::unique_ptr<TDatabase> database;
    std::unique_ptr<TQuery> query;
    TDataSource source;
    MessageBoxRecorder boxes;
    std::unique_ptr<QWidget> window; // destroyed before the query it shows
    TDBGrid *grid = nullptr;
    QLineEdit *other = nullptr;
};

inline constexpr int kColQysh = 0, kColQymc = 1, kColFrxm = 2, kColGmrq = 3, kColGmts = 4, kColGlry = 5;
