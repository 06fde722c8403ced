#pragma once

#include "desktop/desktop_shell.h"

#include <optional>
#include <vector>

// One call made to the desktop shell.
struct ShellCall {
    enum class Kind { AddIcon, DeleteIcon, TaskbarState, ModifyIcon };
    Kind kind;
    TNotifyIconData data;      // for icon calls: the record as passed
    QWidget *window = nullptr; // the window the call was about
};

// Stands in for the desktop shell while it lives and keeps every call in order.
// With passThrough the calls also reach the shell that was current before.
class ShellRecorder final : public DesktopShell {
  public:
    explicit ShellRecorder(bool passThrough = false);
    ~ShellRecorder() override;
    ShellRecorder(const ShellRecorder &) = delete;
    ShellRecorder &operator=(const ShellRecorder &) = delete;

    void NotifyIcon(unsigned op, const TNotifyIconData &data) override;
    void SetTaskbarState(QWidget *window) override;
    bool TrayHostPresent() override;

    std::vector<ShellCall> calls;
    // The notification area a test puts on the desktop, or none; unset: the desktop's own.
    std::optional<bool> trayHost;
    int Count(ShellCall::Kind kind) const;
    void Clear() { calls.clear(); }

  private:
    DesktopShell *previous_;
    bool passThrough_;
};
