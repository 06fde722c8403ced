/*
 * Parses a connection string through libpq into keyword and value options. It refuses any value
 * libpq marks as secret, and it adds a connect timeout and dead-network defaults. Describe names
 * the server and database that libpq would reach. It settles a missing host or database the way
 * libpq does: first the string, then the section of the service file named by the string or by
 * PGSERVICE, then the environment, then fixed fallbacks.
 */
#include "db/server/connection_string.h"

#include "sysutils/exceptions.h"

#include <QDir>
#include <QFile>
#include <QTextStream>
#include <libpq-fe.h>
#include <memory>
#include <pwd.h>
#include <unistd.h>

namespace db_detail {

namespace {

// The connect timeout in seconds, added only when the string gives none.
constexpr char kDefaultConnectTimeout[] = "5";
// A dead network is noticed within about 15 s rather than TCP's quarter of an hour: an idle
// connection by keepalive probes (5 s quiet, then 3 probes 3 s apart), data never
// acknowledged by the user timeout. libpq applies them to TCP only.
const std::pair<const char *, const char *> kDeadNetworkDefaults[] = {
    {"keepalives", "1"},       {"keepalives_idle", "5"},      {"keepalives_interval", "3"},
    {"keepalives_count", "3"}, {"tcp_user_timeout", "15000"},
};
// Where Debian's libpq looks for a Unix socket when no host is given.
constexpr char kDefaultSocketFolder[] = "/var/run/postgresql";
// The service file read when the user's own file lacks the service and PGSYSCONFDIR is unset.
constexpr char kSystemServiceFile[] = "/etc/postgresql-common/pg_service.conf";

// Text with neither "=" nor "://" counts as a bare service name. For example, office becomes
// service='office'.
bool IsServiceName(const QString &text) {
    return !text.contains(QLatin1Char('=')) && !text.contains(QLatin1String("://"));
}

// Escapes backslashes first and then single quotes, so an added backslash is never doubled again.
// For example, it's becomes 'it\'s'.
QString QuotedValue(QString value) {
    value.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    value.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + value + QLatin1Char('\'');
}

// The settings of one service in a service file; empty when the file does not have it.
std::vector<std::pair<QByteArray, QByteArray>> ServiceSettings(const QString &file,
                                                               const QByteArray &service) {
    QFile in(file);
    std::vector<std::pair<QByteArray, QByteArray>> settings;
    if (!in.open(QIODevice::ReadOnly)) return settings;
    // `inside` is true while lines belong to the wanted section. `found` records that its header
    // appeared at all.
    bool inside = false, found = false;
    while (!in.atEnd()) {
        const QByteArray line = in.readLine().trimmed();
        if (line.startsWith('[')) {
            // Each header opens or closes the section, so lines under a header for another service
            // are skipped.
            inside = line == '[' + service + ']';
            found = found || inside;
        } else if (inside && !line.startsWith('#') && line.contains('=')) {
            const qsizetype eq = line.indexOf('=');
            settings.emplace_back(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
        }
    }
    // A section that is present but empty still gives one entry. The caller then tells it apart
    // from a missing service and does not fall back to the system file.
    if (found && settings.empty()) settings.emplace_back(QByteArray("service"), service);
    return settings;
}

QString LoginName() {
    // Falls back to USER when the password database has no entry for the effective user.
    if (const passwd *pw = getpwuid(geteuid())) return QString::fromLocal8Bit(pw->pw_name);
    return QString::fromLocal8Bit(qgetenv("USER"));
}

} // namespace

QString DescribeServer(const QString &host, const QString &database) {
    return QStringLiteral("服务器 %1 上的数据库 %2").arg(host, database);
}

ConnectionString::ConnectionString(const QString &text) {
    // Only a bare service name is rewritten and trimmed. Any other text goes to libpq exactly as
    // given.
    const QString conninfo =
        IsServiceName(text.trimmed()) ? QStringLiteral("service=") + QuotedValue(text.trimmed()) : text;
    char *error = nullptr;
    std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> parsed(
        PQconninfoParse(conninfo.toUtf8().constData(), &error), &PQconninfoFree);
    if (!parsed) {
        QString reason = error ? QString::fromUtf8(error).trimmed() : QString();
        PQfreemem(error);
        // libpq quotes the text it could not read, which may be part of a password.
        if (text.contains(QLatin1String("password"), Qt::CaseInsensitive) ||
            text.contains(QLatin1String("secret"), Qt::CaseInsensitive) || text.contains(QLatin1Char('@')))
            reason.clear();
        // The reason is left out whenever the text mentions password or secret, or holds "@".
        throw EDatabaseError(QStringLiteral("服务器连接串无法读懂%1")
                                 .arg(reason.isEmpty() ? QString() : QStringLiteral("：") + reason));
    }
    // libpq's option array ends at a null keyword. Options libpq left without a value are not
    // kept.
    for (const PQconninfoOption *option = parsed.get(); option->keyword; ++option) {
        if (!option->val) continue;
        // libpq marks every secret it takes (password, sslpassword, ...) for hidden display.
        if (option->dispchar && option->dispchar[0] == '*' && *option->val)
            throw EDatabaseError(
                QStringLiteral("服务器连接串里不能写密码或其他机密（%1）：请把它放进 ~/.pgpass "
                               "或服务文件（pg_service.conf），libpq 会自己读取。")
                    .arg(QString::fromLatin1(option->keyword)));
        // Options keep libpq's order, and the defaults below are appended after them.
        options_.emplace_back(QByteArray(option->keyword), QByteArray(option->val));
    }
    // Any non-empty value, even "0", counts as given. Only an absent or empty one gets the
    // default.
    if (Value("connect_timeout").isEmpty())
        options_.emplace_back(QByteArray("connect_timeout"), QByteArray(kDefaultConnectTimeout));
    for (const auto &[keyword, value] : kDeadNetworkDefaults)
        if (Value(keyword).isEmpty()) options_.emplace_back(QByteArray(keyword), QByteArray(value));
}

// Returns the first match. An empty value and a missing keyword look the same to callers.
QByteArray ConnectionString::Value(const char *keyword) const {
    for (const auto &[key, value] : options_)
        if (key == keyword) return value;
    return {};
}

QString ConnectionString::Describe() const {
    // What libpq takes when the string leaves a setting out: the service, then the environment.
    std::vector<std::pair<QByteArray, QByteArray>> service;
    // A service named in the string wins over PGSERVICE.
    QByteArray serviceName = Value("service");
    if (serviceName.isEmpty()) serviceName = qgetenv("PGSERVICE");
    if (!serviceName.isEmpty()) {
        QString userFile = QString::fromLocal8Bit(qgetenv("PGSERVICEFILE"));
        // The user's file is PGSERVICEFILE, or ~/.pg_service.conf when that is unset.
        if (userFile.isEmpty()) userFile = QDir::home().filePath(QStringLiteral(".pg_service.conf"));
        service = ServiceSettings(userFile, serviceName);
        // The system file is read only when the user's file has no such section.
        if (service.empty()) {
            const QByteArray folder = qgetenv("PGSYSCONFDIR");
            service = ServiceSettings(folder.isEmpty() ? QString::fromLatin1(kSystemServiceFile)
                                                       : QString::fromLocal8Bit(folder) +
                                                             QStringLiteral("/pg_service.conf"),
                                      serviceName);
        }
    }
    // For one keyword, takes the string's value, else the service section's, else the environment
    // variable's. An empty value at any stage passes on to the next.
    const auto setting = [&](const char *keyword, const char *environment) {
        QByteArray value = Value(keyword);
        for (const auto &[key, serviceValue] : service)
            if (value.isEmpty() && key == keyword) value = serviceValue;
        if (value.isEmpty()) value = qgetenv(environment);
        return QString::fromUtf8(value);
    };
    QString host = setting("host", "PGHOST");
    // hostaddr is used only when no host is found anywhere, and the socket folder only after both.
    if (host.isEmpty()) host = setting("hostaddr", "PGHOSTADDR");
    if (host.isEmpty()) host = QString::fromLatin1(kDefaultSocketFolder);
    QString database = setting("dbname", "PGDATABASE");
    // The database falls back to the user name and then to the login name, as libpq does.
    if (database.isEmpty()) database = setting("user", "PGUSER");
    if (database.isEmpty()) database = LoginName();
    return DescribeServer(host, database);
}

} // namespace db_detail
