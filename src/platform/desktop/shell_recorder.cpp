/*
 * Records desktop-shell calls for tests, installing itself as the current shell when built and
 * restoring the previous one when destroyed.
 */
#include "desktop/shell_recorder.h"

#include <algorithm>

ShellRecorder::ShellRecorder(bool passThrough)
    : previous_(SetDesktopShell(this)), passThrough_(passThrough) {}

ShellRecorder::~ShellRecorder() {
    SetDesktopShell(previous_);
}

void ShellRecorder::NotifyIcon(unsigned op, const TNotifyIconData &data) {
    const auto kind = op == NIM_ADD      ? ShellCall::Kind::AddIcon
                      : op == NIM_MODIFY ? ShellCall::Kind::ModifyIcon
                                         : ShellCall::Kind::DeleteIcon;
    calls.push_back({kind, data, data.hWnd});
    if (passThrough_) previous_->NotifyIcon(op, data);
}

void ShellRecorder::SetTaskbarState(QWidget *window) {
    calls.push_back({ShellCall::Kind::TaskbarState, {}, window});
    if (passThrough_) previous_->SetTaskbarState(window);
}

bool ShellRecorder::TrayHostPresent() {
    // The previous shell is asked even when trayHost is set, since value_or takes its argument
    // already evaluated.
    return trayHost.value_or(previous_->TrayHostPresent());
}

int ShellRecorder::Count(ShellCall::Kind kind) const {
    return int(std::ranges::count(calls, kind, &ShellCall::kind));
}
