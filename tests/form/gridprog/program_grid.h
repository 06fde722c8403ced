#pragma once

#include "app/Unit1.h"
#include "desktop/shell_recorder.h"
#include "support/message_box_recorder.h"
#include "support/program_folder.h"
#include "support/register_fixture.h"
#include "support/started_program.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

// One row of the register file as the program left it.
struct StoredRow {
    QString qysh;
    QString qymc;
    std::optional<int> gmrq; // day number
    std::optional<int> gmts;
    friend bool operator==(const StoredRow &, const StoredRow &) = default;
};
void PrintTo(const StoredRow &row, std::ostream *os);

// The program started over a register in a temporary program folder, its form shown and
// active, its boxes and shell calls recorded; driven with real key and mouse events.
class ProgramGridTest : public ::testing::Test {
  protected:
    // A new register has the unique tax-number index; an older file may lack it.
    void CreateRegister(bool uniqueTaxNo = true);
    // A row whose purchase lies `daysAgo` days back (none: no date); the start computes its day count.
    void AddRow(const QString &taxNo, std::optional<int> daysAgo);
    void Start();
    // The program started over whatever register it chooses, its form shown and active.
    void StartProgram();
    // The window active again after a restore, as the window manager makes it.
    void ActivateAgain();

    // Real input. Each step ends with the event loop's pending work, as a real run's would.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // A key as the window system hands it to the window, which passes it to whatever it
    // gives its keys to, whether or not any widget has the focus.
    void KeyToWindow(Qt::Key key);
    void Type(const QString &text);
    void Click(QWidget *widget);
    void ClickCell(int column, int row);
    void ClickIndicator(int row); // the row's record indicator: a row move, no column change
    void DragTitle(int from, int to);

    // Reading without moving the cursor: the displayed row that holds `taxNo`, or -1.
    int DisplayRowOf(const QString &taxNo) const;
    QString CurrentTaxNo() const;
    int Position(const QString &fieldName) const; // the grid position of the column showing it

    std::vector<StoredRow> StoredRows() const; // in the table's own order
    StoredRow Stored(const QString &taxNo) const;
    static int Today();

    // A row that only moves the alert level: flipping its day count behind the program's
    // back (grey <-> red) is seen by a re-evaluation and by nothing else.
    void AddLevelProbe() { AddRow(QString::fromLatin1(kProbe), 0); }
    void FlipLevelBehindTheProgram();
    bool Reevaluated() const;
    static constexpr char kProbe[] = "PROBE";

    TempProgramFolder folder;
    std::optional<RegisterFixture> file;
    ShellRecorder shell;
    MessageBoxRecorder boxes;
    std::optional<StartedProgram> program; // ends before the folder goes
    TForm1 *form = nullptr;
    TDBGrid *grid = nullptr;

  private:
    int levelAfterFlip_ = 0;
};

inline const QString DuplicateWarning = QStringLiteral("税号重复！");
