#include "transfer/formula_guard.h"

namespace {

bool IsFormulaStart(QChar c) {
    return c == QLatin1Char('=') || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('@') ||
           c == QLatin1Char('\t') || c == QLatin1Char('\r');
}

// Whether the text is quotes (any number, none included) and then a formula's first character.
bool StartsAsFormula(const QString &text, qsizetype quotesAtLeast) {
    qsizetype quotes = 0;
    while (quotes < text.size() && text[quotes] == QLatin1Char('\''))
        ++quotes;
    return quotes >= quotesAtLeast && quotes < text.size() && IsFormulaStart(text[quotes]);
}

} // namespace

QString GuardedCell(const QString &text) {
    return StartsAsFormula(text, 0) ? QLatin1Char('\'') + text : text;
}

QString UnguardedCell(QString text) {
    if (StartsAsFormula(text, 1)) text.remove(0, 1);
    return text;
}
