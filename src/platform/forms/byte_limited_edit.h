#pragma once

#include <QLineEdit>
#include <functional>

// A line edit that holds at most as many bytes as a register column, counted as the
// register counts them (GBK: an ASCII character 1, any other 2). A change that would make
// the text longer than that is refused whole, never cut: a typed character is blocked,
// and a text that arrives at once (a paste, a drop, a phrase from the input method) is
// reported through TextTooLong. Text the program sets is never refused, and a text
// already longer may be shortened.
class TByteLimitedEdit : public QLineEdit {
  public:
    explicit TByteLimitedEdit(QWidget *parent = nullptr);

    int MaxByteLength() const { return maxBytes_; }
    void SetMaxByteLength(int bytes); // 0: no limit

    // The program's own text: taken as it is.
    void SetText(const QString &text);
    // Puts what the user types or pastes into the form the program keeps (character for
    // character, so the cursor stays), before its length is measured; none by default.
    using InputForm = std::function<void(QString &)>;
    void SetInputForm(InputForm form) { inputForm_ = std::move(form); }

  protected:
    bool event(QEvent *event) override;
    // A text that arrived at once did not fit and was refused.
    virtual void TextTooLong() {}

  private:
    friend class TByteLimitValidator;
    // Whether the edit may show `text` in place of what it shows now.
    bool Accepts(const QString &text);

    InputForm inputForm_;
    int maxBytes_ = 0;
    int shownBytes_ = 0;
    bool settingText_ = false;
    bool refused_ = false;
    int eventDepth_ = 0;
};
