#pragma once

#include "forms/form.h"

#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class QApplication;
class Exception;

// The application object: title, form creation, message loop and default exception
// handling. One exists per process; `Application` points to it.
class TApplication {
  public:
    // Makes the Qt application unless one exists (tests make their own first). Where both
    // X11 and Wayland are offered and no platform was chosen, asks for xcb.
    TApplication(int &argc, char **argv);
    ~TApplication(); // destroys the forms it owns, then the Qt application it made
    TApplication(const TApplication &) = delete;
    TApplication &operator=(const TApplication &) = delete;

    // Font substitutions and the session's end requests (SIGTERM, SIGINT, SIGHUP end the program
    // as RequestEnd does).
    void Initialize();

    // Caption of the library's message boxes.
    QString Title;

    // Creates a form owned by the application: `ref` is set, the constructor runs, then
    // OnCreate fires, and only then does the first form created become the main form.
    template <class T> void CreateForm(T *&ref) {
        auto *form = new T(nullptr);
        ref = form;
        Adopt(form);
        // An end requested while the form was built skips its start-up.
        if (!terminated_) form->AfterConstruction();
        if (!mainForm_) mainForm_ = form;
    }

    TForm *MainForm() const { return mainForm_; }

    // Shows the main form and runs the message loop until Terminate. After an end request the
    // main form's CloseQuery then saves what it can.
    void Run();
    // Ends the message loop once the current message is handled.
    void Terminate();
    bool Terminated() const { return terminated_; }
    // The session's end or a newer instance: the program ends in any state, before its main form
    // exists, inside its start-up or under a modal box. Every loop is left at once; no box is
    // shown from then on, since no one is there to answer it.
    void RequestEnd();
    bool Ending() const { return ending_; }

    // Shows an exception in a modal box: the title as caption, the error icon, the message
    // with a full stop added when its last character sorts after ".".
    void ShowException(const std::exception &e);
    void ShowException(std::exception_ptr e);
    // The default handling of an exception that escaped an event handler: EAbort shows nothing;
    // OnException, when set, takes any other in place of ShowException.
    void HandleException(std::exception_ptr e);
    std::function<void(std::exception_ptr)> OnException;

    // Destroys the owned forms, last created first (tests reuse one application object).
    void DestroyForms();

    // The message as the default handler shows it.
    static QString ExceptionMessageText(const QString &message);

  private:
    void Adopt(TForm *form);

    std::unique_ptr<QApplication> ownQt_;
    std::vector<TForm *> forms_;
    TForm *mainForm_ = nullptr;
    bool terminated_ = false;
    bool ending_ = false;
};

extern TApplication *Application;
