#pragma once

#include <QSize>

// Gives the offscreen platform's one screen (the primary screen, and the whole virtual
// desktop) a size, through the platform's own configuration. The previous size comes
// back when this goes out of scope.
class ScopedScreenSize {
  public:
    explicit ScopedScreenSize(QSize size);
    ~ScopedScreenSize();
    ScopedScreenSize(const ScopedScreenSize &) = delete;
    ScopedScreenSize &operator=(const ScopedScreenSize &) = delete;

  private:
    QSize previous_;
};
