#pragma once

#include "desktop_test.h"

#include <QPoint>

// A desktop with a tray where ruvo runs on a register of `rows`, its window mapped and its icon
// docked, so a test clicks into the window at the places the form was designed with.
class TrayWindowTest : public DesktopTest {
  protected:
    void StartOnRegister(const std::vector<RegisterRow> &rows) {
        WriteRows(rows);
        StartTray();
        ruvo = Start();
        const auto window = ruvo->WaitForWindow();
        ASSERT_TRUE(window) << ruvo->Output().toStdString();
        form = *window;
        const auto geometry = WaitForMapped(form);
        ASSERT_TRUE(geometry);
        origin = geometry->topLeft();
        ASSERT_TRUE(ruvo->WaitForTrayIcon()) << "no tray icon";
    }

    void ClickInWindow(QPoint at) const { session->Click(origin + at); }

    std::unique_ptr<RuvoInstance> ruvo;
    XWindow form = 0;
    QPoint origin;
};
