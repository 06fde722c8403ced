#pragma once

#include "grid_ink.h"
#include "notebook_colour.h"
#include "qt_print.h"
#include "ruvo_program.h"
#include "window_places.h"
#include "x_session.h"

#include <QPoint>
#include <QProcessEnvironment>
#include <QString>

#include <memory>
#include <optional>

// One officer at a desk of their own: a display (Xvfb, openbox, a tray), a home with its own
// configuration, data and runtime folders, a program folder, and ruvo started there on the
// register `environment` names. Two desks run side by side as two officers of one office.
class OfficerDesk {
  public:
    explicit OfficerDesk(QString name);
    ~OfficerDesk();

    // The desktop and ruvo with its window mapped and its icon docked; false with Error() when
    // a part did not come up.
    bool Start(const QProcessEnvironment &environment);
    const QString &Error() const { return error_; }

    XSession &Session() { return *session_; }
    RuvoInstance &Ruvo() { return *ruvo_; }
    XWindow Form() const { return form_; }

    void ClickInWindow(QPoint at) const;
    void Type(const QString &text) const { session_->Type(text); }
    void Key(const QString &keys) const { session_->Key(keys); }
    void Enter(int times) const;
    // Shows a part of the window (or all of it) as an artefact named after the officer and `step`.
    QString Shot(const QString &step, std::optional<QRect> part = std::nullopt) const;

    // The text of the line edit that has the keyboard focus (an entry field or the grid's cell
    // editor), read through the selection: the text is left selected, as ctrl+a leaves it
    // (arrow keys would then leave the grid's editor).
    QString FocusedText() const;

    // A viewable message box of ruvo captioned `title` within `timeoutMs`, and those viewable now.
    std::optional<XWindow> WaitForBox(const QString &title = QStringLiteral("ruvo"),
                                      int timeoutMs = waitMs) const;
    size_t ViewableBoxes(const QString &title = QStringLiteral("ruvo")) const;
    // The message the box shows; closing it with Enter, false when it stayed.
    QString BoxMessage(XWindow box) const;
    bool CloseBox(XWindow box) const;

    // Ink of the overdue rows' text colours in the grid as it shows now.
    Ink GridInk(const QString &step) const;

    // The notebook the tray shows once it is `expected` within `timeoutMs`, else the last one seen.
    Notebook WaitForNotebook(Notebook expected, const QString &step, int timeoutMs = waitMs) const;

  private:
    QString name_;
    std::unique_ptr<XSession> session_;
    ProgramFolder folder_;
    std::unique_ptr<RuvoInstance> ruvo_;
    XWindow form_ = 0;
    QPoint origin_;
    QString error_;
};
