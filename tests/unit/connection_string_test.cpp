/*
 * Checks how ConnectionString reads key-value strings, postgresql URIs and bare service names into
 * libpq options, and how it adds a default connect_timeout. It also checks that strings holding a
 * password, or that libpq cannot parse, are refused, and how Describe renders host and database.
 * Options are read back through Options(). ScopedVariable empties or redirects PGHOST, PGDATABASE,
 * PGUSER or PGSERVICEFILE so the environment cannot supply values, and restores them after the
 * test.
 */
#include "db/server/connection_string.h"
#include "sysutils/exceptions.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using db_detail::ConnectionString;

QByteArray OptionOf(const ConnectionString &connection, const char *keyword) {
    for (const auto &[key, value] : connection.Options())
        if (key == keyword) return value;
    return "<none>";
}

// An environment variable set for one test, put back as it was.
class ScopedVariable {
  public:
    // Records whether the variable existed and its old value before overwriting it, because
    // qgetenv alone cannot tell an unset variable from one set to empty.
    ScopedVariable(const char *name, const QByteArray &value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        qputenv(name, value);
    }
    // Puts the old value back, or removes a variable the test created, so nothing leaks into later
    // tests.
    ~ScopedVariable() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

  private:
    const char *name_;
    bool had_;
    QByteArray old_;
};

// Text that is not key-value or a URI is taken whole as a service name. It is trimmed of outer
// blanks but keeps an inner blank or apostrophe. connect_timeout becomes 5 unless the string gives
// its own value.
TEST(ConnectionString, ReadsKeyValuesUrisAndServiceNamesAsLibpqDoes) {
    struct Case {
        const char *text;
        const char *keyword;
        const char *value;
    } cases[] = {
        {"office", "service", "office"},
        {"  office  ", "service", "office"},
        {"my office's", "service", "my office's"},
        {"host=/run/pg dbname=reg", "host", "/run/pg"},
        {"host=/run/pg dbname=reg", "dbname", "reg"},
        {"host=db sslmode=verify-full", "sslmode", "verify-full"},
        {"postgresql://db.office.lan:5433/reg?sslmode=require", "host", "db.office.lan"},
        {"postgresql://db.office.lan:5433/reg?sslmode=require", "port", "5433"},
        {"postgresql://db.office.lan:5433/reg?sslmode=require", "sslmode", "require"},
        {"postgresql://officer@db/reg", "user", "officer"},
        // An unreachable host must not hold the window for minutes; a given timeout stands.
        {"office", "connect_timeout", "5"},
        {"host=db", "connect_timeout", "5"},
        {"host=db connect_timeout=12", "connect_timeout", "12"},
        {"postgresql://db/reg?connect_timeout=30", "connect_timeout", "30"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OptionOf(ConnectionString(QString::fromUtf8(c.text)), c.keyword), QByteArray(c.value))
            << c.text;
}

// The password sits in a different place each time: a plain keyword, a quoted keyword, the URI's
// user info, the URI query, and an unquoted value with a blank. Each must throw, and the message
// may hold neither the password nor its prefix.
TEST(ConnectionString, RefusesAPasswordWithoutRepeatingIt) {
    const char *const withPassword[] = {
        "host=db dbname=reg password=s3cretWord",
        "host=db password='s3cretWord' dbname=reg",
        "postgresql://officer:s3cretWord@db/reg",
        "postgresql://db/reg?password=s3cretWord",
        // Unreadable, and libpq would quote the part after the blank.
        "host=db password=my s3cretWord",
    };
    for (const char *text : withPassword) {
        try {
            ConnectionString connection{QString::fromUtf8(text)};
            ADD_FAILURE() << "taken: " << text;
        } catch (const EDatabaseError &error) {
            EXPECT_FALSE(error.Message().contains(QLatin1String("s3cretWord")))
                << error.Message().toStdString();
            EXPECT_FALSE(error.Message().contains(QLatin1String("s3cret"))) << error.Message().toStdString();
        }
    }
    // Kept apart from the loop because only this message is checked for the .pgpass hint.
    try {
        ConnectionString connection{QStringLiteral("host=db password=s3cretWord")};
        ADD_FAILURE() << "a password in the connection string was taken";
    } catch (const EDatabaseError &error) {
        EXPECT_TRUE(error.Message().contains(QLatin1String(".pgpass"))) << error.Message().toStdString();
    }
    // An empty password is no password; the password file stays libpq's own business.
    EXPECT_NO_THROW(ConnectionString(QStringLiteral("host=db password='' passfile=/home/o/.pgpass")));
}

// An unknown keyword and an unterminated quote must both raise EDatabaseError as soon as the
// object is constructed.
TEST(ConnectionString, AStringLibpqCannotReadIsRefused) {
    EXPECT_THROW(ConnectionString(QStringLiteral("host=db nosuchkey=1")), EDatabaseError);
    EXPECT_THROW(ConnectionString(QStringLiteral("host='db")), EDatabaseError);
}

TEST(ConnectionString, DescribesTheHostOrSocketFolderAndTheDatabase) {
    // PGHOST, PGDATABASE and PGUSER are set empty so Describe works from the string alone. With
    // user=officer and no dbname, the database shown is officer.
    const ScopedVariable noHost("PGHOST", {}), noDatabase("PGDATABASE", {}), noUser("PGUSER", {});
    struct Case {
        const char *text;
        const char *described;
    } cases[] = {
        {"host=/tmp/ruvo-sock dbname=reg", "服务器 /tmp/ruvo-sock 上的数据库 reg"},
        {"host=db.office.lan port=5433 dbname=reg", "服务器 db.office.lan 上的数据库 reg"},
        {"hostaddr=10.0.0.7 dbname=reg", "服务器 10.0.0.7 上的数据库 reg"},
        {"postgresql://db.office.lan/reg", "服务器 db.office.lan 上的数据库 reg"},
        // libpq's defaults: the database named as the role.
        {"host=db user=officer", "服务器 db 上的数据库 officer"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ConnectionString(QString::fromUtf8(c.text)).Describe(), QString::fromUtf8(c.described))
            << c.text;
}

// Writes a service file with two sections. Describe must take only [office], skip its comment line
// and accept blanks around '=', while [other]'s host and dbname must not leak in.
TEST(ConnectionString, DescribesAServiceFromItsServiceFile) {
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("services.conf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        "[other]\nhost=elsewhere\ndbname=no\n\n[office]\n# the office's register\nhost = db.office.lan\n"
        "dbname=reg\nport=5433\n");
    file.close();
    // PGSERVICEFILE is set only after close(), so the whole file is on disk before any
    // ConnectionString looks up the service.
    const ScopedVariable services("PGSERVICEFILE", QFile::encodeName(file.fileName()));
    const ScopedVariable noHost("PGHOST", {}), noDatabase("PGDATABASE", {});
    EXPECT_EQ(ConnectionString(QStringLiteral("office")).Describe(),
              QStringLiteral("服务器 db.office.lan 上的数据库 reg"));
    // What the string gives itself comes before the service's.
    EXPECT_EQ(ConnectionString(QStringLiteral("service=office dbname=test")).Describe(),
              QStringLiteral("服务器 db.office.lan 上的数据库 test"));
}

} // namespace
