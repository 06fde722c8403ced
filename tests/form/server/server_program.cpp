#include "server_program.h"

#include "register/server_schema.h"
#include "ui/idle_refresh.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

ChosenRegister::ChosenRegister(const QString &connection) {
    qputenv("RUVO_REGISTER", connection.toUtf8());
}

ChosenRegister::~ChosenRegister() {
    qunsetenv("RUVO_REGISTER");
}

QString ServerSocketFolder() {
    const QRegularExpressionMatch host =
        QRegularExpression(QStringLiteral("host=(\\S+)")).match(SharedServerConnection());
    return host.captured(1);
}

void AnswerFileDialog(const QString &path) {
    QTimer::singleShot(0, [path] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible()) {
                dialog->selectFile(path);
                QMetaObject::invokeMethod(dialog, "accept");
                return;
            }
        ADD_FAILURE() << "no file dialog open";
    });
}

ServerProgramTest::ServerProgramTest()
    // The later of two keys wins in a connection string.
    : connection(database.Connection() + QStringLiteral(" host=") + reach.filePath(QStringLiteral("s"))) {
    BringServerBack();
    chosen.emplace(connection);
    other.emplace(database.Connection());
}

ServerProgramTest::~ServerProgramTest() {
    program.reset(); // before its database goes
    SetDefaultDatabase(nullptr);
}

void ServerProgramTest::CreateServerRegister() {
    MakeServerRegisterDatabase(database.Connection())->Connect();
}

void ServerProgramTest::AddServerRow(const QString &taxNo, int daysAgo) {
    other->Exec(QStringLiteral("insert into dat (qysh, qymc, gmrq, gmts) "
                               "values ($1, $1, current_date - $2::int, $2::int)"),
                {taxNo, QString::number(daysAgo)});
}

void ServerProgramTest::StartOnServer() {
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    ASSERT_TRUE(form->Query1->Active());
}

void ServerProgramTest::TakeServerAway() {
    QFile::remove(reach.filePath(QStringLiteral("s")));
    other->Exec(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity "
                               "where datname = current_database() and pid <> pg_backend_pid()"));
}

void ServerProgramTest::BringServerBack() {
    QFile::link(ServerSocketFolder(), reach.filePath(QStringLiteral("s")));
}

bool ServerProgramTest::WaitFor(const std::function<bool()> &done) {
    return QTest::qWaitFor(done, 10000);
}

IdleRefresh *ServerProgramTest::ListingRefresh() const {
    // Made on the first request, and owned by the form.
    for (QObject *child : form->children())
        if (auto *refresh = dynamic_cast<IdleRefresh *>(child)) return refresh;
    return nullptr;
}

bool ServerProgramTest::RefreshPending() const {
    return ListingRefresh() && ListingRefresh()->Pending();
}

bool ServerProgramTest::WaitForRefreshHeldBack() {
    return WaitFor([&] { return RefreshPending(); });
}

bool ServerProgramTest::WaitForRefreshDone() {
    if (!WaitFor([&] { return ListingRefresh() && !ListingRefresh()->Pending(); })) return false;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return true;
}

std::optional<QString> ServerProgramTest::ServerValue(const QString &taxNo, const QString &column) {
    // The column is one of the test's own names, never data.
    return other->Scalar(QStringLiteral("select %1::text from dat where qysh = $1").arg(column), {taxNo});
}

qint64 ServerProgramTest::ServerRows() {
    return other->Count(QStringLiteral("select * from dat"));
}
