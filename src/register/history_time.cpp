/*
 * Turns a stored history moment into a QDateTime. Whole or fractional seconds since 1970 are read
 * as UTC, and a text is brought into ISO form before Qt parses it. Any other value gives an
 * invalid time.
 */
#include "register/history_time.h"

#include <QRegularExpression>
#include <QTimeZone>

QDateTime HistoryTime(const Variant &stored) {
    if (const auto *seconds = std::get_if<qint64>(&stored)) return QDateTime::fromSecsSinceEpoch(*seconds, QTimeZone::utc());
    if (const auto *seconds = std::get_if<double>(&stored))
        return QDateTime::fromMSecsSinceEpoch(qint64(*seconds * 1000), QTimeZone::utc());
    const auto *text = std::get_if<QString>(&stored);
    if (!text) return {};
    QString iso = text->trimmed();
    // Puts ISO's 'T' where a space follows the ten characters of the date.
    if (iso.size() > 10 && iso[10] == QLatin1Char(' ')) iso[10] = QLatin1Char('T');
    // The server writes a whole-hour offset as "+08"; ISO wants "+08:00".
    static const QRegularExpression shortOffset(QStringLiteral("([+-]\\d\\d)$"));
    iso.replace(shortOffset, QStringLiteral("\\1:00"));
    QDateTime at = QDateTime::fromString(iso, Qt::ISODateWithMs);
    return at;
}
