#include "offscreen_screen.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QScreen>
#include <gtest/gtest.h>
#include <qpa/qplatformnativeinterface.h>
#include <qpa/qplatformscreen.h>
#include <qpa/qwindowsysteminterface.h>

namespace {

// The offscreen platform hands out its configuration functions by name; each takes the
// native interface itself as its last argument.
using GetConfiguration = QJsonObject (*)(QPlatformNativeInterface *);
using SetConfiguration = void (*)(const QJsonObject &, QPlatformNativeInterface *);

void ApplyScreenSize(QSize size) {
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    ASSERT_NE(native, nullptr);
    auto get = reinterpret_cast<GetConfiguration>(native->nativeResourceForIntegration("configuration"));
    auto set = reinterpret_cast<SetConfiguration>(native->nativeResourceForIntegration("setConfiguration"));
    ASSERT_TRUE(get && set) << "not the offscreen platform";

    QJsonObject configuration = get(native);
    QJsonArray screens = configuration[QStringLiteral("screens")].toArray();
    ASSERT_EQ(screens.size(), 1);
    // The screen keeps its name, so the platform changes it rather than making a new one.
    QJsonObject screen = screens[0].toObject();
    screen[QStringLiteral("width")] = size.width();
    screen[QStringLiteral("height")] = size.height();
    screens[0] = screen;
    configuration[QStringLiteral("screens")] = screens;
    set(configuration, native);
    QWindowSystemInterface::flushWindowSystemEvents();
    // In the screen's own pixels: a program drawn smaller on a small screen leaves the scale
    // it chose until the next program starts.
    ASSERT_EQ(QGuiApplication::primaryScreen()->handle()->geometry().size(), size);
}

} // namespace

ScopedScreenSize::ScopedScreenSize(QSize size)
    : previous_(QGuiApplication::primaryScreen()->handle()->geometry().size()) {
    ApplyScreenSize(size);
}

ScopedScreenSize::~ScopedScreenSize() {
    ApplyScreenSize(previous_);
}
