#include "forms/byte_limited_edit.h"

#include "sysutils/gbk_width.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QValidator>

// Every way a user changes the text (keys, paste, drop, the input method, the context
// menu) passes the validator, which undoes a refused change before anyone sees it.
class TByteLimitValidator : public QValidator {
  public:
    explicit TByteLimitValidator(TByteLimitedEdit *edit) : QValidator(edit), edit_(edit) {}
    State validate(QString &input, int &) const override {
        if (edit_->inputForm_ && !edit_->settingText_) edit_->inputForm_(input);
        return edit_->Accepts(input) ? Acceptable : Invalid;
    }

  private:
    TByteLimitedEdit *edit_;
};

namespace {

// One key typing one character: blocking it needs no message.
bool TypedOneCharacter(const QEvent *event) {
    if (event->type() == QEvent::KeyPress)
        return !static_cast<const QKeyEvent *>(event)->matches(QKeySequence::Paste);
    if (event->type() == QEvent::InputMethod)
        return static_cast<const QInputMethodEvent *>(event)->commitString().toUcs4().size() <= 1;
    return false;
}

} // namespace

TByteLimitedEdit::TByteLimitedEdit(QWidget *parent) : QLineEdit(parent) {
    setValidator(new TByteLimitValidator(this));
    connect(this, &QLineEdit::textChanged, this,
            [this](const QString &text) { shownBytes_ = GbkWidth(text); });
}

void TByteLimitedEdit::SetMaxByteLength(int bytes) {
    maxBytes_ = qMax(0, bytes);
}

void TByteLimitedEdit::SetText(const QString &text) {
    settingText_ = true;
    setText(text);
    settingText_ = false;
}

bool TByteLimitedEdit::Accepts(const QString &text) {
    if (settingText_ || maxBytes_ == 0) return true;
    const int bytes = GbkWidth(text);
    if (bytes <= maxBytes_ || bytes <= shownBytes_) return true;
    refused_ = true;
    return false;
}

bool TByteLimitedEdit::event(QEvent *event) {
    // The input method is asked about the edit while a key changes the text: only the
    // outermost event tells how the refused text arrived.
    ++eventDepth_;
    const bool handled = QLineEdit::event(event);
    if (--eventDepth_ == 0 && refused_) {
        refused_ = false;
        if (TypedOneCharacter(event))
            QApplication::beep();
        else
            TextTooLong();
    }
    return handled;
}
