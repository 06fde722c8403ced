#include "forms/controls.h"

TLabel::TLabel(QWidget *parent) : QLabel(parent) {
    // Transparent: the form's picture shows around the text.
    setAutoFillBackground(false);
}

void TLabel::SetCaption(const QString &caption) {
    setText(caption);
    resize(sizeHint());
}
