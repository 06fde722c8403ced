/*
 * Checks SystemTray, the single shared registry that turns notify-icon records into
 * QSystemTrayIcon objects keyed by window and identifier. Add creates an icon shaped by the
 * record's flags, and Delete removes and destroys it. Activations come back to the window's
 * Dispatch as its callback message, and an icon goes when its window is destroyed.
 */
#include "desktop/system_tray.h"
#include "forms/form.h"

#include <QPixmap>
#include <QPointer>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Keeps every message dispatched to it, so the tests can read what the tray sent.
class RecordingForm : public TForm {
  public:
    RecordingForm() : TForm(nullptr) {}
    void Dispatch(TMessage &message) override { messages.push_back(message); }
    std::vector<TMessage> messages;
};

// Builds a full record. data{} zeroes szTip first, and strncpy copies at most one byte fewer than
// its size, so the tip always ends in a zero.
TNotifyIconData Record(QWidget *window, quint32 id, const char *tip = "Nelvata",
                       quint32 flags = NIF_MESSAGE | NIF_ICON | NIF_TIP) {
    TNotifyIconData data{};
    data.cbSize = 488;
    data.hWnd = window;
    data.uID = id;
    data.uFlags = flags;
    data.uCallbackMessage = WM_TRAYNOTIFY;
    QPixmap picture(32, 32);
    picture.fill(Qt::gray);
    data.hIcon = QIcon(picture);
    std::strncpy(data.szTip, tip, sizeof data.szTip - 1);
    return data;
}

class SystemTrayTest : public testing::Test {
  protected:
    // The tray is a singleton shared by all tests, so every key these tests use is deleted
    // afterwards. Deleting an absent key does nothing, as a test below shows.
    void TearDown() override {
        for (QWidget *window : {static_cast<QWidget *>(&form), static_cast<QWidget *>(&other)})
            for (quint32 id : {7u, 100u, 101u})
                tray.Delete(Record(window, id));
    }

    SystemTray &tray = SystemTray::Instance();
    RecordingForm form, other;
};

TEST_F(SystemTrayTest, IconsAreKeyedByWindowAndIdentifier) {
    tray.Add(Record(&form, 100, "first"));
    QSystemTrayIcon *icon = tray.Find(&form, 100);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->toolTip(), QStringLiteral("first"));
    EXPECT_FALSE(icon->icon().isNull());
    EXPECT_TRUE(icon->isVisible());

    // A second add under the same key leaves the shown icon as it is.
    tray.Add(Record(&form, 100, "second"));
    EXPECT_EQ(tray.Find(&form, 100), icon);
    EXPECT_EQ(icon->toolTip(), QStringLiteral("first"));

    tray.Add(Record(&form, 101));
    tray.Add(Record(&other, 100));
    EXPECT_NE(tray.Find(&form, 101), nullptr);
    EXPECT_NE(tray.Find(&other, 100), nullptr);
    EXPECT_NE(tray.Find(&form, 101), icon);
}

TEST_F(SystemTrayTest, DeleteRemovesOnlyItsKeyAndIgnoresAnAbsentOne) {
    tray.Add(Record(&form, 100));
    tray.Add(Record(&other, 100));
    tray.Delete(Record(&form, 101)); // absent: nothing happens
    ASSERT_NE(tray.Find(&form, 100), nullptr);

    QPointer<QSystemTrayIcon> removed = tray.Find(&form, 100);
    tray.Delete(Record(&form, 100));
    // Delete destroys the icon object itself, which the guarded pointer sees as null.
    EXPECT_TRUE(removed.isNull());
    EXPECT_EQ(tray.Find(&form, 100), nullptr);
    EXPECT_NE(tray.Find(&other, 100), nullptr);
    tray.Delete(Record(&form, 100)); // again: nothing happens
}

TEST_F(SystemTrayTest, ActivationsReachTheFormAsItsCallbackMessage) {
    struct Case {
        QSystemTrayIcon::ActivationReason reason;
        std::optional<qintptr> mouseMessage;
    };
    const Case cases[] = {
        {QSystemTrayIcon::Trigger, WM_LBUTTONDOWN}, {QSystemTrayIcon::Context, WM_RBUTTONDOWN},
        {QSystemTrayIcon::DoubleClick, 0x203},      {QSystemTrayIcon::MiddleClick, 0x207},
        {QSystemTrayIcon::Unknown, std::nullopt},
    };
    // The identifier 7 comes back as WParam and the mapped mouse value as LParam. The Unknown
    // reason sends nothing at all.
    tray.Add(Record(&form, 7));
    QSystemTrayIcon *icon = tray.Find(&form, 7);
    ASSERT_NE(icon, nullptr);
    for (const Case &c : cases) {
        form.messages.clear();
        emit icon->activated(c.reason);
        if (!c.mouseMessage) {
            EXPECT_TRUE(form.messages.empty()) << "reason " << c.reason;
            continue;
        }
        ASSERT_EQ(form.messages.size(), 1u) << "reason " << c.reason;
        EXPECT_EQ(form.messages[0].Msg, WM_TRAYNOTIFY);
        EXPECT_EQ(form.messages[0].WParam, 7u);
        EXPECT_EQ(form.messages[0].LParam, *c.mouseMessage);
        EXPECT_EQ(form.messages[0].Result, 0);
    }
}

TEST_F(SystemTrayTest, TheRecordsFlagsDecideWhatTheIconTakes) {
    // Without NIF_MESSAGE no activation reaches the form, and without NIF_TIP the tip stays empty
    // even though the record carries one.
    tray.Add(Record(&form, 100, "Nelvata", NIF_ICON));
    QSystemTrayIcon *icon = tray.Find(&form, 100);
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->toolTip().isEmpty());
    emit icon->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(form.messages.empty()) << "no callback was asked for";

    // Without NIF_ICON the icon stays empty even though the record holds a picture.
    tray.Add(Record(&form, 101, "Nelvata", NIF_MESSAGE | NIF_TIP));
    ASSERT_NE(tray.Find(&form, 101), nullptr);
    EXPECT_TRUE(tray.Find(&form, 101)->icon().isNull());
    EXPECT_EQ(tray.Find(&form, 101)->toolTip(), QStringLiteral("Nelvata"));
}

TEST_F(SystemTrayTest, AWindowThatGoesTakesItsIconWithIt) {
    auto doomed = std::make_unique<RecordingForm>();
    tray.Add(Record(doomed.get(), 100));
    QPointer<QSystemTrayIcon> icon = tray.Find(doomed.get(), 100);
    ASSERT_FALSE(icon.isNull());
    // Destroying the window destroys its icon too, so the pointer clears without any Delete.
    doomed.reset();
    EXPECT_TRUE(icon.isNull());
}

} // namespace
