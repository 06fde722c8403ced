/*
 * Finds the first sql block in README that mentions ON dat and keeps only its GRANT lines, with
 * README's example role and database replaced by the given ones.
 */
#include "officer_role.h"

#include <QFile>
#include <QRegularExpression>

namespace {

// README's example names: the officer `li` and the database `ruvo`.
const QRegularExpression kExampleRole(QStringLiteral("\\bli\\b"));
const QRegularExpression kExampleDatabase(QStringLiteral("\\bDATABASE ruvo\\b"));

} // namespace

QStringList ReadmeOfficerGrants(const QString &role, const QString &database) {
    QFile readme(QStringLiteral(RUVO_SOURCE_DIR "/README.md"));
    if (!readme.open(QIODevice::ReadOnly)) return {};
    const QString text = QString::fromUtf8(readme.readAll());
    // Non-greedy, with the dot matching newlines, so each match is one fenced block ending at its
    // first closing fence.
    static const QRegularExpression block(QStringLiteral("```sql\\n(.*?)```"),
                                          QRegularExpression::DotMatchesEverythingOption);
    for (auto match = block.globalMatch(text); match.hasNext();) {
        const QString sql = match.next().captured(1);
        // Only the first block granting on dat counts; the blocks after it are never read.
        if (!sql.contains(QStringLiteral(" ON dat "))) continue;
        QStringList grants;
        for (QString line : sql.split(u'\n', Qt::SkipEmptyParts)) {
            // The role itself the test makes with no rights of its own.
            if (!line.startsWith(QStringLiteral("GRANT "))) continue;
            line.replace(kExampleDatabase, QStringLiteral("DATABASE ") + database);
            line.replace(kExampleRole, role);
            grants << line;
        }
        return grants;
    }
    return {};
}
