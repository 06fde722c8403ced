#include "forms/application.h"

#include "forms/dialogs.h"
#include "forms/end_requests.h"
#include "forms/events.h"
#include "forms/qt_translations.h"
#include "forms/server_wait_view.h"
#include "sysutils/end_request.h"
#include "sysutils/exceptions.h"

#include <QApplication>
#include <QFont>

TApplication *Application = nullptr;

namespace {

// Keeps exceptions out of Qt's event loop: whatever a widget's event handling throws is
// handled as an escaped event-handler exception.
class GuardedQtApplication : public QApplication {
  public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            if (Application) Application->HandleException(std::current_exception());
            return false;
        }
    }
};

// Wayland lets no program place its window or keep it on top, so X11 is asked for
// whenever it is there and no platform was chosen.
void PreferX11() {
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) return;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return;
    qputenv("QT_QPA_PLATFORM", "xcb");
}

QString MessageOf(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const Exception &x) {
        return x.Message();
    } catch (const std::exception &x) {
        return QString::fromUtf8(x.what());
    } catch (...) {
        return {};
    }
}

bool IsAbort(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const EAbort &) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

TApplication::TApplication(int &argc, char **argv) {
    if (!QCoreApplication::instance()) {
        PreferX11();
        ownQt_ = std::make_unique<GuardedQtApplication>(argc, argv);
        LoadQtChineseTranslations();
    }
    // The form is a tool window that may be narrowed to nothing; only Terminate ends the loop.
    QApplication::setQuitOnLastWindowClosed(false);
    // The form data's font; the installed CJK face takes its place.
    QFont::insertSubstitutions(QStringLiteral("宋体"),
                               {QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
    if (!Application) Application = this;
    ShowServerWaits();
}

TApplication::~TApplication() {
    DestroyForms();
    if (Application == this) Application = nullptr;
    ownQt_.reset();
}

void TApplication::Initialize() {
    WatchEndRequests([this] { RequestEnd(); });
}

void TApplication::Adopt(TForm *form) {
    forms_.push_back(form);
}

void TApplication::DestroyForms() {
    while (!forms_.empty()) {
        TForm *form = forms_.back();
        forms_.pop_back();
        if (form == mainForm_) mainForm_ = nullptr;
        form->hide();
        delete form;
    }
    mainForm_ = nullptr;
    terminated_ = false;
    ending_ = false;
}

void TApplication::Run() {
    if (mainForm_ && !terminated_) mainForm_->show();
    if (!terminated_) QCoreApplication::exec();
    if (ending_ && mainForm_) {
        // Out of every loop and handler now, so nothing is re-entered. What cannot be saved is
        // left; the end goes on regardless.
        try {
            mainForm_->CloseQuery();
        } catch (...) {
        }
    }
}

void TApplication::RequestEnd() {
    ending_ = true;
    Terminate();
}

void TApplication::Terminate() {
    NoteEndRequested(); // what still waits on a server on the way out waits briefly
    terminated_ = true;
    // Leaves every running loop, a modal box's included.
    QCoreApplication::exit(0);
}

QString TApplication::ExceptionMessageText(const QString &message) {
    // Compared by character code, as the full stop rule was always applied.
    if (!message.isEmpty() && message.back() > QLatin1Char('.')) return message + QLatin1Char('.');
    return message;
}

void TApplication::ShowException(std::exception_ptr e) {
    ShowMessageBox({Title, ExceptionMessageText(MessageOf(e)), QMessageBox::Critical, QMessageBox::Ok});
}

void TApplication::ShowException(const std::exception &e) {
    const auto *own = dynamic_cast<const Exception *>(&e);
    const QString message = own ? own->Message() : QString::fromUtf8(e.what());
    ShowMessageBox({Title, ExceptionMessageText(message), QMessageBox::Critical, QMessageBox::Ok});
}

void TApplication::HandleException(std::exception_ptr e) {
    if (IsAbort(e)) return;
    try {
        if (OnException)
            OnException(e);
        else
            ShowException(e);
    } catch (...) {
        // The box itself failed: nothing more can be shown.
    }
}
