// The grid while the server register is away: the rows it last read stay on screen, so that
// it never looks like an empty register, but nothing typed into it could be saved, so it
// takes no new edit; a line above the grid says since when.
#include "app/Unit1.h"

#include <QLabel>
#include <QTime>

void TForm1::ShowRegisterAway() {
    Register.WentAway();
    ShowAwayLine();
    // An edit already under way stays the officer's; none is started.
    DataSource1->AutoEdit = false;
}

void TForm1::ShowAwayLine() {
    if (AwayLine && AwayLine->isVisible()) return; // away since the first time it was found
    if (!AwayLine) {
        AwayLine = new QLabel(DBGrid1->parentWidget());
        AwayLine->setObjectName(QStringLiteral("AwayLine"));
        AwayLine->setStyleSheet(QStringLiteral("background: #fff3b0; color: #7a2e00; padding: 1px 4px;"));
    }
    AwayLine->setText(
        QStringLiteral("连接不上登记簿服务器（自 %1 起），表格显示的是此前读到的内容，暂不能修改。")
            .arg(QTime::currentTime().toString(QStringLiteral("HH:mm"))));
    AwayLine->adjustSize();
    AwayLine->move(DBGrid1->x(), qMax(0, DBGrid1->y() - AwayLine->height()));
    AwayLine->raise();
    AwayLine->show();
}

void TForm1::ShowRegisterBack() {
    DataSource1->AutoEdit = true;
    if (AwayLine) AwayLine->hide();
}
