/*
 * Gives the end-to-end tests their side of ruvo. WriteRegister and ReadRegister build and read a
 * SQLite register with the program's table dat and its indexes. ProgramFolder copies the built
 * program into a temporary folder, and the register lives beside that copy. RuvoInstance starts
 * the copy under the desktop's environment and waits for its window and tray icon. Dates travel as
 * day numbers counted from 1899-12-30, so rows that were written and read compare directly with
 * TodayDayNumber.
 */
#include "ruvo_program.h"

#include <QDate>
#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <csignal>

namespace {

// The unique index ignores letter case, so a row for 91110000abc beside one for 91110000ABC fails
// its insert.
const char *const schema = "CREATE TABLE dat (qysh VARCHAR(20), qymc VARCHAR(80), frxm VARCHAR(20), "
                           "lxdh VARCHAR(30), gmrq DATE, gmts INTEGER, glry VARCHAR(20));"
                           "CREATE UNIQUE INDEX dat_qysh ON dat (qysh COLLATE NOCASE);"
                           "CREATE INDEX dat_gmrq ON dat (gmrq);"
                           "CREATE INDEX dat_gmts ON dat (gmts);";

// One deleter serves both handle types, so Database and Statement close or finalize on every
// return path.
struct Closer {
    void operator()(sqlite3 *db) const { sqlite3_close(db); }
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, Closer>;
using Statement = std::unique_ptr<sqlite3_stmt, Closer>;

Database Open(const QString &file, int flags) {
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(file.toUtf8().constData(), &db, flags, nullptr);
    // The handle is owned before rc is checked, because sqlite3_open_v2 can return a handle even
    // on failure, and that handle must still be closed.
    Database owned(db);
    // A program starting beside the test writes its day counts at once: wait that out.
    if (rc == SQLITE_OK) sqlite3_busy_timeout(db, 10000);
    return rc == SQLITE_OK ? std::move(owned) : nullptr;
}

// SQLITE_TRANSIENT makes SQLite copy the text, since the UTF-8 buffer is a temporary that is gone
// after the call.
void BindText(sqlite3_stmt *statement, int index, const std::optional<QString> &value) {
    if (value)
        sqlite3_bind_text(statement, index, value->toUtf8().constData(), -1, SQLITE_TRANSIENT);
    else
        sqlite3_bind_null(statement, index);
}

void BindInteger(sqlite3_stmt *statement, int index, const std::optional<qint64> &value) {
    if (value)
        sqlite3_bind_int64(statement, index, *value);
    else
        sqlite3_bind_null(statement, index);
}

std::optional<QString> ColumnText(sqlite3_stmt *statement, int index) {
    if (sqlite3_column_type(statement, index) == SQLITE_NULL) return std::nullopt;
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, index)));
}

std::optional<qint64> ColumnInteger(sqlite3_stmt *statement, int index) {
    if (sqlite3_column_type(statement, index) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_int64(statement, index);
}

} // namespace

bool WriteRegister(const QString &file, const std::vector<RegisterRow> &rows) {
    const Database db = Open(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // The schema is created each time, so the file must not yet hold a dat table; if it does,
    // CREATE fails and this returns false.
    if (!db || sqlite3_exec(db.get(), schema, nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(db.get(), "INSERT INTO dat VALUES (?, ?, ?, ?, ?, ?, ?)", -1, &raw, nullptr) !=
        SQLITE_OK)
        return false;
    const Statement insert(raw);
    for (const RegisterRow &row : rows) {
        BindText(raw, 1, row.qysh);
        BindText(raw, 2, row.qymc);
        BindText(raw, 3, row.frxm);
        BindText(raw, 4, row.lxdh);
        BindInteger(raw, 5, row.gmrq);
        BindInteger(raw, 6, row.gmts);
        BindText(raw, 7, row.glry);
        // A failing row, such as a qysh that duplicates another in a different case, stops the
        // writing; earlier rows stay, since each insert commits on its own.
        if (sqlite3_step(raw) != SQLITE_DONE) return false;
        sqlite3_reset(raw);
    }
    return true;
}

std::optional<std::vector<RegisterRow>> ReadRegister(const QString &file) {
    const Database db = Open(file, SQLITE_OPEN_READONLY);
    sqlite3_stmt *raw = nullptr;
    if (!db || sqlite3_prepare_v2(db.get(),
                                  "SELECT qysh, qymc, frxm, lxdh, gmrq, gmts, glry FROM dat ORDER BY rowid",
                                  -1, &raw, nullptr) != SQLITE_OK)
        return std::nullopt;
    const Statement select(raw);
    std::vector<RegisterRow> rows;
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW)
        rows.push_back({ColumnText(raw, 0), ColumnText(raw, 1), ColumnText(raw, 2), ColumnText(raw, 3),
                        ColumnInteger(raw, 4), ColumnInteger(raw, 5), ColumnText(raw, 6)});
    if (rc != SQLITE_DONE) return std::nullopt; // not read, rather than read as empty
    return rows;
}

qint64 TodayDayNumber() {
    // Counts days from 1899-12-30 to today; for example, 1900-01-01 gives 2.
    return QDate(1899, 12, 30).daysTo(QDate::currentDate());
}

ProgramFolder::ProgramFolder() {
    // Valid only when the temporary folder exists and the copy succeeded.
    valid_ = dir_.isValid() && QFile::copy(QStringLiteral(RUVO_EXE), Program());
}

QString ProgramFolder::Program() const {
    return QDir(dir_.path()).filePath(QStringLiteral("ruvo"));
}

QString ProgramFolder::Register() const {
    return QDir(dir_.path()).filePath(QStringLiteral("dat.sqlite"));
}

RuvoInstance::RuvoInstance(const XSession &session, const ProgramFolder &folder, const QStringList &arguments,
                           const QProcessEnvironment &environment)
    : session_(session), process_(std::make_unique<QProcess>()) {
    // The given environment is layered over the session's, so its variables win wherever both set
    // one.
    QProcessEnvironment own = session.Environment();
    own.insert(environment);
    process_->setProcessEnvironment(own);
    process_->setProcessChannelMode(QProcess::MergedChannels);
    // Started from elsewhere: the program finds a register beside itself wherever it is started.
    process_->setWorkingDirectory(session.Home());
    process_->start(folder.Program(), arguments);
    // A failed start leaves pid 0 and Started false, so callers check Started before waiting for a
    // window.
    started_ = process_->waitForStarted(waitMs);
    pid_ = started_ ? process_->processId() : 0;
}

RuvoInstance::~RuvoInstance() {
    if (process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(3000);
    }
}

bool RuvoInstance::Running() const {
    return process_->state() == QProcess::Running;
}

std::optional<int> RuvoInstance::WaitForExit(int timeoutMs) {
    // An already-finished process skips the wait; a timeout or a crash gives nullopt, as after
    // KillHard, where the exit status is not a normal exit.
    if (process_->state() != QProcess::NotRunning && !process_->waitForFinished(timeoutMs))
        return std::nullopt;
    if (process_->exitStatus() != QProcess::NormalExit) return std::nullopt;
    return process_->exitCode();
}

void RuvoInstance::KillHard() {
    ::kill(pid_t(pid_), SIGKILL);
    process_->waitForFinished(5000);
}

QString RuvoInstance::Output() {
    // The test runs no event loop: what the program wrote so far is taken from the pipe here.
    while (process_->waitForReadyRead(0)) {
    }
    // Appended to output_ because readAll drains what it returns, so each call gives everything
    // written so far.
    output_ += process_->readAll();
    return QString::fromLocal8Bit(output_);
}

std::optional<XWindow> RuvoInstance::WaitForWindow(int timeoutMs) const {
    std::optional<XWindow> window;
    WaitUntil(
        [&] {
            // Titled with the program's name while it has a task-bar button.
            for (const QString &title : {QStringLiteral("Form1"), QStringLiteral("发票购买预警")}) {
                // When both titles match, the later one, the program's name, wins; any window of
                // this pid is accepted.
                const auto windows = session_.FindWindows(title, pid_);
                if (!windows.empty()) window = windows.front();
            }
            return window.has_value();
        },
        timeoutMs);
    return window;
}

std::optional<DockedIcon> RuvoInstance::WaitForTrayIcon(int timeoutMs) const {
    return session_.WaitForDockedIcon(pid_, timeoutMs);
}
