#pragma once

#include <QPointer>
#include <QWidget>

// A press anywhere in the window asks the window system for the keyboard focus when the window
// does not hold it. A window kept above the others, with no frame and no task-bar button, is
// not always given the focus by the window manager on a click into it; without it what the
// officer types after the click goes nowhere.
void ActivateOnClick(QWidget *window);

// The control holding the keyboard focus now gets it back when FocusReturn goes (a message box
// closed): its window is activated again, as the window manager may leave the focus nowhere.
class FocusReturn {
  public:
    FocusReturn();
    ~FocusReturn();
    FocusReturn(const FocusReturn &) = delete;
    FocusReturn &operator=(const FocusReturn &) = delete;

  private:
    QPointer<QWidget> control_;
    QPointer<QWidget> window_;
};
