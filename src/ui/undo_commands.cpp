// "撤销" (Ctrl+Z) and "撤销上次导入": the officer's own last save or import taken back, the old
// values written as a new change. What a colleague changed since is never written over.
#include "app/Unit1.h"
#include "forms/dialogs.h"
#include "register/change_undo.h"
#include "history/keep_history.h"
#include "register/history_entries.h"
#include "sysutils/exceptions.h"
#include "ui/write_refusals.h"

#include <QStringList>

namespace {

constexpr int kKeptShown = 20; // rows an import's summary lists; the rest are counted

const QString kHistoryOff = QStringLiteral("本登记簿的修改记录未开启，无法撤销。");

bool Confirmed(const QString &text) {
    return ShowMessageBox({QStringLiteral("ruvo"), text, QMessageBox::Question,
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No}) == QMessageBox::Yes;
}

QString WhoAndWhen(const LaterChange &later) {
    const QString who = later.who.isEmpty() ? QStringLiteral("其他程序") : later.who;
    const QString when = HistoryTimeText(later.at);
    return when.isEmpty() ? who : QStringLiteral("%1于 %2 ").arg(who, when);
}

QString LaterChangeText(const LaterChange &later) {
    const QString taxNo = later.taxNo.isEmpty() ? QStringLiteral("（无税号）") : later.taxNo;
    if (later.deleted && later.who.isEmpty()) return QStringLiteral("企业 %1 已被删除").arg(taxNo);
    return QStringLiteral("企业 %1 已被 %2%3").arg(taxNo, WhoAndWhen(later),
                                                 later.deleted ? QStringLiteral("删除") : QStringLiteral("修改"));
}

} // namespace

void TForm1::UndoLastSave() {
    // A grid edit in progress is written first, or refused as any other write is: then it is
    // the last save.
    if (Query1->Active()) Query1->CheckBrowseMode();
    TDatabase &database = *DefaultDatabase();
    try {
        database.Connect(); // a register away is said as such, not as a history that is off
        if (!HistoryKept(database)) return ShowMessage(kHistoryOff);
        const std::optional<qint64> op = UndoableSave(database);
        if (!op) return ShowMessage(QStringLiteral("没有可撤销的保存。"));
        if (!Confirmed(QStringLiteral("撤销上次保存，恢复保存前的内容？\n\n") + SaveUndoPreview(database, *op)))
            return;
        SaveUndo outcome = UndoSave(database, *op);
        if (outcome.result == SaveUndo::Result::RowDeleted) {
            if (!Confirmed(QStringLiteral("%1。\n仍要按上次保存前的内容恢复这一户吗？").arg(LaterChangeText(outcome.later))))
                return;
            outcome = UndoSave(database, *op, true);
        }
        switch (outcome.result) {
        case SaveUndo::Result::Undone:
            AfterUndo();
            return;
        case SaveUndo::Result::NothingToUndo:
            return ShowMessage(QStringLiteral("没有可撤销的保存。"));
        case SaveUndo::Result::ChangedSince:
        case SaveUndo::Result::RowDeleted: // deleted once more, by another, between the two questions
            return ShowMessage(QStringLiteral("没有撤销：%1。").arg(LaterChangeText(outcome.later)));
        case SaveUndo::Result::Refused:
            return ShowMessage(QStringLiteral("没有撤销：登记簿中已另有税号 %1 的企业。").arg(outcome.taxNo));
        }
    } catch (const EDatabaseError &error) {
        if (RegisterAway(error)) return ShowMessage(AwayWorkText(error, QStringLiteral("没有撤销")));
        ShowMessage(QStringLiteral("没有撤销：%1").arg(WriteRefusalText(error)));
    }
}

void TForm1::UndoLastImport() {
    if (Query1->Active()) Query1->CheckBrowseMode();
    TDatabase &database = *DefaultDatabase();
    ImportUndo outcome;
    try {
        database.Connect(); // a register away is said as such, not as a history that is off
        if (!HistoryKept(database)) return ShowMessage(kHistoryOff);
        const std::optional<qint64> op = UndoableImport(database);
        if (!op) return ShowMessage(QStringLiteral("没有可撤销的导入。"));
        if (!Confirmed(QStringLiteral("撤销上次导入？\n导入新增的企业将删除，导入修改的企业恢复为导入前的内容；"
                                      "导入后又被修改过的企业保持不变。")))
            return;
        outcome = UndoImport(database, *op);
    } catch (const EDatabaseError &error) {
        if (RegisterAway(error)) return ShowMessage(AwayWorkText(error, QStringLiteral("没有撤销导入")));
        return ShowMessage(QStringLiteral("没有撤销导入，登记簿没有改动：%1").arg(WriteRefusalText(error)));
    }
    if (outcome.nothingToUndo) return ShowMessage(QStringLiteral("没有可撤销的导入。"));
    if (outcome.undone > 0) AfterUndo();
    QString text = QStringLiteral("已撤销上次导入：%1 户恢复为导入前的样子。").arg(outcome.undone);
    if (!outcome.kept.empty()) {
        text += QStringLiteral("\n\n以下 %1 户导入后又有改动，没有撤销：").arg(outcome.kept.size());
        for (size_t i = 0; i < outcome.kept.size() && i < size_t(kKeptShown); ++i)
            text += QLatin1Char('\n') + LaterChangeText(outcome.kept[i]);
        if (outcome.kept.size() > size_t(kKeptShown))
            text += QStringLiteral("\n……另有 %1 户未列出").arg(outcome.kept.size() - size_t(kKeptShown));
    }
    ShowMessage(text);
}

// The grid and the tray icon show the register as the undo left it.
void TForm1::AfterUndo() {
    ReopenListingInPlace();
    RefreshAlertLevel();
}
