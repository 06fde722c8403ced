/*
 * Drives one officer's desktop. Start brings up the window manager and tray, checks the copied
 * program folder, launches ruvo, and records its main window and top-left corner. Clicks and
 * screenshots are placed relative to that corner, so Start must succeed before any of them. The
 * other methods pass the session, ruvo's pid and its window to the shared box, selection and
 * tray-colour helpers, and prefix artefact names with the desk's name.
 */
#include "officer_desk.h"

#include "message_boxes.h"

OfficerDesk::OfficerDesk(QString name) : name_(std::move(name)), session_(std::make_unique<XSession>()) {}

OfficerDesk::~OfficerDesk() {
    // RuvoInstance holds a reference to the session and kills a still-running process in its
    // destructor, so it goes while the display is still there.
    ruvo_.reset(); // before its desktop goes
}

bool OfficerDesk::Start(const QProcessEnvironment &environment) {
    if (!session_->StartWindowManager() || !session_->StartTray()) {
        error_ = name_ + QStringLiteral(": ") + session_->Error();
        return false;
    }
    if (!folder_.Valid()) {
        error_ = name_ + QStringLiteral(": cannot copy " RUVO_EXE " into a program folder");
        return false;
    }
    ruvo_ = std::make_unique<RuvoInstance>(*session_, folder_, QStringList{}, environment);
    const auto window = ruvo_->Started() ? ruvo_->WaitForWindow() : std::nullopt;
    std::optional<QRect> geometry;
    // A window can exist before it is mapped, so this polls until it reports viewable and only
    // then takes its geometry, which puts origin_ where the window actually shows.
    if (window)
        WaitUntil([&] {
            const auto info = session_->Info(*window);
            if (info && info->viewable) geometry = info->geometry;
            return geometry.has_value();
        });
    // A process that did not start yields no window, so this one check covers a failed start, no
    // window and no tray icon alike.
    if (!geometry || !ruvo_->WaitForTrayIcon()) {
        error_ = name_ + QStringLiteral(": ruvo showed no window or no tray icon: ") + ruvo_->Output();
        return false;
    }
    form_ = *window;
    origin_ = geometry->topLeft();
    return true;
}

void OfficerDesk::ClickInWindow(QPoint at) const {
    session_->Click(origin_ + at);
}

void OfficerDesk::Enter(int times) const {
    for (int i = 0; i < times; ++i)
        session_->Key(QStringLiteral("Return"));
}

QString OfficerDesk::Shot(const QString &step, std::optional<QRect> part) const {
    // `part` is in window coordinates: with none the whole designed window is taken, and either
    // rectangle is shifted by origin_ to the screen.
    const QRect area = part.value_or(QRect(QPoint(0, 0), kDesignedSize)).translated(origin_);
    return session_->Screenshot(ArtifactName(name_ + QStringLiteral("_") + step), area);
}

QString OfficerDesk::FocusedText() const {
    // Selecting all puts the text into the primary selection.
    ClearSelection(*session_);
    session_->Key(QStringLiteral("ctrl+a"));
    return SelectedText(*session_);
}

std::optional<XWindow> OfficerDesk::WaitForBox(const QString &title, int timeoutMs) const {
    return ::WaitForBox(*session_, ruvo_->Pid(), form_, title, timeoutMs);
}

size_t OfficerDesk::ViewableBoxes(const QString &title) const {
    return ::ViewableBoxes(*session_, ruvo_->Pid(), form_, title).size();
}

QString OfficerDesk::BoxMessage(XWindow box) const {
    if (const auto info = session_->Info(box))
        session_->Screenshot(ArtifactName(name_ + QStringLiteral("_box")), info->geometry);
    return ::BoxMessage(*session_, box);
}

bool OfficerDesk::CloseBox(XWindow box) const {
    return ::CloseBox(*session_, box);
}

Ink OfficerDesk::GridInk(const QString &step) const {
    return TextInk(QImage(Shot(step, kGridArea)));
}

Notebook OfficerDesk::WaitForNotebook(Notebook expected, const QString &step, int timeoutMs) const {
    return ::WaitForNotebook(*session_, ruvo_->Pid(), expected,
                             ArtifactName(name_ + QStringLiteral("_") + step), timeoutMs);
}
