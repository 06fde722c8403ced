#include "db/sqlite/file_watch.h"

#include <QCoreApplication>

namespace db_detail {

FileWatch::FileWatch(std::function<std::optional<qint64>()> version) : version_(std::move(version)) {
    timer_.setInterval(kIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &FileWatch::Look);
}

FileWatch::~FileWatch() = default;

void FileWatch::Add(std::function<void()> changed) {
    listeners_.push_back(std::move(changed));
    // Without an event loop (a command-line run) there is nobody to tell.
    if (timer_.isActive() || !QCoreApplication::instance()) return;
    last_ = version_();
    timer_.start();
}

void FileWatch::Look() {
    const std::optional<qint64> now = version_();
    if (!now) return;
    const bool changed = last_ && *now != *last_;
    last_ = now;
    if (!changed) return;
    // Copied: a listener may add another while it runs.
    const std::vector<std::function<void()>> listeners = listeners_;
    for (const auto &listener : listeners)
        listener();
}

} // namespace db_detail
