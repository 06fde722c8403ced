/*
 * Shows the register's history-off notice in a message box when HistoryOffNotice returns one.
 */
#include "ui/history_notice.h"

#include "forms/dialogs.h"
#include "history/keep_history.h"

void TellIfHistoryOff(TDatabase &database) {
    if (const std::optional<QString> notice = HistoryOffNotice(database)) ShowMessage(*notice);
}
