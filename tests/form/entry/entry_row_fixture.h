#pragma once

#include "app/Unit1.h"
#include "desktop/shell_recorder.h"
#include "officer_day_row_print.h"
#include "ruvo_program.h"
#include "support/message_box_recorder.h"
#include "support/program_folder.h"
#include "support/started_program.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

// An enterprise whose last purchase lies `daysAgo` days back, its day count as the start
// computes it; empty texts stay NULL.
RegisterRow Enterprise(const QString &taxNo, const QString &name = {}, const QString &representative = {},
                       std::optional<int> daysAgo = std::nullopt, const QString &officer = {});

// The enterprise most cases look up: a name, a representative and an officer, and a
// purchase `daysAgo` days back.
inline const QString kKnownTaxNo = QStringLiteral("91110000ABC");
RegisterRow KnownEnterprise(int daysAgo = 10);

// A date `daysFromToday` away, as an officer types it in the pinned locale (zh_CN: yyyy/M/d).
QString DateText(int daysFromToday);

// The program started over a register of a temporary program folder, its form shown and
// active, switched to entry mode by a click on the data-entry button. Message boxes and
// tray calls are recorded. Everything is driven with real key and mouse events.
class EntryRowTest : public ::testing::Test {
  protected:
    EntryRowTest();
    ~EntryRowTest() override;

    // Writes the register (with or without the unique tax-number index), runs `beforeStart`
    // (to change the file as another program or the system would), starts the program and
    // enters entry mode.
    void Start(const std::vector<RegisterRow> &rows, bool uniqueTaxNo = true,
               const std::function<void()> &beforeStart = {});

    // Real input to whichever widget holds the focus.
    void Type(const QString &text);
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void Enter(int times = 1);
    void Click(QWidget *widget);
    // Clicks into an edit (its exit handler runs when the focus came from Edit1 or Edit4)
    // and replaces its text as an officer would.
    void Fill(TEdit *edit, const QString &text);
    // Clicks a cell of the register grid; `row` counts the displayed rows from 0.
    void ClickCell(int column, int row);

    QStringList EntryTexts() const;
    QWidget *Focused() const;
    QString Current(const QString &column) const;
    std::vector<RegisterRow> Stored() const;
    QString RegisterPath() const { return folder_.RegisterPath(); }
    // Pixel colour in the middle right of a grid cell, clear of its text.
    QColor CellBackground(int column, int row) const;

    TForm1 *form = nullptr;
    MessageBoxRecorder boxes;
    ShellRecorder shell;

  private:
    // A register that allows one tax number twice, as older files do.
    void WriteRowsWithoutUniqueIndex(const std::vector<RegisterRow> &rows);

    QLocale previousLocale_;
    TempProgramFolder folder_;
    std::optional<StartedProgram> program_; // ends before the folder goes
};
