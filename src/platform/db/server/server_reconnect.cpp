// Making the connection, again after it was lost, and what every new connection is set up
// with: the date layout, the lock wait, and the channels the engine listens on. A connection
// lost while idle is made again by itself, so that an officer who does nothing still follows.
#include "db/server/server_dialect.h"
#include "db/server/server_errors.h"
#include "db/server/server_statement.h"
#include "db/statement_text.h"

#include <QCoreApplication>

namespace db_detail {

namespace {

// How often a lost connection is tried again while nothing else uses it.
constexpr int kQuietRetryMs = 3000;

void Quiet(void *, const char *) {} // the server's notices and warnings are not the officer's business

} // namespace

ServerEngine::ServerEngine(const ConnectionString &connection) : options_(connection.Options()) {
    bool encodingGiven = false;
    for (const auto &[keyword, value] : options_)
        encodingGiven = encodingGiven || keyword == "client_encoding";
    if (!encodingGiven) options_.emplace_back(QByteArray("client_encoding"), QByteArray("UTF8"));
    for (const auto &[keyword, value] : options_) {
        keywords_.push_back(keyword.constData());
        values_.push_back(value.constData());
    }
    keywords_.push_back(nullptr);
    values_.push_back(nullptr);
    patience_ = PatienceOf(connection.Value("connect_timeout"));
    notices_.WhenLost([this] { NoticesLost(); });
    retry_.setInterval(kQuietRetryMs);
    QObject::connect(&retry_, &QTimer::timeout, &retry_, [this] { RetryQuietly(); });
    conn_ = ConnectPolling(keywords_.data(), values_.data(), patience_);
    if (!conn_) throw EDatabaseError(QStringLiteral("out of memory"));
    try {
        if (PQstatus(conn_) != CONNECTION_OK) {
            const QString message = QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
            throw EDatabaseError(message, CauseOfFailedConnection(message, PQconnectionNeedsPassword(conn_)));
        }
        AfterConnect();
    } catch (...) {
        PQfinish(conn_);
        throw;
    }
}

ServerEngine::~ServerEngine() {
    notices_.Stop();
    if (active_) active_->Abandon();
    PQfinish(conn_);
}

void ServerEngine::AfterConnect() {
    PQsetNoticeProcessor(conn_, Quiet, nullptr);
    // Dates are read back in the one layout the data layer parses. A write waits for another
    // connection's lock as long as a file's does, then is refused as locked.
    QStringList setup{QStringLiteral("set datestyle to 'ISO, YMD'"),
                      QStringLiteral("set lock_timeout to '2s'")};
    for (const QString &channel : notices_.Channels())
        setup << QStringLiteral("listen %1").arg(QuoteIdentifier(channel));
    const Result result(Run(setup.join(QLatin1Char(';')).toUtf8()));
    if (!Succeeded(result.get())) {
        const QString message = QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
        throw EDatabaseError(message, PQstatus(conn_) == CONNECTION_OK ? TDbErrorCause::Other
                                                                       : TDbErrorCause::Unreachable);
    }
    UseDeskTimeZone();
    inTransaction_ = false;
    notices_.Watch(conn_);
}

void ServerEngine::Reconnect() {
    notices_.Stop();
    if (active_) {
        active_->Abandon();
        active_ = nullptr;
    }
    if (!ResetPolling(conn_, patience_) || PQstatus(conn_) != CONNECTION_OK) {
        const QString message = QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
        KeepTrying();
        throw EDatabaseError(message, CauseOfFailedConnection(message, PQconnectionNeedsPassword(conn_)));
    }
    retry_.stop();
    // Statements prepared on the old connection are gone with it.
    ++generation_;
    prepared_.clear();
    AfterConnect();
    // What changed while there was no connection was never said.
    notices_.AllChanged();
}

void ServerEngine::NoticesLost() {
    for (const auto &lost : whenLost_)
        lost();
    KeepTrying();
    RetryQuietly(); // a server that ended just this session answers at once
}

void ServerEngine::KeepTrying() {
    if (QCoreApplication::instance() && !retry_.isActive()) retry_.start();
}

// A statement under way, or a transaction only the program's rollback ends, keeps the
// connection as it is.
bool ServerEngine::Idle() const {
    return !ServerWaitInProgress() && !active_ && !InTransaction();
}

void ServerEngine::RetryQuietly() {
    if (PQstatus(conn_) == CONNECTION_OK) return retry_.stop(); // a statement made it again meanwhile
    if (!Idle() || probe_.Running()) return;
    probe_.Start(keywords_.data(), values_.data(), patience_.connectMs, [this](bool reachable) {
        if (!reachable || PQstatus(conn_) == CONNECTION_OK || !Idle()) return;
        try {
            Reconnect();
        } catch (const EDatabaseError &) {
            // Tried again at the next round.
        }
    });
}

bool ServerEngine::InTransaction() const {
    if (transactionLost_) return true;
    if (PQstatus(conn_) != CONNECTION_OK) return inTransaction_;
    const PGTransactionStatusType status = PQtransactionStatus(conn_);
    if (status == PQTRANS_INTRANS || status == PQTRANS_INERROR) return true;
    return status == PQTRANS_IDLE ? false : inTransaction_;
}

} // namespace db_detail
