// What a connection string may not hold, the bounds a connection gets by default, and how a
// failed connection's cause is known whatever language the server speaks.
#include "db/server/connection_string.h"
#include "db/server/server_errors.h"
#include "sysutils/exceptions.h"

#include <gtest/gtest.h>

namespace {

using db_detail::CauseOfFailedConnection;
using db_detail::ConnectionString;

QByteArray OptionOf(const ConnectionString &connection, const char *keyword) {
    const QByteArray value = connection.Value(keyword);
    return value.isEmpty() ? QByteArray("<none>") : value;
}

// Each string carries a secret by a different route: sslpassword as a plain value, as a quoted
// value beside sslkey, in a URI query, and password itself. Each must throw EDatabaseError whose
// message hides the secret and points to the password file.
TEST(ConnectionSecrets, EverySecretLibpqTakesIsRefusedWithoutRepeatingIt) {
    const char *const withSecret[] = {
        "host=db dbname=reg sslpassword=s3cretWord",
        "host=db sslkey=/home/o/key.pem sslpassword='s3cretWord'",
        "postgresql://db/reg?sslpassword=s3cretWord",
        "host=db password=s3cretWord",
    };
    for (const char *text : withSecret) {
        try {
            // Construction alone is the check: reaching the next line means the string was
            // accepted, which counts as a failure.
            ConnectionString connection{QString::fromUtf8(text)};
            ADD_FAILURE() << "taken: " << text;
        } catch (const EDatabaseError &error) {
            // The check is for the prefix "s3cret", not the whole word, so a message that quoted
            // even part of the value fails too.
            EXPECT_FALSE(error.Message().contains(QLatin1String("s3cret"))) << error.Message().toStdString();
            // The message must name pgpass as the place where a secret belongs.
            EXPECT_TRUE(error.Message().contains(QLatin1String("pgpass"))) << error.Message().toStdString();
        }
    }
    // The key file's path is no secret.
    EXPECT_NO_THROW(ConnectionString(QStringLiteral("host=db sslkey=/home/o/key.pem")));
}

// With no setting given, a key-value string and a bare service name both get the expected
// tcp_user_timeout of 15000 and the keepalive values 1, 5, 3 and 3. A value the string gives, in
// key-value or URI form, is kept, even keepalives=0.
TEST(ConnectionBounds, ADeadNetworkIsNoticedByDefaultAndGivenSettingsStand) {
    struct Case {
        const char *text;
        const char *keyword;
        const char *value;
    } cases[] = {
        {"host=db", "tcp_user_timeout", "15000"},
        {"host=db", "keepalives", "1"},
        {"host=db", "keepalives_idle", "5"},
        {"host=db", "keepalives_interval", "3"},
        {"host=db", "keepalives_count", "3"},
        {"office", "tcp_user_timeout", "15000"},
        {"host=db tcp_user_timeout=3000", "tcp_user_timeout", "3000"},
        {"host=db keepalives=0", "keepalives", "0"},
        {"postgresql://db/reg?keepalives_idle=60", "keepalives_idle", "60"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OptionOf(ConnectionString(QString::fromUtf8(c.text)), c.keyword), QByteArray(c.value))
            << c.text << " " << c.keyword;
}

// libpq's messages as they come with verbose errors; the severity is in the server's language.
TEST(FailedConnection, TheCauseIsKnownByTheServersCodeNotItsWords) {
    // Each case pairs a libpq message with the cause it should yield. Because the severity word
    // may be localized, only the SQLSTATE after it can decide. 28P01, 28000 and 3D000 expect
    // LoginRefused. 57P03, 53300 and messages with no code expect Unreachable.
    struct Case {
        const char *message;
        TDbErrorCause cause;
    } cases[] = {
        {"connection to server at \"10.0.0.7\", port 5432 failed: 致命错误:  28P01: 用户 \"officer\" "
         "Password 认证失败",
         TDbErrorCause::LoginRefused},
        {"connection to server at \"10.0.0.7\", port 5432 failed: FATAL:  28000: role \"x\" does not exist",
         TDbErrorCause::LoginRefused},
        {"connection to server at \"db\" (10.0.0.7), port 5432 failed: 致命错误:  28000: 没有用于主机 "
         "\"10.0.0.9\" "
         "的 pg_hba.conf 记录",
         TDbErrorCause::LoginRefused},
        {"connection to server on socket \"/run/pg/.s.PGSQL.5432\" failed: FATAL:  3D000: database \"reg\" "
         "does "
         "not exist",
         TDbErrorCause::LoginRefused},
        // Answered, but not refusing: starting up, shutting down, out of connections.
        {"connection to server at \"db\", port 5432 failed: 致命错误:  57P03: 数据库系统正在启动",
         TDbErrorCause::Unreachable},
        {"connection to server at \"db\", port 5432 failed: FATAL:  53300: sorry, too many clients already",
         TDbErrorCause::Unreachable},
        {"connection to server on socket \"/run/pg/.s.PGSQL.5432\" failed: No such file or directory\n\tIs "
         "the "
         "server running locally and accepting connections on that socket?",
         TDbErrorCause::Unreachable},
        {"connection to server at \"10.0.0.7\", port 5432 failed: timeout expired",
         TDbErrorCause::Unreachable},
    };
    // Every table case is passed false; only the message with no SQLSTATE, checked after the loop,
    // is passed true.
    for (const Case &c : cases)
        EXPECT_EQ(CauseOfFailedConnection(QString::fromUtf8(c.message), false), c.cause) << c.message;
    // "fe_sendauth: no password supplied" carries no SQLSTATE; with the flag true it is expected
    // to count as a refused login.
    EXPECT_EQ(CauseOfFailedConnection(QStringLiteral("fe_sendauth: no password supplied"), true),
              TDbErrorCause::LoginRefused);
}

} // namespace
