#include "transfer/number_format.h"

#include <cmath>

namespace {

// Past 15 significant digits a spreadsheet's number has lost some.
constexpr double kExactDigitsBelow = 1e15;

// The first section of a format (the one for positive numbers and, alone, for all).
QString FirstSection(const QString &code) {
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == QLatin1Char('\\'))
            ++i;
        else if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && c == QLatin1Char(';'))
            return code.left(i);
    }
    return code;
}

struct Piece {
    bool placeholder; // a digit placeholder ('0', '#' or '?') or literal text
    QChar character;  // the placeholder
    QString literal;
};

// The format as placeholders and literals; nothing when it holds what only a number format
// of another kind has.
std::optional<std::vector<Piece>> Pieces(const QString &section) {
    std::vector<Piece> pieces;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('?')) {
            pieces.push_back({true, c, {}});
        } else if (c == QLatin1Char('\\')) {
            if (++i < section.size()) pieces.push_back({false, {}, QString(section[i])});
        } else if (c == QLatin1Char('"')) {
            const qsizetype end = section.indexOf(QLatin1Char('"'), i + 1);
            if (end < 0) return std::nullopt;
            pieces.push_back({false, {}, section.mid(i + 1, end - i - 1)});
            i = end;
        } else if (c == QLatin1Char('[')) {
            const qsizetype end = section.indexOf(QLatin1Char(']'), i + 1);
            if (end < 0) return std::nullopt;
            const QChar first = end > i + 1 ? section[i + 1] : QChar();
            // A condition picks among sections; a colour or a locale shows nothing.
            if (first == QLatin1Char('<') || first == QLatin1Char('>') || first == QLatin1Char('=')) return std::nullopt;
            i = end;
        } else if (c == QLatin1Char('-') || c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char(' ') ||
                   c == QLatin1Char('/') || c == QLatin1Char(':') || c == QLatin1Char('+')) {
            pieces.push_back({false, {}, QString(c)});
        } else {
            return std::nullopt; // '.', ',', '%', 'E', '@', '*', '_', date letters, …
        }
    }
    return pieces;
}

} // namespace

bool IsDateFormat(int id, const QString &code) {
    if ((id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 36) || (id >= 50 && id <= 58)) return true;
    if (code.isEmpty()) return false;
    bool quoted = false, bracket = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == QLatin1Char('\\')) {
            ++i;
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (!quoted && c == QLatin1Char('[')) {
            bracket = true;
        } else if (!quoted && c == QLatin1Char(']')) {
            bracket = false;
        } else if (!quoted && !bracket) {
            const QChar lower = c.toLower();
            if (lower == QLatin1Char('y') || lower == QLatin1Char('d')) return true;
        }
    }
    return false;
}

std::optional<std::string> ZeroPaddedText(double value, const QString &code) {
    if (!std::isfinite(value) || value != std::floor(value) || std::fabs(value) >= kExactDigitsBelow) return std::nullopt;
    const QString section = FirstSection(code);
    if (value < 0 && section.size() != code.size()) return std::nullopt; // negatives have a section of their own
    const auto pieces = Pieces(section);
    if (!pieces) return std::nullopt;
    int placeholders = 0;
    for (const Piece &piece : *pieces)
        placeholders += piece.placeholder;
    if (placeholders == 0) return std::nullopt;
    // Digits fill the placeholders from the right; what is left over goes before the first.
    QString digits = QString::number(qint64(std::fabs(value)));
    if (digits == QLatin1String("0")) digits.clear(); // a '#' shows nothing of a zero
    QString shown;
    int seen = 0;
    for (auto piece = pieces->rbegin(); piece != pieces->rend(); ++piece) {
        if (!piece->placeholder) {
            shown.prepend(piece->literal);
            continue;
        }
        ++seen;
        if (seen == placeholders) {
            if (!digits.isEmpty())
                shown.prepend(digits);
            else if (piece->character == QLatin1Char('0'))
                shown.prepend(QLatin1Char('0'));
            digits.clear();
        } else if (!digits.isEmpty()) {
            shown.prepend(digits.back());
            digits.chop(1);
        } else if (piece->character == QLatin1Char('0')) {
            shown.prepend(QLatin1Char('0'));
        } else if (piece->character == QLatin1Char('?')) {
            shown.prepend(QLatin1Char(' '));
        }
    }
    if (value < 0) shown.prepend(QLatin1Char('-'));
    return shown.toStdString();
}

QString BuiltInFormatCode(int id) {
    switch (id) {
    case 1:
        return QStringLiteral("0");
    case 49:
        return QStringLiteral("@");
    default:
        return {};
    }
}
