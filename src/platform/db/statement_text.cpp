/*
 * Rewrites statement text for the engine and takes simple statements apart, working on the text
 * alone with no full parser. ParseParamMarkers walks the text once, copying quoted runs and line
 * comments untouched and turning each :name marker into ?, so its names line up one to one with
 * the positional markers. ParseSingleTableSelect reads that rewritten text by pattern, and
 * QuoteIdentifier quotes names built into statements.
 */
#include "db/statement_text.h"

#include <QRegularExpression>

namespace db_detail {

namespace {

bool IsNameChar(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Length of the quoted run starting at `i` (a literal or a quoted identifier).
qsizetype QuotedLength(const QString &sql, qsizetype i) {
    // Either quote character opens a run, and only the same character closes it; a run with no
    // closing quote takes the rest of the text, which the caller then copies whole.
    const QChar quote = sql[i];
    qsizetype j = i + 1;
    while (j < sql.size()) {
        if (sql[j] == quote) {
            if (j + 1 < sql.size() && sql[j + 1] == quote) {
                j += 2; // a doubled quote stands for itself
                continue;
            }
            return j + 1 - i;
        }
        ++j;
    }
    return sql.size() - i;
}

} // namespace

MarkedStatement ParseParamMarkers(const QString &sql) {
    MarkedStatement out;
    out.engineSql.reserve(sql.size());
    qsizetype i = 0;
    while (i < sql.size()) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype n = QuotedLength(sql, i);
            out.engineSql += sql.mid(i, n);
            i += n;
        } else if (c == QLatin1Char('-') && i + 1 < sql.size() && sql[i + 1] == QLatin1Char('-')) {
            // A line comment runs up to, but not including, its newline, which the next pass of
            // the loop copies; markers inside the comment stay as text.
            const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
            const qsizetype n = end < 0 ? sql.size() - i : end - i;
            out.engineSql += sql.mid(i, n);
            i += n;
        } else if (c == QLatin1Char(':') && i + 1 < sql.size() && IsNameChar(sql[i + 1]) &&
                   (i == 0 || sql[i - 1] != QLatin1Char(':'))) {
            // A colon right after another colon (a :: cast) is no marker. For "a = :id and b =
            // :id" the text becomes "a = ? and b = ?" with names [id, id].
            qsizetype j = i + 1;
            while (j < sql.size() && IsNameChar(sql[j]))
                ++j;
            out.paramNames << sql.mid(i + 1, j - i - 1);
            out.engineSql += QLatin1Char('?');
            i = j;
        } else {
            out.engineSql += c;
            ++i;
        }
    }
    return out;
}

std::optional<SingleTableSelect> ParseSingleTableSelect(const QString &engineSql) {
    static const QRegularExpression shape(
        QStringLiteral("^\\s*select\\s+(.+?)\\s+from\\s+([A-Za-z_][A-Za-z0-9_]*)"
                       "(\\s+(?:where|order\\s+by)\\b.*?)?\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression name(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    static const QRegularExpression orderBy(QStringLiteral("\\border\\s+by\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression joinOrGroup(QStringLiteral("\\b(join|group\\s+by|union|limit|select)\\b"),
                                                QRegularExpression::CaseInsensitiveOption);
    // The lazy column list stops at the first " from ", and the optional tail must begin with
    // where or order by, so a join or anything else after the table name fails the match. Example:
    // "select a, b from t where x = ? order by a" gives columns [a, b], table t, rest " where x =
    // ? order by a", ordered true.
    const QRegularExpressionMatch m = shape.match(engineSql);
    if (!m.hasMatch()) return std::nullopt;
    SingleTableSelect out;
    out.table = m.captured(2);
    out.rest = m.captured(3);
    // The tail can still hide a subquery, grouping, a union or a limit, which the pattern lets
    // through.
    if (joinOrGroup.match(out.rest).hasMatch()) return std::nullopt;
    const QString columns = m.captured(1).trimmed();
    if (columns != QLatin1String("*")) {
        for (const QString &column : columns.split(QLatin1Char(','))) {
            const QString trimmed = column.trimmed();
            if (!name.match(trimmed).hasMatch() ||
                trimmed.compare(QLatin1String("distinct"), Qt::CaseInsensitive) == 0)
                return std::nullopt;
            out.columns << trimmed;
        }
    }
    out.ordered = orderBy.match(out.rest).hasMatch();
    return out;
}

QString QuoteIdentifier(const QString &name) {
    QString quoted = name;
    // Embedded quotes are doubled: a"b becomes "a""b".
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace db_detail
