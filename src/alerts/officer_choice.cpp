// "我的企业" in the tray menu: whose enterprises the alert level, the tray icon and the alert
// view follow. The names are the register's own (管理人员), read when the submenu opens; the
// choice is kept in ruvo.conf as "[officer] name=", where a name written by hand works the same.
#include "app/Unit1.h"
#include "app/settings.h"
#include "db/bulk_statement.h"
#include "forms/events.h"
#include "register/officer_name.h"
#include "register/statements.h"

#include <QAction>
#include <QActionGroup>
#include <QCollator>
#include <QMenu>

namespace {

const QString kOfficerKey = QStringLiteral("officer/name");
constexpr int kMostNames = 50;

QString ChosenOfficer() {
    const auto settings = OpenSettings();
    return settings ? OfficerShownName(settings->value(kOfficerKey).toString()) : QString();
}

// The distinct names the register carries, in the order an officer reads a list of names.
QStringList OfficerNames() {
    TBulkStatement names(*DefaultDatabase(), QString::fromLatin1(kOfficerNames), TStatementKind::Read);
    QStringList found;
    while (names.Next()) {
        const Variant name = names.Value(0, TFieldType::ftString);
        if (const auto *text = std::get_if<QString>(&name)) found << *text;
    }
    QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    std::sort(found.begin(), found.end(), collator);
    return found.mid(0, kMostNames);
}

} // namespace

void TForm1::AddOfficerMenu() {
    if (OfficerItem) return;
    OfficerName = ChosenOfficer();
    OfficerItem = new TMenuItem(this);
    OfficerItem->SetCaption(QStringLiteral("我的企业"));
    auto *submenu = new QMenu(PopupMenu1->Menu());
    OfficerItem->Action()->setMenu(submenu);
    // Above "登录时启动".
    QMenu *menu = PopupMenu1->Menu();
    QAction *below = LoginStartItem ? LoginStartItem->Action() : N1->Action();
    menu->insertAction(below, OfficerItem->Action());
    connect(submenu, &QMenu::aboutToShow, this, [this] { ShowOfficers(); });
}

// The register is read each time the submenu opens: names come and go with its rows. A name
// chosen that no row carries stays listed, checked. The items are made anew only when the names
// changed: a tray that holds the submenu open goes on choosing the items it was shown.
void TForm1::ShowOfficers() {
    QMenu *submenu = OfficerItem->Action()->menu();
    QStringList names;
    try {
        names = OfficerNames();
    } catch (const EDatabaseError &) {
        // A register out of reach lists no names; the choice made stays as it is.
    }
    if (!OfficerName.isEmpty() && !names.contains(OfficerName)) names.prepend(OfficerName);
    names.prepend(QString()); // 全部企业

    QStringList shown;
    for (const QAction *item : submenu->actions())
        if (item->isCheckable()) shown << item->data().toString();
    if (shown != names) {
        submenu->clear();
        // One group for the submenu's life: the items that go leave it as they are deleted.
        auto *group = submenu->findChild<QActionGroup *>();
        if (!group) group = new QActionGroup(submenu);
        for (const QString &name : names) {
            if (!name.isEmpty() && submenu->actions().size() == 1) submenu->addSeparator();
            QAction *item = submenu->addAction(name.isEmpty() ? QStringLiteral("全部企业") : name);
            item->setData(name);
            item->setCheckable(true);
            group->addAction(item);
            connect(item, &QAction::triggered, this, [this, name] { RunGuarded([&] { ChooseOfficer(name); }); });
        }
    }
    for (QAction *item : submenu->actions())
        if (item->isCheckable()) item->setChecked(item->data().toString() == OfficerName);
}

void TForm1::ChooseOfficer(const QString &name) {
    if (const auto settings = OpenSettings()) {
        if (name.isEmpty())
            settings->remove(kOfficerKey);
        else
            settings->setValue(kOfficerKey, name);
    }
    OfficerName = name;
    RefreshAlertLevel();
    if (BrowseMode == 1 && Query1->Active()) ReloadListing(TListing::Ordered);
}
