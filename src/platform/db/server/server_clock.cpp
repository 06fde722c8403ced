// The office's clock is the server's: every desk counts days from the same date, whatever its
// own clock says. Dates the server gives (current_date) are taken in the desk's time zone, so a
// server kept in UTC still gives the office's date.
#include "db/server/server_engine.h"

#include <QTimeZone>
#include <libpq-fe.h>

namespace db_detail {

namespace {
// The desk's zone as POSIX writes a fixed offset (west of UTC positive), for a server that
// does not know the zone's name.
QByteArray FixedOffsetZone() {
    const int east = QDateTime::currentDateTime().offsetFromUtc() / 60;
    const QByteArray name = QTime(0, 0).addSecs(qAbs(east) * 60).toString(QStringLiteral("HHmm")).toLatin1();
    const QByteArray offset =
        QTime(0, 0).addSecs(qAbs(east) * 60).toString(QStringLiteral("HH:mm")).toLatin1();
    return "<" + QByteArray(east < 0 ? "-" : "+") + name + ">" + (east < 0 ? "+" : "-") + offset;
}

} // namespace

void ServerEngine::UseDeskTimeZone() {
    // SET takes no parameter: the zone goes in as an escaped literal.
    auto set = [this](const QByteArray &zone) {
        char *literal = PQescapeLiteral(conn_, zone.constData(), size_t(zone.size()));
        if (!literal) return false;
        const QByteArray sql = "set time zone " + QByteArray(literal);
        PQfreemem(literal);
        PGresult *result = Run(sql);
        const bool done = result && PQresultStatus(result) == PGRES_COMMAND_OK;
        PQclear(result);
        return done;
    };
    const QByteArray named = QTimeZone::systemTimeZoneId();
    if (!named.isEmpty() && set(named)) return;
    set(FixedOffsetZone());
}

QDateTime ServerEngine::Now() {
    Statement now =
        Prepare(QStringLiteral("select cast(extract(epoch from clock_timestamp()) * 1000 as bigint)"),
                TStatementKind::Read);
    now.ExpectFewRows();
    if (!now.Step()) return QDateTime::currentDateTime();
    return QDateTime::fromMSecsSinceEpoch(now.Int64(0));
}

} // namespace db_detail
