/*
 * Builds a network namespace with `ip netns`, joins it to the test's namespace by a veth pair with
 * one /30 address on each end, and removes both again. Every step is an external command run
 * through Run, which throws with the command's merged output when it fails or when it runs past 30
 * seconds. The made_ and linked_ flags record what exists, so Remove undoes only that, both after
 * a failed construction and in the destructor. Cut and Mend add and delete one nft table whose
 * input chain drops every packet.
 */
#include "support/separate_network.h"

#include <QProcess>
#include <stdexcept>
#include <unistd.h>

namespace {

void Run(QStringList command) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    const QString program = command.takeFirst();
    process.start(program, command);
    // A command that hangs is killed after 30 seconds and reported like any other failure.
    const bool finished = process.waitForFinished(30000);
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (!finished) process.kill();
        // The message holds the command line, Qt's error text and everything the command printed.
        throw std::runtime_error((program + QLatin1Char(' ') + command.join(QLatin1Char(' '))).toStdString() +
                                 " failed: " + process.errorString().toStdString() + "\n" +
                                 process.readAll().toStdString());
    }
}

constexpr char kCutTable[] = "ruvo_cut";

} // namespace

SeparateNetwork::SeparateNetwork() {
    // One per test process at a time; the process id keeps names and addresses apart from
    // other test programs' running at once (a /30 of 10.0.0.0/8 each).
    const qint64 pid = ::getpid();
    const QString id = QString::number(pid);
    name_ = QStringLiteral("ruvo-") + id;
    outside_veth_ = QStringLiteral("rv%1o").arg(id);
    const QString insideVeth = QStringLiteral("rv%1i").arg(id);
    const qint64 block = (pid & 0x3fffff) << 2;
    const QString net = QStringLiteral("10.%1.%2.").arg((block >> 16) & 255).arg((block >> 8) & 255);
    outside_ = net + QString::number((block & 255) + 1);
    inside_ = net + QString::number((block & 255) + 2);
    try {
        Run({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("add"), name_});
        // Each flag is set right after its step succeeds, so the catch below removes exactly what
        // was created.
        made_ = true;
        Run({QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("add"), outside_veth_,
             QStringLiteral("type"), QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"),
             insideVeth, QStringLiteral("netns"), name_});
        linked_ = true;
        Run({QStringLiteral("ip"), QStringLiteral("addr"), QStringLiteral("add"),
             outside_ + QStringLiteral("/30"), QStringLiteral("dev"), outside_veth_});
        Run({QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("set"), outside_veth_,
             QStringLiteral("up")});
        Run(Inside({QStringLiteral("ip"), QStringLiteral("addr"), QStringLiteral("add"),
                    inside_ + QStringLiteral("/30"), QStringLiteral("dev"), insideVeth}));
        Run(Inside({QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("set"), insideVeth,
                    QStringLiteral("up")}));
        // A new namespace starts with its loopback down, so local connections inside it need this
        // step.
        Run(Inside({QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
                    QStringLiteral("up")}));
        // Whether nft may filter here at all, before a test depends on it.
        Run(Inside({QStringLiteral("nft"), QStringLiteral("list"), QStringLiteral("ruleset")}));
    } catch (...) {
        // Creation fails as a whole: partial pieces are removed before the exception goes on to
        // the caller.
        Remove();
        throw;
    }
}

SeparateNetwork::~SeparateNetwork() {
    Remove();
}

void SeparateNetwork::Remove() {
    try {
        if (linked_)
            Run({QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("del"), outside_veth_});
    } catch (const std::runtime_error &) {
        // Gone with the namespace already.
    }
    // The flags are cleared even when deletion failed, so a second Remove runs no commands.
    linked_ = false;
    try {
        if (made_) Run({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("del"), name_});
    } catch (const std::runtime_error &) {
    }
    made_ = false;
}

QStringList SeparateNetwork::Inside(const QStringList &command) const {
    return QStringList{QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"), name_} +
           command;
}

void SeparateNetwork::Cut() {
    const QString table = QString::fromLatin1(kCutTable);
    Run(Inside({QStringLiteral("nft"), QStringLiteral("add table inet ") + table}));
    // A drop policy with no rules discards every packet at the namespace's input hook, so
    // connections time out instead of being refused.
    Run(Inside({QStringLiteral("nft"),
                QStringLiteral("add chain inet %1 in { type filter hook input priority 0 ; policy drop ; }")
                    .arg(table)}));
}

void SeparateNetwork::Mend() {
    // Deleting the table takes its chain with it; without a prior Cut, nft fails and Run throws.
    Run(Inside(
        {QStringLiteral("nft"), QStringLiteral("delete table inet ") + QString::fromLatin1(kCutTable)}));
}
