#pragma once

#include <QIcon>
#include <QtGlobal>

class QWidget;

// Shell operations on the notification area.
inline constexpr unsigned NIM_ADD = 0;
inline constexpr unsigned NIM_MODIFY = 1; // the tooltip of an icon already there
inline constexpr unsigned NIM_DELETE = 2;

// Which fields of the record an add takes.
inline constexpr unsigned NIF_MESSAGE = 1;
inline constexpr unsigned NIF_ICON = 2;
inline constexpr unsigned NIF_TIP = 4;

// The program's one icon and the message its activity arrives as.
inline constexpr unsigned TRAY_ICON_ID = 100;
inline constexpr unsigned WM_TRAYNOTIFY = 1124;

// Mouse messages carried in the callback's LParam.
inline constexpr unsigned WM_LBUTTONDOWN = 0x201;
inline constexpr unsigned WM_RBUTTONDOWN = 0x204;

// The notification record. An icon is keyed by (hWnd, uID); the callback
// goes to hWnd's Dispatch with uID in WParam and the mouse message in LParam.
struct TNotifyIconData {
    quint32 cbSize = 0;
    QWidget *hWnd = nullptr;
    quint32 uID = 0;
    quint32 uFlags = 0;
    quint32 uCallbackMessage = 0;
    QIcon hIcon;
    char szTip[128] = {};
};

// Adds (NIM_ADD) or removes (NIM_DELETE) an icon. Goes through the desktop
// shell seam (desktop/shell.h), so tests can record the calls.
void Shell_NotifyIcon(unsigned op, TNotifyIconData &data);
