/*
 * Turns tax numbers as typed into one form, with full-width characters made half-width and blanks
 * trimmed. It then checks them two ways: whether the text is what a spreadsheet writes of a long
 * quantity, and whether an 18-character code's last character matches the weighted sum of its
 * first 17, modulo 31.
 */
#include "transfer/tax_number.h"

namespace {

// The code's characters, each standing for its place: no I, O, S, V or Z.
constexpr char kCodeCharacters[] = "0123456789ABCDEFGHJKLMNPQRTUWXY";
constexpr int kWeights[17] = {1, 3, 9, 27, 19, 26, 16, 17, 20, 29, 25, 13, 8, 24, 10, 30, 28};

// Returns the character's place in kCodeCharacters, with lower case accepted; any character
// outside the set, non-ASCII ones included, gives -1.
int CodeValue(QChar c) {
    const char upper = char(c.toUpper().unicode());
    if (c.unicode() > 0x7F) return -1;
    for (int i = 0; kCodeCharacters[i]; ++i)
        if (kCodeCharacters[i] == upper) return i;
    return -1;
}

bool IsAsciiDigit(QChar c) {
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// Digits from `pos` on; gives how many.
qsizetype Digits(QStringView text, qsizetype &pos) {
    const qsizetype start = pos;
    while (pos < text.size() && IsAsciiDigit(text[pos]))
        ++pos;
    return pos - start;
}

} // namespace

void ToHalfWidth(QString &text) {
    for (QChar &c : text) {
        // A full-width form sits 0xFEE0 above its ASCII one: U+FF21 becomes U+0041, A.
        if (c.unicode() >= 0xFF01 && c.unicode() <= 0xFF5E)
            c = QChar(char16_t(c.unicode() - 0xFEE0));
        else if (c.unicode() == 0x3000)
            c = QLatin1Char(' ');
    }
}

QString NormalTaxNumber(QStringView typed) {
    QString text = typed.toString();
    ToHalfWidth(text);
    return text.trimmed();
}

bool IsSpreadsheetNumber(QStringView taxNo) {
    qsizetype pos = 0;
    if (Digits(taxNo, pos) == 0) return false;
    bool fraction = false;
    if (pos < taxNo.size() && taxNo[pos] == QLatin1Char('.')) {
        ++pos;
        if (Digits(taxNo, pos) == 0) return false;
        fraction = true;
    }
    // Digits alone ("913701") are not refused, while digits with a fraction and no exponent
    // ("12.5") are.
    if (pos == taxNo.size()) return fraction;
    // A spreadsheet always signs its exponent ("E+17"); a code's letter E is never followed by one.
    if (taxNo[pos] != QLatin1Char('E') && taxNo[pos] != QLatin1Char('e')) return false;
    ++pos;
    if (pos >= taxNo.size() || (taxNo[pos] != QLatin1Char('+') && taxNo[pos] != QLatin1Char('-')))
        return false;
    ++pos;
    return Digits(taxNo, pos) > 0 && pos == taxNo.size();
}

bool HasWrongCheckCharacter(QStringView taxNo) {
    if (taxNo.size() != 18) return false;
    int sum = 0;
    for (int i = 0; i < 17; ++i) {
        const int value = CodeValue(taxNo[i]);
        if (value < 0) return false;
        sum += value * kWeights[i];
    }
    // Example: a sum of 36 leaves 5, so the check is 26, the character T; a sum divisible by 31
    // wants 0. A character outside the set among the first 17 gives false, but one in 18th place
    // gives true.
    const int check = (31 - sum % 31) % 31;
    return CodeValue(taxNo[17]) != check;
}
