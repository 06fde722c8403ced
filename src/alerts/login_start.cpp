// "登录时启动" in the tray menu: an autostart entry that starts this program into the tray.
#include "app/Unit1.h"
#include "desktop/autostart.h"
#include "forms/dialogs.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

namespace {
QString ThisProgram() {
    return QCoreApplication::applicationFilePath();
}
} // namespace

void TForm1::AddLoginStartItem() {
    if (LoginStartItem) return;
    LoginStartItem = new TMenuItem(this);
    LoginStartItem->SetCaption(QStringLiteral("登录时启动"));
    LoginStartItem->Action()->setCheckable(true);
    LoginStartItem->OnClick = [this](TObject *) { LoginStartClick(); };
    // Above "退出", which stays the last item.
    QMenu *menu = PopupMenu1->Menu();
    menu->insertAction(N1->Action(), LoginStartItem->Action());
    menu->insertSeparator(N1->Action());
    // The entry may be changed behind the program's back: the mark shows what is there.
    connect(menu, &QMenu::aboutToShow, this, [this] { ShowLoginStart(); });
    ShowLoginStart();
}

void TForm1::ShowLoginStart() {
    LoginStartItem->Action()->setChecked(AutostartEnabled(ThisProgram()));
}

void TForm1::LoginStartClick() {
    const bool wanted = LoginStartItem->Action()->isChecked();
    const QString failure = SetAutostart(wanted, ThisProgram());
    ShowLoginStart();
    if (!failure.isEmpty())
        ShowMessage(QStringLiteral("无法%1登录启动项 %2：%3")
                        .arg(wanted ? QStringLiteral("写入") : QStringLiteral("删除"), AutostartEntryPath(),
                             failure));
}
