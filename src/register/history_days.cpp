/*
 * Reads the number of days the history is kept from the settings. It gives the default when there
 * are no settings, when the value is not a whole number of at least 1, or when reading raises
 * EDatabaseError.
 */
#include "register/history_days.h"

#include "app/settings.h"
#include "history/history_retention.h"
#include "sysutils/exceptions.h"

int HistoryDays() {
    try {
        const std::unique_ptr<QSettings> settings = ReadSettings();
        if (!settings) return kDefaultHistoryDays;
        bool whole = false;
        const int days = settings->value(QStringLiteral("history/days")).toString().trimmed().toInt(&whole);
        static bool warned = false;
        // A missing key reads as empty text and is not whole, but only a present bad value warns,
        // and only once per process.
        if (settings->contains(QStringLiteral("history/days")) && (!whole || days < 1) && !warned) {
            warned = true;
            WarnSettingsIgnored(QStringLiteral("设置 [history] days 不是大于 0 的整数，已忽略：修改记录保留 %1 天。")
                                    .arg(kDefaultHistoryDays));
        }
        return whole && days >= 1 ? days : kDefaultHistoryDays;
    } catch (const EDatabaseError &) {
        return kDefaultHistoryDays; // said where the register is chosen
    }
}
