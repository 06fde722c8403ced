#pragma once

#include "ruvo_program.h"
#include "x_session.h"

#include <gtest/gtest.h>

#include <memory>

// A test on its own desktop (Xvfb and openbox, a tray on request) with a
// program folder holding a copy of the built program and a register.
class DesktopTest : public testing::Test {
  protected:
    void SetUp() override {
        RUVO_NEED_X_SERVER();
        session = std::make_unique<XSession>();
        ASSERT_TRUE(session->StartWindowManager()) << session->Error().toStdString();
        ASSERT_TRUE(folder.Valid()) << "cannot copy " RUVO_EXE " into a program folder";
    }

    void StartTray() { ASSERT_TRUE(session->StartTray()) << session->Error().toStdString(); }

    void WriteRows(const std::vector<RegisterRow> &rows) {
        ASSERT_TRUE(WriteRegister(folder.Register(), rows));
    }

    std::unique_ptr<RuvoInstance> Start(const QStringList &arguments = {},
                                        const QProcessEnvironment &environment = {}) {
        auto instance = std::make_unique<RuvoInstance>(*session, folder, arguments, environment);
        EXPECT_TRUE(instance->Started()) << "ruvo did not start";
        return instance;
    }

    // The window's rectangle on the screen, once it is mapped.
    std::optional<QRect> WaitForMapped(XWindow window) const {
        std::optional<QRect> geometry;
        WaitUntil([&] {
            const auto info = session->Info(window);
            if (info && info->viewable) geometry = info->geometry;
            return geometry.has_value();
        });
        return geometry;
    }

    // The menu a right press on the tray icon opened, once it is mapped (it has the keyboard
    // from then on): the program's one visible window besides the form and the icon.
    std::optional<QRect> WaitForTrayMenu(qint64 pid, XWindow form, XWindow icon) const {
        std::optional<QRect> menu;
        WaitUntil([&] {
            for (XWindow candidate : session->VisibleWindows(pid)) {
                const auto info = session->Info(candidate);
                if (candidate != form && candidate != icon && info && info->viewable &&
                    info->geometry.width() > 10 && info->geometry.height() > 10)
                    menu = info->geometry;
            }
            return menu.has_value();
        });
        return menu;
    }

    std::unique_ptr<XSession> session;
    ProgramFolder folder;
};
