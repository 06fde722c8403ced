#include "app/Unit1.h"

#include "desktop/system_tray.h"
#include "desktop/taskbar_state.h"

#include <QCursor>

namespace {

// The record's size in the shell's version-5 layout; kept for its readers.
constexpr quint32 NotifyIconDataSize = 488;
constexpr char kProgramName[] = "Nelvata";

} // namespace

void TForm1::AddTrayIcon(TNotifyIconData &data) {
    data.cbSize = NotifyIconDataSize;
    data.hWnd = this;
    data.uID = TRAY_ICON_ID;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = WM_TRAYNOTIFY;
    data.hIcon = TrayIcon ? TrayIcon->Handle() : QIcon();
    ShownTip = TrayTip();
    qstrncpy(data.szTip, ShownTip.toUtf8().constData(), sizeof data.szTip);
    SystemTray::Instance().SetMenu(this, PopupMenu1->Menu()); // for a D-Bus tray, which shows it itself
    Shell_NotifyIcon(NIM_ADD, data);
    // The window has no task-bar button; the tray icon is the way back to it.
    ApplyTaskbarState(this);
}

// The program's short name, and once the level is known whose enterprises it counts and how
// many of them are past each threshold.
QString TForm1::TrayTip() const {
    const QString name = QString::fromLatin1(kProgramName);
    if (Register.Refreshing()) return QStringLiteral("%1 — 正在更新购买天数…").arg(name);
    if (AlertLevel == 0) return name;
    return QStringLiteral("%1 — %2：超过55天 %3 户，超过50天 %4 户")
        .arg(name, OfficerName.isEmpty() ? QStringLiteral("全部企业") : OfficerName)
        .arg(Over55Rows)
        .arg(Over50Rows);
}

// The counts changed while the level did not: the tooltip alone is changed in place.
void TForm1::ShowTrayTip() {
    const QString tip = TrayTip();
    if (tip == ShownTip || !TrayIcon) return;
    ShownTip = tip;
    TNotifyIconData data{};
    data.cbSize = NotifyIconDataSize;
    data.hWnd = this;
    data.uID = TRAY_ICON_ID;
    data.uFlags = NIF_TIP;
    qstrncpy(data.szTip, tip.toUtf8().constData(), sizeof data.szTip);
    Shell_NotifyIcon(NIM_MODIFY, data);
}

// The icon is never changed in place: it is removed and added afresh.
void TForm1::ReplaceTrayIcon() {
    RemoveTrayIcon();
    TNotifyIconData fresh{};
    AddTrayIcon(fresh);
}

void TForm1::RemoveTrayIcon() {
    TNotifyIconData key{};
    key.cbSize = NotifyIconDataSize;
    key.hWnd = this;
    key.uID = TRAY_ICON_ID;
    Shell_NotifyIcon(NIM_DELETE, key);
}

void TForm1::Dispatch(TMessage &Message) {
    if (Message.Msg == WM_TRAYNOTIFY)
        TrayNotify(Message);
    else
        TForm::Dispatch(Message);
}

// Only the mouse message decides; the icon's identifier is not looked at.
void TForm1::TrayNotify(TMessage &Message) {
    switch (Message.LParam) {
    case WM_LBUTTONDOWN:
        RestoreWindow();
        RetryAwaitedRegister();
        break;
    case WM_RBUTTONDOWN: {
        const QPoint cursor = QCursor::pos();
        PopupMenu1->Popup(cursor.x(), cursor.y());
        break;
    }
    default:
        break;
    }
}

void TForm1::N1Click(TObject *) {
    Close();
}
