/*
 * Implements the grid fixture. It creates the register, either new or with an older schema that
 * lacks the unique index, and starts the program with its form shown and active. It feeds real key
 * and mouse events, each followed by one pass of the event loop, and reads the grid and query
 * without moving the cursor. It also reads the register file straight through read-only SQLite.
 * Rows are added through RegisterFixture, which is created on first need by AddRow or Start.
 * FlipLevelBehindTheProgram must come before Reevaluated, which checks against the level the flip
 * stored.
 */
#include "program_grid.h"

#include "db/field.h"
#include "support/grid_input.h"
#include "sysutils/datetime.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTest>
#include <cmath>
#include <ostream>
#include <sqlite3.h>

namespace {

// The register's schema without the unique tax-number index, as an older file has it.
const char kSchemaWithoutUniqueIndex[] =
    "CREATE TABLE dat (qysh VARCHAR(20), qymc VARCHAR(80), frxm VARCHAR(20), lxdh VARCHAR(30),"
    " gmrq DATE, gmts INTEGER, glry VARCHAR(20));"
    "CREATE INDEX dat_gmrq ON dat (gmrq);"
    "CREATE INDEX dat_gmts ON dat (gmts);";

std::optional<int> OptionalInt(sqlite3_stmt *stmt, int column) {
    // sqlite3_column_int would give 0 for NULL, so NULL is checked first. This keeps a missing
    // date distinct from day 0.
    if (sqlite3_column_type(stmt, column) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_int(stmt, column);
}

QString Text(sqlite3_stmt *stmt, int column) {
    // A NULL column has no text pointer, so it reads as a null QString, which compares equal to
    // QString().
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)));
}

// What the application's loop would do between two inputs.
void Settle() {
    // A single pass handles the events queued so far. Work that this pass itself posts may still
    // be waiting afterwards.
    QCoreApplication::processEvents();
}

} // namespace

void PrintTo(const StoredRow &row, std::ostream *os) {
    // googletest calls this to print StoredRow values in failure messages, with missing numbers
    // printed as NULL.
    const auto number = [](std::optional<int> n) { return n ? std::to_string(*n) : std::string("NULL"); };
    *os << "{" << row.qysh.toStdString() << ", " << row.qymc.toStdString() << ", gmrq " << number(row.gmrq)
        << ", gmts " << number(row.gmts) << "}";
}

void ProgramGridTest::CreateRegister(bool uniqueTaxNo) {
    // The older schema is written into the empty file first, so RegisterFixture finds the table
    // already there. This has to happen before any row is added.
    if (!uniqueTaxNo) {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(folder.RegisterPath().toUtf8().constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, kSchemaWithoutUniqueIndex, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    file.emplace(folder.RegisterPath()); // a missing file gets the program's own schema
}

void ProgramGridTest::AddRow(const QString &taxNo, std::optional<int> daysAgo) {
    if (!file) CreateRegister();
    file->AddRow(taxNo, daysAgo);
}

void ProgramGridTest::Start() {
    if (!file) CreateRegister();
    // An ASSERT inside StartProgram only returns from StartProgram, so the fatal failure is passed
    // on here.
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_TRUE(form->Query1->Active());
}

void ProgramGridTest::StartProgram() {
    program.emplace();
    form = program->Form();
    grid = form->DBGrid1;
    // Showing, waiting for exposure, activating and then waiting for activation are all needed
    // before Key can find a focus widget.
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
}

void ProgramGridTest::ActivateAgain() {
    // The offscreen platform keeps the narrowed form as its focus window, so asking for the
    // form again changes nothing; another window in between makes the activation real.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    other.hide();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    ASSERT_EQ(QApplication::activeWindow(), form);
}

void ProgramGridTest::Key(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QWidget *target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr) << "no widget has the focus";
    QTest::keyClick(target, key, modifiers);
    Settle();
}

void ProgramGridTest::KeyToWindow(Qt::Key key) {
    QTest::keyClick(form->windowHandle(), key);
    Settle();
}

void ProgramGridTest::Type(const QString &text) {
    for (const QChar ch : text) {
        // The focus widget is looked up again for each character, since a character may move the
        // focus.
        QWidget *target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr) << "no widget has the focus";
        // Any character, Chinese ones included, arrives as the text of an unnamed key.
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    Settle();
}

void ProgramGridTest::Click(QWidget *widget) {
    QTest::mouseClick(widget, Qt::LeftButton);
    Settle();
}

void ProgramGridTest::ClickCell(int column, int row) {
    ClickGridCell(grid, column, row);
    Settle();
}

void ProgramGridTest::ClickIndicator(int row) {
    TRect cell; // the row's place, from whichever of its cells is on screen
    // The loop stops at the first column whose rectangle has height, taking the row's place from
    // any cell of it that is on screen.
    for (int column = 0; column < grid->Columns->Count() && cell.Top >= cell.Bottom; ++column)
        cell = grid->CellRect(column, row);
    ASSERT_LT(cell.Top, cell.Bottom) << "row " << row << " is not on screen";
    // x = 4 lands in the indicator column on the left. For a cell spanning 20 to 40, y = 30.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(4, (cell.Top + cell.Bottom) / 2));
    Settle();
}

void ProgramGridTest::DragTitle(int from, int to) {
    // Both rectangles are taken at the top visible row only for their x ranges. y = 5 then puts
    // the press in the title row.
    const TRect source = grid->CellRect(from, grid->TopRow());
    const TRect target = grid->CellRect(to, grid->TopRow());
    ASSERT_LT(source.Left, source.Right);
    ASSERT_LT(target.Left, target.Right);
    QWidget *viewport = grid->viewport();
    const int y = 5; // inside the title row
    const QPoint start((source.Left + source.Right) / 2, y);
    const QPoint end((target.Left + target.Right) / 2, y);
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, start);
    // The move halfway lets the grid see motion between press and release before the drop point.
    QTest::mouseMove(viewport, (start + end) / 2);
    QTest::mouseMove(viewport, end);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, end);
    Settle();
}

int ProgramGridTest::DisplayRowOf(const QString &taxNo) const {
    TQuery *query = form->Query1;
    for (int row = 0; row < query->DisplayRowCount(); ++row) {
        TDataSet::ActiveRecordScope drawn(query, row);
        if (query->FieldByName(QStringLiteral("qysh"))->AsString() == taxNo) return row;
    }
    return -1;
}

QString ProgramGridTest::CurrentTaxNo() const {
    return form->Query1->FieldByName(QStringLiteral("qysh"))->AsString();
}

int ProgramGridTest::Position(const QString &fieldName) const {
    for (int i = 0; i < grid->Columns->Count(); ++i)
        if (grid->Columns->Items(i)->FieldName.compare(fieldName, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

std::vector<StoredRow> ProgramGridTest::StoredRows() const {
    sqlite3 *db = nullptr;
    std::vector<StoredRow> rows;
    if (sqlite3_open_v2(folder.RegisterPath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        ADD_FAILURE() << "cannot read the register";
        // The handle is closed even when opening fails, since SQLite may return one in that case
        // too.
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt *stmt = nullptr;
    // Ordered by rowid, which follows insertion order, so a row a test added first comes first.
    sqlite3_prepare_v2(db, "select qysh, qymc, gmrq, gmts from dat order by rowid", -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW)
        rows.push_back({Text(stmt, 0), Text(stmt, 1), OptionalInt(stmt, 2), OptionalInt(stmt, 3)});
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

StoredRow ProgramGridTest::Stored(const QString &taxNo) const {
    for (const StoredRow &row : StoredRows())
        if (row.qysh == taxNo) return row;
    // On no match it returns an empty row after recording a failure.
    ADD_FAILURE() << "no stored row " << taxNo.toStdString();
    return {};
}

int ProgramGridTest::Today() {
    // Rounds the date value to the nearest whole day number, the unit StoredRow keeps gmrq in.
    return int(std::lround(Date().Value));
}

void ProgramGridTest::FlipLevelBehindTheProgram() {
    // Only 1 and 3 can be flipped. A level held by other rows could not be moved by the probe
    // alone.
    ASSERT_TRUE(AlertLevel == 1 || AlertLevel == 3) << "other rows hold the level at " << AlertLevel;
    levelAfterFlip_ = AlertLevel == 1 ? 3 : 1;
    // A level of 1 sets the probe's day count to 60 (past 55) and aims for 3. A level of 3 sets it
    // to 0 and aims for 1. The shell calls are cleared so Reevaluated counts only what comes
    // after.
    file->SetDayCount(QString::fromLatin1(kProbe), levelAfterFlip_ == 3 ? 60 : 0);
    shell.Clear();
}

bool ProgramGridTest::Reevaluated() const {
    // The result is true when the program reached the flipped level, which it could only do by
    // reading the register again.
    const bool changed = AlertLevel == levelAfterFlip_;
    // The tray icon is replaced exactly when the level changed.
    EXPECT_EQ(shell.Count(ShellCall::Kind::AddIcon), changed ? 1 : 0);
    return changed;
}
