// The tray's file dialogs and the program's boxes come up above the main window, which stays
// on top of everything, and take the focus: with the window shown and with it narrowed away.
#include "desktop_test.h"
#include "message_boxes.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace {

// The windows a root property lists, as xprop prints them: "... window id # 0x1, 0x2".
std::vector<XWindow> RootWindows(const XSession &session, const QString &property) {
    const QString line = session.Tool(QStringLiteral("xprop"), {QStringLiteral("-root"), property});
    std::vector<XWindow> windows;
    const qsizetype hash = line.indexOf(QLatin1Char('#'));
    if (hash < 0) return windows;
    for (const QString &id : line.mid(hash + 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool number = false;
        const XWindow window = id.trimmed().toULong(&number, 16);
        if (number) windows.push_back(window);
    }
    return windows;
}

bool Active(const XSession &session, XWindow window) {
    const auto active = RootWindows(session, QStringLiteral("_NET_ACTIVE_WINDOW"));
    return !active.empty() && active.front() == window;
}

// Whether `upper` stands above `lower` in the window manager's stacking order.
bool Above(const XSession &session, XWindow upper, XWindow lower) {
    const auto stacking = RootWindows(session, QStringLiteral("_NET_CLIENT_LIST_STACKING"));
    const auto up = std::ranges::find(stacking, upper), low = std::ranges::find(stacking, lower);
    return up != stacking.end() && low != stacking.end() && up > low;
}

} // namespace

class DialogFront : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        WriteRows({});
        StartTray();
    }

    // Opens the tray menu and chooses its first item, "导入…". Clicked rather than keyed: the
    // keyboard reaches a menu over a narrowed window only once the menu has grabbed it, a
    // moment nothing outside the program can see.
    void ChooseImport(const RuvoInstance &ruvo, XWindow form) const {
        const auto icon = ruvo.WaitForTrayIcon(); // where it stands now
        ASSERT_TRUE(icon);
        session->Click(icon->Centre(), 3);
        const auto menu = WaitForTrayMenu(ruvo.Pid(), form, icon->window);
        ASSERT_TRUE(menu) << "a right press on the tray icon opened no menu";
        session->Click(FirstMenuItem(*menu));
    }

    // The dialog or box is mapped, above the form (when the form is shown) and has the focus.
    void ExpectInFront(XWindow front, XWindow form, bool formShown) const {
        EXPECT_TRUE(WaitUntil([&] { return Active(*session, front); }, 20000)) << "it did not take the focus";
        if (formShown) EXPECT_TRUE(Above(*session, front, form)) << "it lies below the main window";
    }
};

TEST_F(DialogFront, TheImportDialogAndItsSummaryBoxComeUpInFrontWithTheFocus) {
    const QString csv = QDir(session->Home()).filePath(QStringLiteral("in.csv"));
    {
        QFile file(csv);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("企业税号,企业名称,购买日期\n91NEW,新户,2026/1/1\n");
    }
    for (const bool narrowed : {false, true}) {
        SCOPED_TRACE(narrowed ? "window narrowed" : "window shown");
        // The earlier run's icon gone from the tray first: the tray moves the icons left when
        // one leaves, and the new one would not stay where it was found.
        ASSERT_TRUE(WaitUntil([&] { return session->DockedIcons().empty(); }))
            << "the earlier run's icon stayed in the tray";
        const auto ruvo = Start();
        const auto icon = ruvo->WaitForTrayIcon();
        const auto form = ruvo->WaitForWindow();
        ASSERT_TRUE(icon && form) << ruvo->Output().toStdString();
        const auto geometry = WaitForMapped(*form);
        ASSERT_TRUE(geometry);
        if (narrowed) {
            session->Click(geometry->topLeft() + QPoint(647, 14)); // the close cross
            ASSERT_TRUE(WaitUntil([&] { return !session->Info(*form)->viewable; }));
        }

        ASSERT_NO_FATAL_FAILURE(ChooseImport(*ruvo, *form));
        const auto dialog = WaitForBox(*session, ruvo->Pid(), *form, QStringLiteral("导入登记簿"));
        ASSERT_TRUE(dialog) << "no file dialog";
        ExpectInFront(*dialog, *form, !narrowed);
        session->Screenshot(
            ArtifactName(narrowed ? QStringLiteral("dialog_narrowed") : QStringLiteral("dialog")));

        // Typed into the dialog, which has the keyboard: the file's name, then Enter.
        session->Type(csv);
        session->Key(QStringLiteral("Return"));
        const auto box = WaitForBox(*session, ruvo->Pid(), *form, QStringLiteral("ruvo"));
        ASSERT_TRUE(box) << "no summary box";
        ExpectInFront(*box, *form, !narrowed);
        EXPECT_TRUE(CloseBox(*session, *box));
    }
}
