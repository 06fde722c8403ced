// Settings of the session that outlive its connection: a session's settings end with it, so
// every connection the engine makes again is sent them before anything else runs on it.
#include "db/server/server_engine.h"
#include "db/server/server_statement.h"

#include <QStringList>
#include <algorithm>
#include <libpq-fe.h>

namespace db_detail {

namespace {

// "select set_config(<name>, <value>, false), ..." for `count` settings, each parameter
// written by `parameter` from its number.
QString SetConfigText(size_t count, const std::function<QString(int)> &parameter) {
    QStringList calls;
    for (size_t i = 0; i < count; ++i)
        calls << QStringLiteral("set_config(%1, %2, false)")
                     .arg(parameter(int(2 * i + 1)), parameter(int(2 * i + 2)));
    return QStringLiteral("select ") + calls.join(QLatin1Char(','));
}

} // namespace

void ServerEngine::KeepSessionSettings(const std::vector<std::pair<QString, QString>> &settings, bool sendNow) {
    for (const auto &[name, value] : settings) {
        auto kept = std::find_if(sessionSettings_.begin(), sessionSettings_.end(),
                                 [&name](const auto &setting) { return setting.first == name; });
        if (kept == sessionSettings_.end())
            sessionSettings_.emplace_back(name, value);
        else
            kept->second = value;
    }
    // A connection known gone is sent them as it is made again, by whatever statement comes
    // next: nothing here waits for a server that may be away.
    if (!sendNow || settings.empty() || PQstatus(conn_) != CONNECTION_OK) return;
    Statement set = Prepare(SetConfigText(settings.size(), [](int) { return QStringLiteral("?"); }),
                            TStatementKind::Read);
    int index = 0;
    for (const auto &[name, value] : settings) {
        set.Bind(++index, name);
        set.Bind(++index, value);
    }
    set.Run();
}

void ServerEngine::SendSessionSettings() {
    if (sessionSettings_.empty()) return;
    const QByteArray sql =
        SetConfigText(sessionSettings_.size(), [](int n) { return QStringLiteral("$%1").arg(n); }).toUtf8();
    std::vector<QByteArray> texts;
    for (const auto &[name, value] : sessionSettings_) {
        texts.push_back(name.toUtf8());
        texts.push_back(value.toUtf8());
    }
    std::vector<const char *> values;
    for (const QByteArray &text : texts)
        values.push_back(text.constData());
    const Result result(PQsendQueryParams(conn_, sql.constData(), int(values.size()), nullptr, values.data(),
                                          nullptr, nullptr, 0)
                            ? LastResult()
                            : nullptr);
    if (!Succeeded(result.get())) {
        const QString message = QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
        throw EDatabaseError(message, PQstatus(conn_) == CONNECTION_OK ? TDbErrorCause::Other
                                                                       : TDbErrorCause::Unreachable);
    }
}

} // namespace db_detail
