/*
 * Helpers for tax numbers that lost their leading zeros. LostLeadingZeros tells whether a stored
 * number is the incoming digits with only zeros in front. WithLeadingZeros lists the zero-padded
 * forms of some digits, up to a given length.
 */
#include "transfer/lost_zeros.h"

namespace {

bool AllDigits(QStringView text) {
    if (text.isEmpty()) return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

} // namespace

bool LostLeadingZeros(const QString &incoming, const QString &stored) {
    // For example, "123" against "00123" is true, against "10123" false, and against "123" false,
    // because an equal length is not a loss.
    if (!AllDigits(incoming) || stored.size() <= incoming.size() || !stored.endsWith(incoming)) return false;
    for (qsizetype i = 0; i < stored.size() - incoming.size(); ++i)
        if (stored[i] != QLatin1Char('0')) return false;
    return true;
}

QStringList WithLeadingZeros(const QString &digits, int longest) {
    QStringList candidates;
    if (!AllDigits(digits)) return candidates;
    // For example, "123" with longest 5 gives "0123" and "00123". If longest is no more than the
    // digits' length, the list is empty.
    for (QString text = QLatin1Char('0') + digits; text.size() <= longest; text.prepend(QLatin1Char('0')))
        candidates << text;
    return candidates;
}
