/*
 * Fixture and row helpers behind the entry-row tests. They write a register file into a temporary
 * folder, with or without the unique tax-number index, and start the program over it in entry
 * mode. They then drive it with real key and mouse events sent to whichever widget holds the
 * focus, and read results back from the form's query, its edits, the grid viewport and the
 * register file. Start must come before any other member, since `form` stays null until it runs.
 */
#include "entry_row_fixture.h"

#include "db/database.h"
#include "db/query.h"

#include <QApplication>
#include <QDate>
#include <QTest>

RegisterRow Enterprise(const QString &taxNo, const QString &name, const QString &representative,
                       std::optional<int> daysAgo, const QString &officer) {
    // An empty text becomes nullopt, so the column is stored as NULL: Enterprise("A-2", {}, {}, 4)
    // leaves qymc, frxm and glry NULL.
    const auto text = [](const QString &s) { return s.isEmpty() ? std::nullopt : std::optional<QString>(s); };
    RegisterRow row{text(taxNo),  text(name),   text(representative), std::nullopt,
                    std::nullopt, std::nullopt, text(officer)};
    // Both date columns come from one count. With daysAgo 4, gmrq is today's day number minus 4
    // and gmts is 4. Without daysAgo both stay NULL; lxdh is NULL in every case.
    if (daysAgo) {
        row.gmrq = TodayDayNumber() - *daysAgo;
        row.gmts = *daysAgo;
    }
    return row;
}

RegisterRow KnownEnterprise(int daysAgo) {
    return Enterprise(kKnownTaxNo, QStringLiteral("京华商贸"), QStringLiteral("张三"), daysAgo,
                      QStringLiteral("李四"));
}

QString DateText(int daysFromToday) {
    return QDate::currentDate().addDays(daysFromToday).toString(QStringLiteral("yyyy/M/d"));
}

EntryRowTest::EntryRowTest() {
    // An officer's locale: the short date format is yyyy/M/d.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
}

EntryRowTest::~EntryRowTest() {
    // The program ends before the locale is restored and before folder_ is destroyed, so it no
    // longer has the register open when the folder goes.
    program_.reset();
    QLocale::setDefault(previousLocale_);
}

void EntryRowTest::Start(const std::vector<RegisterRow> &rows, bool uniqueTaxNo,
                         const std::function<void()> &beforeStart) {
    if (uniqueTaxNo) {
        ASSERT_TRUE(WriteRegister(folder_.RegisterPath(), rows));
    } else {
        // The file is first written empty. The rows are inserted only after the index is dropped,
        // because with the index a repeated tax number would be refused.
        ASSERT_TRUE(WriteRegister(folder_.RegisterPath(), {}));
        WriteRowsWithoutUniqueIndex(rows);
    }
    // Runs after the file is written and before the program opens it.
    if (beforeStart) beforeStart();
    program_.emplace();
    form = program_->Form();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    Click(form->SpeedButton1);
    // BrowseMode 0 together with the focus in Edit1 confirms that the button switched to entry
    // mode.
    ASSERT_EQ(BrowseMode, 0);
    ASSERT_EQ(Focused(), form->Edit1) << "entry mode puts the focus into the tax number";
}

void EntryRowTest::WriteRowsWithoutUniqueIndex(const std::vector<RegisterRow> &rows) {
    TDatabase database(folder_.RegisterPath());
    database.ExecDirect(QStringLiteral("DROP INDEX dat_qysh"));
    TQuery insert;
    insert.Database = &database;
    insert.SQL->Add(QStringLiteral("insert into dat values (:qysh,:qymc,:frxm,:lxdh,:gmrq,:gmts,:glry)"));
    for (const RegisterRow &row : rows) {
        // Parameter indexes follow the insert's column order: qysh, qymc, frxm and lxdh are 0 to
        // 3, gmrq and gmts are 4 and 5, and glry is 6. A cleared parameter is stored as NULL.
        int index = 0;
        for (const auto *text : {&row.qysh, &row.qymc, &row.frxm, &row.lxdh}) {
            if (*text)
                insert.Params[index].SetAsString(**text);
            else
                insert.Params[index].Clear();
            ++index;
        }
        for (const auto *number : {&row.gmrq, &row.gmts}) {
            if (*number)
                insert.Params[index].SetAsInteger(**number);
            else
                insert.Params[index].Clear();
            ++index;
        }
        if (row.glry)
            insert.Params[index].SetAsString(*row.glry);
        else
            insert.Params[index].Clear();
        insert.ExecSQL();
    }
}

QWidget *EntryRowTest::Focused() const {
    return QApplication::focusWidget();
}

void EntryRowTest::Type(const QString &text) {
    for (const QChar ch : text) {
        QWidget *target = Focused();
        // A failed ASSERT here returns from this helper only; the calling test goes on.
        ASSERT_NE(target, nullptr);
        // Any character, Chinese ones included, arrives as the text of an unnamed key.
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

void EntryRowTest::Press(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QWidget *target = Focused();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, key, modifiers);
}

void EntryRowTest::Enter(int times) {
    for (int i = 0; i < times; ++i)
        Press(Qt::Key_Return);
}

void EntryRowTest::Click(QWidget *widget) {
    ASSERT_TRUE(widget->isVisible());
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

void EntryRowTest::Fill(TEdit *edit, const QString &text) {
    Click(edit);
    ASSERT_EQ(Focused(), edit);
    // Ctrl+A selects the whole text, so the typed text replaces it; for an empty target, Backspace
    // deletes the selection.
    Press(Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        Press(Qt::Key_Backspace);
    else
        Type(text);
    ASSERT_EQ(edit->Text(), text);
}

void EntryRowTest::ClickCell(int column, int row) {
    TDBGrid *grid = form->DBGrid1;
    const TRect cell = grid->CellRect(column, row);
    // A cell whose rectangle has no width is treated as scrolled out of view.
    ASSERT_LT(cell.Left, cell.Right) << "cell " << column << "," << row << " is not on screen";
    const QPoint centre((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
}

QStringList EntryRowTest::EntryTexts() const {
    QStringList texts;
    for (const TEdit *edit : {form->Edit1, form->Edit2, form->Edit3, form->Edit4, form->Edit5, form->Edit6})
        texts << edit->Text();
    return texts;
}

QString EntryRowTest::Current(const QString &column) const {
    return form->Query1->FieldByName(column)->AsString();
}

std::vector<RegisterRow> EntryRowTest::Stored() const {
    auto rows = ReadRegister(folder_.RegisterPath());
    // An unreadable register fails the test and then compares as an empty register.
    EXPECT_TRUE(rows.has_value()) << "the register cannot be read";
    return rows.value_or(std::vector<RegisterRow>{});
}

QColor EntryRowTest::CellBackground(int column, int row) const {
    TDBGrid *grid = form->DBGrid1;
    const TRect cell = grid->CellRect(column, row);
    // An off-screen cell yields an invalid QColor, which equals no real colour.
    if (cell.Left >= cell.Right) return {};
    const QImage shown = grid->viewport()->grab().toImage();
    // Three pixels in from the right edge and halfway down, to sample the background rather than
    // the text.
    return shown.pixelColor(cell.Right - 3, (cell.Top + cell.Bottom) / 2);
}
