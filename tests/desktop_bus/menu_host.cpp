/*
 * Starts the helper host program named by MENU_HOST, writes it one-line commands and reads its
 * one-line answers from standard output. ReadLine keeps unread output in printed_ and takes
 * complete lines from it until one starts with the expected word, a "gone" line comes, the
 * deadline passes or the process stops. Ask pairs a command with that read, and Open and State
 * pick their answers apart.
 */
#include "menu_host.h"

#include <QDeadlineTimer>

MenuHost::MenuHost() : process_(new QProcess) {
    process_->start(QStringLiteral(MENU_HOST), {});
    // Registered only when the process starts within 10 s and prints "host" within 20 s.
    registered_ = process_->waitForStarted(10000) && ReadLine("host", 20000).has_value();
}

std::optional<QString> MenuHost::ReadLine(const QByteArray &prefix, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        qsizetype end;
        while ((end = printed_.indexOf('\n')) >= 0) {
            const QByteArray line = printed_.left(end);
            printed_.remove(0, end + 1);
            // For prefix "open", the line "open File 3:Save:0" gives "File 3:Save:0"; a line equal
            // to the prefix gives an empty string through the min, and other lines are dropped.
            if (line == prefix || line.startsWith(prefix + ' '))
                return QString::fromUtf8(line.mid(std::min<qsizetype>(line.size(), prefix.size() + 1)));
            if (line.startsWith("gone ")) return std::nullopt;
        }
        if (deadline.hasExpired() || process_->state() == QProcess::NotRunning) return std::nullopt;
        // Waits at most 100 ms, so the deadline and the process state are checked often.
        process_->waitForReadyRead(100);
        printed_ += process_->readAllStandardOutput();
    }
}

QString MenuHost::WaitForItem(int timeoutMs) {
    return ReadLine("item", timeoutMs).value_or(QString());
}

std::optional<QString> MenuHost::Ask(const QString &command, int timeoutMs) {
    process_->write(command.toUtf8() + '\n');
    process_->waitForBytesWritten(5000);
    // The answer starts with the command's first word, e.g. "click" for "click File/Save".
    return ReadLine(command.section(QLatin1Char(' '), 0, 0).toUtf8(), timeoutMs);
}

QStringList MenuHost::Open(const QString &label) {
    const auto answer = Ask(QStringLiteral("open ") + label);
    // The answer is "<label> <item>|<item>"; the item list follows the label and its space.
    if (!answer || !answer->startsWith(label + QLatin1Char(' '))) return {};
    return answer->mid(label.size() + 1).split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

int MenuHost::State(const QString &path) {
    const auto answer = Ask(QStringLiteral("state ") + path);
    return answer ? answer->section(QLatin1Char(' '), -1).toInt() : -1;
}

void MenuHost::Leave() {
    process_->closeWriteChannel();
    // When the host has not ended within 10 s, the pointer is reset, and Errors then returns
    // empty.
    if (!process_->waitForFinished(10000)) process_.reset();
}

QString MenuHost::Errors() {
    return QString::fromUtf8(process_ ? process_->readAllStandardError() : QByteArray());
}
