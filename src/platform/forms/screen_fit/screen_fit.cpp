#include "forms/screen_fit/screen_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtGui/private/qhighdpiscaling_p.h>

#include <algorithm>

namespace {

// The factor QT_SCALE_FACTOR asks for, which the screens' own factors multiply.
qreal AskedFactor() {
    bool set = false;
    const qreal asked = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&set);
    return set && asked > 0 ? asked : 1;
}

// The factor last set here; the asked one until then.
qreal currentFactor = 0;

} // namespace

void FitScaleToScreen(QSize designed) {
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen || designed.isEmpty()) return;
    const qreal asked = AskedFactor();
    if (currentFactor <= 0) currentFactor = asked;
    // The room the screen has at the scale the desktop asks for.
    const QSizeF room = QSizeF(screen->availableGeometry().size()) * (currentFactor / asked);
    const qreal shrink =
        std::min({qreal(1), room.width() / designed.width(), room.height() / designed.height()});
    // A hair below the exact ratio, so that rounding to whole pixels never gives one too many.
    const qreal factor = shrink < 1 ? asked * shrink * 0.999 : asked;
    if (qFuzzyCompare(factor, currentFactor)) return;
    currentFactor = factor;
    QHighDpiScaling::setGlobalFactor(factor);
}
