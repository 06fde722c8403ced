// "修改记录…" on a grid row: who changed the row, when, and what from what, newest first.
#include "app/Unit1.h"
#include "forms/dialog_front.h"
#include "forms/dialogs.h"
#include "register/history_entries.h"
#include "sysutils/exceptions.h"
#include "ui/write_refusals.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// One line a changed field; the time, who and how stand on the entry's first line only.
struct ViewLine {
    QString at, who, how, field, change;
};

// The kind of change, followed in full-width brackets by the way it was made.
QString HowText(const HistoryEntry &entry) {
    return QStringLiteral("%1（%2）").arg(HistoryKindText(entry.kind), HistoryViaText(entry.via));
}

// A column's title as this grid shows it; the telephone, which it does not show, as the export names it.
QString TitleIn(const TDBGrid *grid, int column) {
    // The grid's column is found by field name, ignoring case, so a column the operator moved
    // still lends its caption; a field the grid has no column for falls back to
    // HistoryColumnTitle.
    const QString field = QLatin1String(kHistoryValueColumns[column]);
    for (int c = 0; c < grid->Columns->Count(); ++c)
        if (grid->Columns->Items(c)->FieldName.compare(field, Qt::CaseInsensitive) == 0)
            return grid->Columns->Items(c)->Title->Caption;
    return HistoryColumnTitle(column);
}

// Flattens the entries into table lines, one per changed field in column order; for example, an
// entry that changed columns 1 and 3 gives two lines, the second with empty time, who and how
// cells.
std::vector<ViewLine> ViewLines(const TDBGrid *grid, const std::vector<HistoryEntry> &entries) {
    std::vector<ViewLine> lines;
    for (const HistoryEntry &entry : entries) {
        bool first = true;
        for (int c = 0; c < kHistoryValueCount; ++c) {
            if (!entry.Changed(c)) continue;
            ViewLine line;
            // Later lines of the same entry keep a default-constructed line, so their first three
            // cells stay empty.
            if (first) line = {HistoryTimeText(entry.at), entry.who, HowText(entry), {}, {}};
            first = false;
            line.field = TitleIn(grid, c);
            line.change = QStringLiteral("%1 → %2").arg(HistoryValueShown(c, entry.oldValues[c]),
                                                        HistoryValueShown(c, entry.newValues[c]));
            lines.push_back(line);
        }
        // Still true here means no field was marked changed; the entry still gets one line with
        // its time, who and how, and empty field and change cells.
        if (first) lines.push_back({HistoryTimeText(entry.at), entry.who, HowText(entry), {}, {}});
    }
    return lines;
}

// The dialog is parented to the owner and deletes itself on close; the caller only has to show it.
QDialog *HistoryDialog(QWidget *owner, const TDBGrid *grid, const QString &taxNo,
                       const std::vector<HistoryEntry> &entries) {
    auto *dialog = new QDialog(owner);
    dialog->setObjectName(QStringLiteral("RowHistory"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("修改记录 - %1").arg(taxNo.isEmpty() ? QStringLiteral("（无税号）") : taxNo));
    auto *layout = new QVBoxLayout(dialog);
    // With no entries, this note stands above a table of zero rows.
    if (entries.empty()) layout->addWidget(new QLabel(QStringLiteral("这一户还没有修改记录。"), dialog));
    const std::vector<ViewLine> lines = ViewLines(grid, entries);
    // Five columns, in the same order as ViewLine's fields and the header labels below.
    auto *table = new QTableWidget(int(lines.size()), 5, dialog);
    table->setObjectName(QStringLiteral("RowHistoryTable"));
    table->setHorizontalHeaderLabels({QStringLiteral("时间"), QStringLiteral("修改人"), QStringLiteral("改动"),
                                      QStringLiteral("项目"), QStringLiteral("原值 → 新值")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    for (int r = 0; r < int(lines.size()); ++r) {
        const ViewLine &line = lines[size_t(r)];
        // The cells follow the header order: time, who, kind, field, old value → new value.
        const QString cells[] = {line.at, line.who, line.how, line.field, line.change};
        for (int c = 0; c < 5; ++c)
            table->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    table->resizeColumnsToContents();
    table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
    // The Close button emits rejected, which closes the dialog, and WA_DeleteOnClose then frees
    // it.
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog->resize(640, 360);
    return dialog;
}

} // namespace

// Does nothing without an open, non-empty listing; otherwise it reads the current row's history by
// key and tax number, newest first. Each failure ends in a message and no dialog.
void TForm1::ShowRowHistory() {
    if (!Query1->Active() || Query1->IsEmpty()) return;
    const std::optional<qint64> key = Query1->RowKey();
    const QString taxNo = Query1->FieldByName(QStringLiteral("qysh"))->AsString();
    std::vector<HistoryEntry> entries;
    try {
        if (!HistoryReadable(*DefaultDatabase())) {
            ShowMessage(QStringLiteral("本登记簿的修改记录未开启，没有可看的记录。"));
            return;
        }
        HistoryFilter filter;
        filter.rowKey = key;
        filter.taxNo = taxNo;
        filter.newestFirst = true;
        entries = ReadHistory(*DefaultDatabase(), filter);
    } catch (const EDatabaseError &error) {
        // An away register gets the shared away wording; any other database error shows its own
        // message.
        if (RegisterAway(error)) {
            ShowMessage(AwayWorkText(error, QStringLiteral("没有读到修改记录")));
            return;
        }
        ShowMessage(QStringLiteral("没有读到修改记录：%1").arg(error.Message()));
        return;
    }
    QDialog *dialog = HistoryDialog(this, DBGrid1, taxNo, entries);
    OpenInFront(dialog);
    dialog->show();
}
