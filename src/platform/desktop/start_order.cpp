#include "desktop/start_order.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSaveFile>

#include <unistd.h>

namespace {

constexpr int lockWaitMs = 1000;

} // namespace

StartOrder::StartOrder(const QString &runtimeDirectory, const QString &key) {
    // The uid in the names keeps users apart where the runtime directory is the shared /tmp.
    const QString stem = QDir(runtimeDirectory).filePath(QStringLiteral("%1-%2").arg(key).arg(getuid()));
    lockPath_ = stem + QStringLiteral(".start.lock");
    counterPath_ = stem + QStringLiteral(".start.order");
}

quint64 StartOrder::Take() const {
    QLockFile lock(lockPath_);
    // Without the lock two starts could take one number; the holder of the channel then
    // yields to the asker, so one instance still remains.
    lock.tryLock(lockWaitMs);
    const quint64 number = Latest() + 1;
    // Written whole or not at all: a start that reads without the lock never sees half a number.
    QSaveFile counter(counterPath_);
    if (counter.open(QIODevice::WriteOnly)) {
        counter.write(QByteArray::number(number));
        counter.commit();
    }
    return number;
}

quint64 StartOrder::Latest() const {
    QFile counter(counterPath_);
    if (!counter.open(QIODevice::ReadOnly)) return 0;
    return counter.read(32).trimmed().toULongLong();
}
