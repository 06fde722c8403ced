#include "register/register_file.h"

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
        throw EDatabaseError(QStringLiteral("The register %1 cannot be read: %2").arg(file, error.Message()),
                             error.Cause());
    }
    if (!hasTable) throw EDatabaseError(QStringLiteral("The register %1 holds no table dat").arg(file));
}

// Registers made before the exact-text index get it, as the only change ever made to an
// existing register, and only when it is ours and can take it at once. Without it the
// duplicate count still works, scanning the table.
void AddMissingTextIndex(TDatabase &database) {
    if (!database.Writable() || database.HasIndex(QString::fromLatin1(kTextIndexName))) return;
    database.TryExecDirect(QString::fromLatin1(kTextIndex));
}

} // namespace

void CreateRegisterSchema(TDatabase &database) {
    database.ExecDirect(QStringLiteral("BEGIN;%1%2;COMMIT;")
                            .arg(QString::fromLatin1(kSchema), QString::fromLatin1(kTextIndex)));
}

std::shared_ptr<TDatabase> MakeRegisterDatabase(const QString &path) {
    return std::make_shared<TDatabase>(
        path,
        [](TDatabase &database, bool created) {
            if (!created) {
                CheckRegister(database);
                AddMissingTextIndex(database);
            }
            KeepHistory(database);
        },
        CreateRegisterSchema);
}
