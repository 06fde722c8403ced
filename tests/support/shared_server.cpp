#include "shared_server.h"

#include "raw_connection.h"
#include "throwaway_server.h"

#include <QFile>
#include <QProcessEnvironment>
#include <atomic>
#include <memory>
#include <unistd.h>

namespace {

QString ServerFile() {
    const QString given = qEnvironmentVariable("RUVO_TEST_SERVER_FILE");
    if (!given.isEmpty()) return given;
    return QStringLiteral(RUVO_TEST_SERVER_FILE);
}

QString AdminConnection() {
    return SharedServerConnection() + QStringLiteral(" dbname=postgres");
}

} // namespace

QString SharedServerConnection() {
    static const QString connection = [] {
        QFile file(ServerFile());
        if (file.open(QIODevice::ReadOnly)) {
            const QString connection = QString::fromUtf8(file.readLine()).trimmed();
            // Left behind by a run killed before its clean-up: its server is gone with its folder.
            if (QFile::exists(QString::fromUtf8(file.readLine()).trimmed())) return connection;
        }
        static std::unique_ptr<ThrowawayServer> own = std::make_unique<ThrowawayServer>();
        own->Start();
        return own->BaseConnection();
    }();
    return connection;
}

ServerDatabase::ServerDatabase() {
    static std::atomic<int> made{0};
    name_ = QStringLiteral("ruvo_test_%1_%2").arg(getpid()).arg(++made);
    RawConnection(AdminConnection()).Exec(QStringLiteral("CREATE DATABASE %1").arg(name_));
}

ServerDatabase::~ServerDatabase() {
    try {
        RawConnection admin(AdminConnection());
        admin.Exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name_));
        for (const QString &role : std::as_const(roles_))
            admin.Exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(role));
    } catch (const std::exception &) {
        // The server went away (a test stopped it); the run's clean-up removes it all.
    }
}

QString ServerDatabase::Connection(const QString &role) const {
    QString connection = SharedServerConnection() + QStringLiteral(" dbname=") + name_;
    // The later of two keys wins in a libpq connection string.
    if (!role.isEmpty()) connection += QStringLiteral(" user=") + role;
    return connection;
}

QString ServerDatabase::AddRole() {
    // Roles belong to the whole server: named after this database, so that tests running
    // at the same time never meet.
    const QString role = QStringLiteral("%1_role%2").arg(name_).arg(roles_.size() + 1);
    RawConnection(AdminConnection()).Exec(QStringLiteral("CREATE ROLE %1 LOGIN").arg(role));
    roles_ << role;
    return role;
}
