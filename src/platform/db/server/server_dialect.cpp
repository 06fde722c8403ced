/*
 * Rewrites SQL written for the file engine into the server's dialect. Tokenize splits the text
 * into words, quoted texts, comments, spaces, markers and symbols, so that quotes and comments are
 * never touched. Rewriter indexes the significant tokens and makes two passes over them: first it
 * renames single tokens, then it rewrites clauses that add text to tokens already seen. A dropped
 * token only has its text cleared, so the indexes stay valid throughout, and the result is all
 * token texts joined in order.
 */
#include "db/server/server_dialect.h"

#include <vector>

namespace db_detail {

namespace {

enum class Kind { Word, Quoted, Comment, Space, Marker, Symbol };

struct Token {
    Kind kind;
    QString text;
    // Words match case-insensitively, while symbols must match exactly.
    bool Is(const char *word) const {
        return kind == Kind::Word && text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool IsSymbol(const char *symbol) const { return kind == Kind::Symbol && text == QLatin1String(symbol); }
};

bool IsWordChar(QChar c) {
    // "$" is a word character, so a "$1" that opens no dollar quote is read as one word.
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// Returns the index just past the closing quote, or the text's end for an unclosed quote. In
// 'it''s' the doubled quote is passed over, and the end falls after the final quote.
qsizetype QuotedEnd(const QString &sql, qsizetype i) {
    const QChar quote = sql[i];
    for (qsizetype j = i + 1; j < sql.size(); ++j) {
        if (sql[j] != quote) continue;
        if (j + 1 < sql.size() && sql[j + 1] == quote) {
            ++j; // a doubled quote stands for itself
            continue;
        }
        return j + 1;
    }
    return sql.size();
}

// The end of a dollar-quoted text ($$...$$ or $tag$...$tag$) starting at `i`; -1 when none starts there.
qsizetype DollarQuotedEnd(const QString &sql, qsizetype i) {
    // A tag holds only letters and underscores, so "$1$" opens nothing. In $fn$ body $fn$ the tag
    // is $fn$, and the end falls past its second use.
    qsizetype j = i + 1;
    while (j < sql.size() && (sql[j].isLetter() || sql[j] == QLatin1Char('_')))
        ++j;
    if (j >= sql.size() || sql[j] != QLatin1Char('$')) return -1;
    const QString tag = sql.mid(i, j + 1 - i);
    const qsizetype close = sql.indexOf(tag, j + 1);
    // An unclosed dollar quote runs to the end of the text.
    return close < 0 ? sql.size() : close + tag.size();
}

std::vector<Token> Tokenize(const QString &sql) {
    // These pairs become single tokens, so "<=" or "==" is matched whole. Any other symbol is a
    // single character.
    static const QString twoCharSymbols[] = {QStringLiteral("=="), QStringLiteral("<>"), QStringLiteral("!="),
                                             QStringLiteral("<="), QStringLiteral(">="), QStringLiteral("||"),
                                             QStringLiteral("::")};
    std::vector<Token> tokens;
    qsizetype i = 0;
    while (i < sql.size()) {
        const QChar c = sql[i];
        qsizetype end = i + 1;
        Kind kind = Kind::Symbol;
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            kind = Kind::Quoted;
            end = QuotedEnd(sql, i);
        } else if (c == QLatin1Char('$') && DollarQuotedEnd(sql, i) > 0) {
            kind = Kind::Quoted;
            end = DollarQuotedEnd(sql, i);
        } else if (sql.mid(i, 2) == QLatin1String("--")) {
            kind = Kind::Comment;
            // A line comment stops before its newline, which then starts a space token.
            end = sql.indexOf(QLatin1Char('\n'), i);
            if (end < 0) end = sql.size();
        } else if (sql.mid(i, 2) == QLatin1String("/*")) {
            kind = Kind::Comment;
            end = sql.indexOf(QLatin1String("*/"), i + 2);
            end = end < 0 ? sql.size() : end + 2;
        } else if (c.isSpace()) {
            kind = Kind::Space;
            while (end < sql.size() && sql[end].isSpace())
                ++end;
        } else if (c == QLatin1Char('?')) {
            // Digits after "?" stay in the marker, so "?12" is one token.
            kind = Kind::Marker;
            while (end < sql.size() && sql[end].isDigit())
                ++end;
        } else if (IsWordChar(c)) {
            kind = Kind::Word;
            while (end < sql.size() && IsWordChar(sql[end]))
                ++end;
        } else {
            for (const QString &symbol : twoCharSymbols)
                if (sql.mid(i, 2) == symbol) end = i + 2;
        }
        tokens.push_back({kind, sql.mid(i, end - i)});
        i = end;
    }
    return tokens;
}

bool Significant(const Token &t) {
    return t.kind != Kind::Space && t.kind != Kind::Comment;
}

// The rewriting works on the significant tokens, by their places in the whole list.
class Rewriter {
  public:
    // `at_` lets the rewriting step over spaces and comments when it looks at neighbouring tokens.
    explicit Rewriter(const QString &sql) : tokens_(Tokenize(sql)) {
        for (size_t i = 0; i < tokens_.size(); ++i)
            if (Significant(tokens_[i])) at_.push_back(i);
    }

    ServerSql Run() {
        // Single tokens first: the clauses below add text to tokens they have looked at.
        for (size_t k = 0; k < at_.size(); ++k) {
            Token &t = Tok(k);
            if (t.kind == Kind::Marker) {
                Marker(t);
            } else if (t.Is("rowid")) {
                t.text = QStringLiteral("id");
            } else if (t.IsSymbol("==")) {
                t.text = QStringLiteral("=");
            }
        }
        for (size_t k = 0; k < at_.size(); ++k) {
            Token &t = Tok(k);
            // Any "select *" sets the flag, including one inside a subquery.
            if (t.Is("select") && k + 1 < at_.size() && Tok(k + 1).IsSymbol("*")) {
                selectsAll_ = true;
            } else if (t.Is("begin") && StartsStatement(k)) {
                // Only a begin that starts a statement loses its mode word, so "begin immediate"
                // becomes "begin".
                if (Next(k, {"immediate", "exclusive", "deferred"})) Drop(k + 1);
            } else if (t.Is("insert") && Next(k, {"or"}) && k + 2 < at_.size() && Tok(k + 2).Is("ignore")) {
                Drop(k + 1);
                Drop(k + 2);
                // "insert or ignore into t ... returning x" becomes "insert into t ... on conflict
                // do nothing returning x", because the clause is appended to the token before
                // returning or ";".
                Tok(StatementEnd(k)).text += QStringLiteral(" on conflict do nothing");
            } else if (t.Is("collate") && Next(k, {"nocase"})) {
                CaseBlind(k);
            } else if (t.Is("order") && Next(k, {"by"})) {
                // k + 2 is the first term after "order by".
                EmptyFirst(k + 2);
            }
        }
        ServerSql out;
        for (const Token &t : tokens_)
            out.text += t.text;
        // The count is the highest marker number, not the number of markers: "?5" alone gives 5.
        out.paramCount = highest_;
        out.selectsAll = selectsAll_;
        return out;
    }

  private:
    Token &Tok(size_t k) { return tokens_[at_[k]]; }

    bool Next(size_t k, std::initializer_list<const char *> words) {
        if (k + 1 >= at_.size()) return false;
        for (const char *word : words)
            if (Tok(k + 1).Is(word)) return true;
        return false;
    }

    bool StartsStatement(size_t k) { return k == 0 || Tok(k - 1).IsSymbol(";"); }

    // Drops a significant token with the space before it.
    void Drop(size_t k) {
        Tok(k).text.clear();
        const size_t i = at_[k];
        // Runs of spaces are single tokens, so the whole gap before the token goes. A comment
        // before it stays.
        if (i > 0 && tokens_[i - 1].kind == Kind::Space) tokens_[i - 1].text.clear();
    }

    // The last token of the statement holding `k` that takes a following clause: before a
    // "returning" or the closing semicolon.
    size_t StatementEnd(size_t k) {
        // Depth is tracked so that a ";" or "returning" inside parentheses does not end the
        // statement.
        int depth = 0;
        size_t last = k;
        for (size_t j = k; j < at_.size(); ++j) {
            const Token &t = Tok(j);
            if (t.IsSymbol("(")) ++depth;
            if (t.IsSymbol(")")) --depth;
            if (depth == 0 && (t.IsSymbol(";") || t.Is("returning"))) break;
            last = j;
        }
        return last;
    }

    // SQLite numbers a bare "?" one past the highest number given so far.
    void Marker(Token &t) {
        // For "? ?5 ?", the markers become $1, $5 and $6.
        int n = t.text.size() > 1 ? t.text.mid(1).toInt() : highest_ + 1;
        highest_ = std::max(highest_, n);
        t.text = QStringLiteral("$%1").arg(n);
    }

    static bool IsComparison(const Token &t) {
        return t.IsSymbol("=") || t.IsSymbol("<>") || t.IsSymbol("!=") || t.IsSymbol("<") ||
               t.IsSymbol(">") || t.IsSymbol("<=") || t.IsSymbol(">=");
    }

    static bool IsBoundary(const Token &t) {
        // These tokens cannot belong to an operand, so a backward walk stops at them.
        static const char *const words[] = {"where",  "and",    "or", "not", "on",   "when", "then",   "else",
                                            "having", "select", "by", "set", "like", "is",   "between"};
        if (t.IsSymbol(",") || t.IsSymbol(";") || IsComparison(t)) return true;
        for (const char *word : words)
            if (t.Is(word)) return true;
        return false;
    }

    // The first token of the operand ending just before `end`, at its parenthesis depth.
    size_t OperandStart(size_t end) {
        // Walks back from `end`, passing over whole parenthesized groups. It stops at an unmatched
        // "(" or at a boundary outside parentheses. For a.name = b.name collate nocase, it returns
        // the place of b.
        int depth = 0;
        size_t k = end;
        while (k > 0) {
            const Token &t = Tok(k - 1);
            if (t.IsSymbol(")")) ++depth;
            if (t.IsSymbol("(")) {
                if (depth == 0) break;
                --depth;
            }
            if (depth == 0 && IsBoundary(t)) break;
            --k;
        }
        return k;
    }

    void Lower(size_t first, size_t last) {
        // Wraps the operand by editing the texts of its first and last tokens only.
        Tok(first).text.prepend(QStringLiteral("lower("));
        Tok(last).text += QLatin1Char(')');
    }

    // "a = b collate nocase": both sides compared in lower case, so that the lower(...)
    // unique index serves the comparison.
    void CaseBlind(size_t k) {
        // A "collate" at the very start has no operand to lower.
        if (k == 0) return;
        const size_t right = OperandStart(k);
        if (right < k) {
            // The left side is lowered only when a comparison comes before the right operand. For
            // "order by name collate nocase", only name becomes lower(name).
            if (right > 0 && IsComparison(Tok(right - 1))) {
                const size_t left = OperandStart(right - 1);
                // An empty left operand, as in "= b collate nocase", is left alone.
                if (left < right - 1) Lower(left, right - 2);
            }
            Lower(right, k - 1);
        }
        Drop(k);
        Drop(k + 1);
    }

    bool EndsTerm(size_t k) {
        // Running past the last token also ends a term.
        if (k >= at_.size()) return true;
        const Token &t = Tok(k);
        return t.IsSymbol(",") || t.IsSymbol(";") || t.IsSymbol(")") || t.Is("limit") || t.Is("offset");
    }

    // Plain columns in ascending order put empty values first, in descending order last.
    void EmptyFirst(size_t k) {
        while (k < at_.size()) {
            const Token &term = Tok(k);
            // A term must start with a word or a quoted name. Anything else, such as "(", stops
            // the rewriting.
            if (term.kind != Kind::Word && term.kind != Kind::Quoted) return;
            size_t last = k;
            bool descending = false;
            // For "order by name desc, age", the result is "name desc nulls last, age nulls
            // first".
            if (Next(last, {"asc", "desc"})) {
                ++last;
                descending = Tok(last).Is("desc");
            }
            if (Next(last, {"nulls"})) {
                // An explicit "nulls first" or "nulls last" is kept, and both of its words are
                // stepped over.
                last += 2;
            } else if (!EndsTerm(last + 1)) {
                // This term and every term after it keep their text.
                return; // an expression, left as written
            } else {
                Tok(last).text += descending ? QStringLiteral(" nulls last") : QStringLiteral(" nulls first");
            }
            if (last + 1 >= at_.size() || !Tok(last + 1).IsSymbol(",")) return;
            k = last + 2;
        }
    }

    std::vector<Token> tokens_;
    std::vector<size_t> at_; // places of the significant tokens
    int highest_ = 0;
    bool selectsAll_ = false;
};

} // namespace

// Each call tokenizes and rewrites afresh.
ServerSql ToServerSql(const QString &sql) {
    return Rewriter(sql).Run();
}

} // namespace db_detail
