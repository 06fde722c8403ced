#include "desktop/system_tray.h"

#include "desktop/qt_tray_kind.h"
#include "desktop/status_notifier/status_notifier_item.h"
#include "forms/events.h"
#include "forms/form.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

QString TipOf(const TNotifyIconData &data) {
    return QString::fromUtf8(data.szTip, qstrnlen(data.szTip, sizeof data.szTip));
}

bool DesktopLess() {
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

// Qt's icon serves X trays only. Where its icons are D-Bus items the program's own item serves
// instead, so that every D-Bus tray reads the same menu, served one way; and off X (Wayland) an
// X icon would reach no tray at all.
bool QtIconServesAnXTray() {
    return DesktopLess() || (QGuiApplication::platformName() == QLatin1String("xcb") && !QtTrayIconsAreDBusItems());
}

// Further mouse messages a tray activation may carry; the program acts on none of them.
constexpr qintptr WM_LBUTTONDBLCLK = 0x203;
constexpr qintptr WM_MBUTTONDOWN = 0x207;

} // namespace

SystemTray &SystemTray::Instance() {
    // Owned by the application, so the icons go before the window system does.
    static QPointer<SystemTray> instance;
    if (!instance) instance = new SystemTray(QCoreApplication::instance());
    return *instance;
}

std::vector<SystemTray::Entry>::iterator SystemTray::FindEntry(const QWidget *window, quint32 id) {
    std::erase_if(entries_, [](const Entry &entry) { return entry.window.isNull(); });
    return std::ranges::find_if(entries_,
                                [&](const Entry &entry) { return entry.window == window && entry.id == id; });
}

QSystemTrayIcon *SystemTray::Find(const QWidget *window, quint32 id) const {
    const auto found = std::ranges::find_if(entries_, [&](const Entry &entry) {
        return !entry.window.isNull() && entry.window == window && entry.id == id;
    });
    return found == entries_.end() ? nullptr : found->icon.get();
}

void SystemTray::Add(const TNotifyIconData &data) {
    if (!data.hWnd || FindEntry(data.hWnd, data.uID) != entries_.end()) return;
    Entry entry{data.hWnd, data.uID, nullptr, nullptr};
    if (QtIconServesAnXTray()) entry.icon = QtIcon(data);
    const auto removed = std::ranges::find_if(
        removed_, [&](const Entry &gone) { return gone.window == data.hWnd && gone.id == data.uID; });
    if (removed != removed_.end() && removed->ownItem) {
        entry.ownItem = std::move(removed->ownItem);
        if (data.uFlags & NIF_ICON) entry.ownItem->SetIcon(data.hIcon);
        if (data.uFlags & NIF_TIP) entry.ownItem->SetTitle(TipOf(data));
    } else {
        entry.ownItem = OwnItem(data);
    }
    // A window that goes takes its icons with it; one connection however often it adds.
    connect(data.hWnd, &QObject::destroyed, this, &SystemTray::WindowGone, Qt::UniqueConnection);
    entries_.push_back(std::move(entry));
}

void SystemTray::WindowGone(QObject *gone) {
    // A widget announces its end while a QPointer to it still holds.
    std::erase_if(entries_, [gone](const Entry &entry) { return entry.window.isNull() || entry.window == gone; });
}

std::unique_ptr<QSystemTrayIcon> SystemTray::QtIcon(const TNotifyIconData &data) {
    auto icon = std::make_unique<QSystemTrayIcon>();
    if (data.uFlags & NIF_ICON) icon->setIcon(data.hIcon);
    if (data.uFlags & NIF_TIP) icon->setToolTip(TipOf(data));
    if (data.uFlags & NIF_MESSAGE) {
        connect(icon.get(), &QSystemTrayIcon::activated, this,
                [this, window = QPointer<QWidget>(data.hWnd), id = data.uID,
                 message = data.uCallbackMessage](QSystemTrayIcon::ActivationReason reason) {
                    if (window) Deliver(window, id, message, reason);
                });
    }
    // An X icon is left without the menu: it would pop it up by itself, beside the program's own.
    icon->show();
    return icon;
}

// The program's own item, for D-Bus trays: beside Qt's X icon (which never reaches a D-Bus tray)
// it stands ready for one, kept back while an X tray holds the icon; elsewhere it is the
// program's only item.
std::unique_ptr<StatusNotifierItem> SystemTray::OwnItem(const TNotifyIconData &data) {
    if (DesktopLess()) return nullptr;
    std::function<void(StatusNotifierItem::Click)> clicked;
    if (data.uFlags & NIF_MESSAGE) {
        clicked = [this, window = QPointer<QWidget>(data.hWnd), id = data.uID,
                   message = data.uCallbackMessage](StatusNotifierItem::Click click) {
            const auto reason = click == StatusNotifierItem::Click::Primary     ? QSystemTrayIcon::Trigger
                                : click == StatusNotifierItem::Click::Secondary ? QSystemTrayIcon::MiddleClick
                                                                                : QSystemTrayIcon::Context;
            if (window) Deliver(window, id, message, reason);
        };
    }
    std::function<bool()> wanted;
    if (QtIconServesAnXTray()) wanted = [] { return !QSystemTrayIcon::isSystemTrayAvailable(); };
    return std::make_unique<StatusNotifierItem>(data.uFlags & NIF_ICON ? data.hIcon : QIcon(),
                                                data.uFlags & NIF_TIP ? TipOf(data) : QString(),
                                                MenuOf(data.hWnd), std::move(clicked), std::move(wanted));
}

void SystemTray::SetMenu(QWidget *window, QMenu *menu) {
    std::erase_if(menus_,
                  [window](const auto &entry) { return entry.first.isNull() || entry.first == window; });
    menus_.emplace_back(window, menu);
}

QMenu *SystemTray::MenuOf(const QWidget *window) const {
    for (const auto &[owner, menu] : menus_)
        if (!owner.isNull() && owner == window) return menu;
    return nullptr;
}

void SystemTray::Modify(const TNotifyIconData &data) {
    const auto found = FindEntry(data.hWnd, data.uID);
    if (found == entries_.end() || !(data.uFlags & NIF_TIP)) return;
    if (found->icon) found->icon->setToolTip(TipOf(data));
    if (found->ownItem) found->ownItem->SetTitle(TipOf(data));
}

void SystemTray::Delete(const TNotifyIconData &data) {
    const auto found = FindEntry(data.hWnd, data.uID);
    if (found == entries_.end()) return;
    if (found->ownItem) {
        if (removed_.empty()) QTimer::singleShot(0, this, [this] { removed_.clear(); });
        removed_.push_back({found->window, found->id, nullptr, std::move(found->ownItem)});
    }
    entries_.erase(found);
}

std::optional<qintptr> SystemTray::MouseMessageFor(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        return WM_LBUTTONDOWN;
    case QSystemTrayIcon::Context:
        return WM_RBUTTONDOWN;
    case QSystemTrayIcon::DoubleClick:
        return WM_LBUTTONDBLCLK;
    case QSystemTrayIcon::MiddleClick:
        return WM_MBUTTONDOWN;
    case QSystemTrayIcon::Unknown:
        break;
    }
    return std::nullopt;
}

// The shell's callback: the form's Dispatch gets the icon's identifier and the mouse message.
void SystemTray::Deliver(QWidget *window, quint32 id, quint32 message,
                         QSystemTrayIcon::ActivationReason reason) {
    const auto mouseMessage = MouseMessageFor(reason);
    auto *form = dynamic_cast<TForm *>(window);
    if (!mouseMessage || !form) return;
    TMessage callback{message, id, *mouseMessage, 0};
    RunGuarded([&] { form->Dispatch(callback); });
}
