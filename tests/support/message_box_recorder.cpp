/*
 * Replaces the message box presenter while the recorder lives, records each request and answers
 * from a queue.
 */
#include "support/message_box_recorder.h"

MessageBoxRecorder::MessageBoxRecorder() {
    previous_ = SetMessageBoxPresenter([this](const TMessageBoxRequest &request) { return Answer(request); });
}

MessageBoxRecorder::~MessageBoxRecorder() {
    // Puts back the presenter that was active before.
    SetMessageBoxPresenter(std::move(previous_));
}

QMessageBox::StandardButton MessageBoxRecorder::Answer(const TMessageBoxRequest &request) {
    boxes.push_back(request);
    if (!answers_.empty()) {
        const auto answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    // With no queued answer, the box's default button, or else Ok.
    return request.DefaultButton != QMessageBox::NoButton ? request.DefaultButton : QMessageBox::Ok;
}

QStringList MessageBoxRecorder::Texts() const {
    QStringList texts;
    for (const auto &box : boxes)
        texts << box.Text;
    return texts;
}
