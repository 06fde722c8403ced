#pragma once

#include "forms/dialogs.h"

#include <QStringList>
#include <deque>
#include <vector>

// Takes the place of the real message boxes while it lives: keeps every box asked for,
// in order, and answers each with the next queued answer (else the default button, else OK).
class MessageBoxRecorder {
  public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder &) = delete;
    MessageBoxRecorder &operator=(const MessageBoxRecorder &) = delete;

    void SetNextAnswer(QMessageBox::StandardButton answer) { answers_.push_back(answer); }
    QStringList Texts() const;

    std::vector<TMessageBoxRequest> boxes;

  private:
    QMessageBox::StandardButton Answer(const TMessageBoxRequest &request);

    TMessageBoxPresenter previous_;
    std::deque<QMessageBox::StandardButton> answers_;
};
