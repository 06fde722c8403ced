/*
 * Builds the shared grid harness. SetUp opens a SQLite file in a temporary folder and feeds a live
 * query, through the data source, into a six-column grid. The grid sits in a window beside a line
 * edit. Tests call CreateRegister to make and fill the table, then OpenListing to open the query
 * and show the window. They then drive the grid with real key and mouse events sent to whichever
 * widget holds the focus. Stored and StoredRowCount read back through their own queries on the
 * same database, not through the grid's query.
 */
#include "grid_fixture.h"

#include "support/grid_input.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

namespace {
// Run in order by CreateRegister. The two plain indexes cover the date and the day count. The
// tax-number index is added separately, and only when a test asks for uniqueness.
const char *const kSchema[] = {
    "CREATE TABLE dat (qysh VARCHAR(20), qymc VARCHAR(80), frxm VARCHAR(20), lxdh VARCHAR(30),"
    " gmrq DATE, gmts INTEGER, glry VARCHAR(20))",
    "CREATE INDEX dat_gmrq ON dat (gmrq)",
    "CREATE INDEX dat_gmts ON dat (gmts)",
};

// One grid column: the dataset field it shows, its title caption, and whether the grid lets it be
// edited.
struct ColumnSpec {
    const char *field;
    const char *title;
    bool readOnly;
};
// Grid order of the six columns, which the kColQysh..kColGlry constants in the header index. lxdh
// is selected by the listing but has no column here, and only the day count is read-only.
const ColumnSpec kColumns[] = {
    {"Qysh", "企业税号", false}, {"Qymc", "企业名称", false}, {"Frxm", "法人姓名", false},
    {"Gmrq", "购买日期", false}, {"Gmts", "购买天数", true},  {"Glry", "管理人员", false},
};
} // namespace

void GridTest::SetUp() {
    ASSERT_TRUE(dir.isValid());
    // The file lives inside dir, so each test starts from a new file that is removed with the
    // temporary folder.
    database = std::make_unique<TDatabase>(dir.filePath(QStringLiteral("dat.sqlite")));
    // MakeQuery is virtual and is called from SetUp rather than a constructor, so a derived
    // fixture's override is used. The large-listing test relies on this to install a watching
    // query.
    query = MakeQuery();
    query->Database = database.get();
    query->RequestLive = true;
    source.DataSet = query.get();

    window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(window.get());
    grid = new TDBGrid(window.get());
    // A fixed size keeps the visible row count and the cell rectangles the same on every run,
    // which the scroll and paging checks depend on.
    grid->setFixedSize(676, 415);
    grid->SetTabStop(false);
    grid->Font->Color = clBlack;
    for (const ColumnSpec &spec : kColumns) {
        TColumn *column = grid->Columns->Add();
        column->FieldName = QString::fromUtf8(spec.field);
        column->Title->Caption = QString::fromUtf8(spec.title);
        column->ReadOnly = spec.readOnly;
        // A columnWidth of 0 keeps the grid's own widths. A derived fixture must change the member
        // before GridTest::SetUp runs for it to matter.
        if (columnWidth) column->SetWidth(columnWidth);
    }
    grid->SetDataSource(&source);
    // A second focusable widget, so ClickOther can take the focus away from the grid and its
    // editor.
    other = new QLineEdit(window.get());
    layout->addWidget(grid);
    layout->addWidget(other);
}

// Explicit order: the window, which owns the grid and line edit, goes before the query the grid
// shows. The database member outlives both.
void GridTest::TearDown() {
    window.reset();
    query.reset();
}

// Must run before OpenListing, since the listing selects from dat. One prepared insert is reused
// per row and writes only tax number, name, date and day count, so the other columns stay NULL.
// With COLLATE NOCASE the unique index treats 't1' and 'T1' as the same tax number.
void GridTest::CreateRegister(const std::vector<RegisterRow> &rows, bool uniqueTaxNo) {
    for (const char *statement : kSchema)
        database->ExecDirect(QString::fromLatin1(statement));
    if (uniqueTaxNo)
        database->ExecDirect(QStringLiteral("CREATE UNIQUE INDEX dat_qysh ON dat (qysh COLLATE NOCASE)"));
    TQuery insert;
    insert.Database = database.get();
    insert.SQL->Add(QStringLiteral("insert into dat (qysh,qymc,gmrq,gmts) values (:qysh,:qymc,:gmrq,:gmts)"));
    for (const RegisterRow &row : rows) {
        insert.Params[0].SetAsString(row.qysh);
        insert.Params[1].SetAsString(row.qymc);
        // An absent optional clears the parameter so the column is stored empty. A present date
        // goes in as an integer day number, such as 45000 in the text-width fixture.
        if (row.gmrq)
            insert.Params[2].SetAsInteger(*row.gmrq);
        else
            insert.Params[2].Clear();
        if (row.gmts)
            insert.Params[3].SetAsInteger(*row.gmts);
        else
            insert.Params[3].Clear();
        insert.ExecSQL();
    }
}

// Waits until the window is exposed and active, because Key and Type send to
// QApplication::focusWidget and assert that it is not null.
void GridTest::OpenListing() {
    query->SQL->Clear();
    query->SQL->Add(QStringLiteral("select qysh,qymc,frxm,lxdh,gmrq,gmts,glry from dat"));
    query->Open();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
}

// A fresh query filtered on rowid, so rowid 1 is the first row CreateRegister inserted. A missing
// row returns "<no row>" instead of failing, leaving the test's EXPECT to show the difference.
QString GridTest::Stored(const QString &column, int rowid) {
    TQuery read;
    read.Database = database.get();
    read.RequestLive = true;
    read.SQL->Add(QStringLiteral("select qysh,qymc,frxm,lxdh,gmrq,gmts,glry from dat where rowid=:id"));
    read.Params[0].SetAsInteger(rowid);
    read.Open();
    return read.RecordCount() == 1 ? read.FieldByName(column)->AsString() : QStringLiteral("<no row>");
}

int GridTest::StoredRowCount() {
    TQuery count;
    count.Database = database.get();
    count.SQL->Add(QStringLiteral("select qysh from dat"));
    count.Open();
    return count.RecordCount();
}

// The ASSERT ends only this helper when nothing has focus; the test carries on after it.
void GridTest::Key(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QWidget *target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, key, modifiers);
}

// Focus is looked up again for each character because the first one may open the grid's editor and
// move the focus into it.
void GridTest::Type(const QString &text) {
    for (const QChar ch : text) {
        QWidget *target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        // Any character, Chinese ones included, arrives as the text of an unnamed key.
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

void GridTest::ClickCell(int column, int row) { ClickGridCell(grid, column, row); }

void GridTest::ClickOther() {
    QTest::mouseClick(other, Qt::LeftButton);
}

// Each entry takes RecNo when its event fires, so a move from record 2 to 3 logs "before 2" then
// "after 3". A column exit logs the grid's selected index and the current record at that moment.
void GridTest::LogEvents() {
    query->BeforeScroll = [this](TDataSet *ds) { log << QStringLiteral("before %1").arg(ds->RecNo()); };
    query->AfterScroll = [this](TDataSet *ds) { log << QStringLiteral("after %1").arg(ds->RecNo()); };
    grid->OnColExit = [this](TObject *sender) {
        EXPECT_EQ(sender, grid);
        log << QStringLiteral("exit col %1 rec %2").arg(grid->SelectedIndex()).arg(query->RecNo());
    };
}
