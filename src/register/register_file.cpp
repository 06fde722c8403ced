#include "register/register_file.h"

#include "register/statements.h"
#include "history/keep_history.h"
#include "sysutils/exceptions.h"

#include <QDir>

namespace {

// The duplicate count compares texts exactly, which the case-blind index cannot serve.
constexpr char kTextIndexName[] = "dat_qysh_text";
constexpr char kTextIndex[] = "CREATE INDEX dat_qysh_text ON dat (qysh)";

constexpr char kSchema[] = R"(
CREATE TABLE dat (
  qysh VARCHAR(20),
  qymc VARCHAR(80),
  frxm VARCHAR(20),
  lxdh VARCHAR(30),
  gmrq DATE,
  gmts INTEGER,
  glry VARCHAR(20)
);
CREATE UNIQUE INDEX dat_qysh ON dat (qysh COLLATE NOCASE);
CREATE INDEX dat_gmrq ON dat (gmrq);
CREATE INDEX dat_gmts ON dat (gmts);
)";

// Only reads happen here: a file that is not ours must stay byte for byte as it was.
void CheckRegister(TDatabase &database) {
    const QString file = QDir::current().absoluteFilePath(database.Path());
    bool hasTable = false;
    try {
        hasTable = database.HasTable(QStringLiteral("dat"));
    } catch (const EDatabaseError &error) {
        throw EDatabaseError(QStringLiteral("登记簿 %1 读不出来，它可能不是登记簿：%2").arg(file, error.Message()),
                             error.Cause());
    }
    if (!hasTable) throw EDatabaseError(QStringLiteral("%1 不是登记簿：里面没有 dat 表").arg(file));
}

// Registers made before the exact-text and officer indexes get them, as the only changes ever
// made to an existing register, and only when it is ours and can take them at once. Without
// them the duplicate count and the officer's counts still work, scanning the table.
void AddMissingIndexes(TDatabase &database) {
    if (!database.Writable()) return;
    for (const auto &[name, index] :
         {std::pair{kTextIndexName, kTextIndex}, std::pair{kOfficerIndexName, kOfficerIndex}})
        if (!database.HasIndex(QString::fromLatin1(name))) database.TryExecDirect(QString::fromLatin1(index));
}

} // namespace

void CreateRegisterSchema(TDatabase &database) {
    database.ExecDirect(QStringLiteral("BEGIN;%1%2;%3;COMMIT;")
                            .arg(QString::fromLatin1(kSchema), QString::fromLatin1(kTextIndex),
                                 QString::fromLatin1(kOfficerIndex)));
}

std::shared_ptr<TDatabase> MakeRegisterDatabase(const QString &path) {
    return std::make_shared<TDatabase>(
        path,
        [](TDatabase &database, bool created) {
            if (!created) {
                CheckRegister(database);
                AddMissingIndexes(database);
            }
            KeepHistory(database);
        },
        CreateRegisterSchema);
}
