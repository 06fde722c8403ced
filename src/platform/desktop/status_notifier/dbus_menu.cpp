#include "desktop/status_notifier/dbus_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QEvent>
#include <QMenu>
#include <QTimer>

#include <cstdio>

namespace dbus_menu {

// (ia{sv}av): an item, its properties and its children, each child a variant of the same.
struct LayoutItem {
    int id = 0;
    QVariantMap properties;
    QList<LayoutItem> children;
};
// (ia{sv}): an item's properties.
struct ItemProperties {
    int id = 0;
    QVariantMap properties;
};
using ItemPropertiesList = QList<ItemProperties>;
// (ias): the names of an item's properties that went.
struct ItemKeys {
    int id = 0;
    QStringList keys;
};
using ItemKeysList = QList<ItemKeys>;

} // namespace dbus_menu

Q_DECLARE_METATYPE(dbus_menu::LayoutItem)
Q_DECLARE_METATYPE(dbus_menu::ItemProperties)
Q_DECLARE_METATYPE(dbus_menu::ItemKeys)

namespace dbus_menu {

QDBusArgument &operator<<(QDBusArgument &argument, const LayoutItem &item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.beginArray(qMetaTypeId<QDBusVariant>());
    for (const LayoutItem &child : item.children)
        argument << QDBusVariant(QVariant::fromValue(child));
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, LayoutItem &item) {
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.beginArray();
    item.children.clear();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        item.children << qdbus_cast<LayoutItem>(child.variant());
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const ItemProperties &item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, ItemProperties &item) {
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const ItemKeys &item) {
    argument.beginStructure();
    argument << item.id << item.keys;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, ItemKeys &item) {
    argument.beginStructure();
    argument >> item.id >> item.keys;
    argument.endStructure();
    return argument;
}

namespace {

void RegisterTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<LayoutItem>();
        qDBusRegisterMetaType<ItemProperties>();
        qDBusRegisterMetaType<ItemPropertiesList>();
        qDBusRegisterMetaType<ItemKeys>();
        qDBusRegisterMetaType<ItemKeysList>();
        return true;
    }();
    (void)registered;
}

// A menu label as the protocol writes it: '_' before the mnemonic, "__" for an underscore.
QString Label(QString text) {
    text.replace(QLatin1Char('_'), QStringLiteral("__"));
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.replace(QLatin1Char('&'), QLatin1Char('_'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

QVariantMap PropertiesOf(QAction *action) {
    QVariantMap properties;
    if (!action) { // the menu itself
        properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
        return properties;
    }
    if (!action->isVisible()) properties.insert(QStringLiteral("visible"), false);
    if (action->isSeparator()) {
        properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
        return properties;
    }
    properties.insert(QStringLiteral("label"), Label(action->text()));
    if (!action->isEnabled()) properties.insert(QStringLiteral("enabled"), false);
    if (action->isCheckable()) {
        const bool radio = action->actionGroup() && action->actionGroup()->isExclusive();
        properties.insert(QStringLiteral("toggle-type"), radio ? QStringLiteral("radio") : QStringLiteral("checkmark"));
        properties.insert(QStringLiteral("toggle-state"), action->isChecked() ? 1 : 0);
    }
    if (action->menu()) properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    return properties;
}

QVariantMap Only(QVariantMap properties, const QStringList &names) {
    if (names.isEmpty()) return properties;
    for (auto it = properties.begin(); it != properties.end();)
        it = names.contains(it.key()) ? std::next(it) : properties.erase(it);
    return properties;
}

} // namespace

class Adaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ Version)
    Q_PROPERTY(QString TextDirection READ TextDirection)
    Q_PROPERTY(QString Status READ Status)
    Q_PROPERTY(QStringList IconThemePath READ IconThemePath)

  public:
    explicit Adaptor(DBusMenu *menu) : QDBusAbstractAdaptor(menu), menu_(menu) {}

    uint Version() const { return 3; }
    QString TextDirection() const { return QStringLiteral("ltr"); }
    QString Status() const { return QStringLiteral("normal"); }
    QStringList IconThemePath() const { return {}; }

    void TellChanged() { emit LayoutUpdated(menu_->Revision(), 0); }

  public slots:
    uint GetLayout(int parentId, int recursionDepth, const QStringList &propertyNames,
                   dbus_menu::LayoutItem &layout) {
        layout = Layout(parentId, recursionDepth, propertyNames);
        return menu_->Revision();
    }

    dbus_menu::ItemPropertiesList GetGroupProperties(const QList<int> &ids, const QStringList &propertyNames) {
        dbus_menu::ItemPropertiesList found;
        for (int id : ids) {
            QAction *action = menu_->ActionOf(id);
            if (id == 0 || action) found.push_back({id, Only(PropertiesOf(action), propertyNames)});
        }
        return found;
    }

    QDBusVariant GetProperty(int id, const QString &name) {
        return QDBusVariant(PropertiesOf(menu_->ActionOf(id)).value(name));
    }

    void Event(int id, const QString &eventId, const QDBusVariant &, uint) {
        if (eventId == QLatin1String("clicked")) {
            // After the answer: the action may end the program.
            if (QAction *action = menu_->ActionOf(id))
                QMetaObject::invokeMethod(action, [action] { action->trigger(); }, Qt::QueuedConnection);
        } else if (eventId == QLatin1String("opened")) {
            AboutToShow(id);
        }
    }

    bool AboutToShow(int id) {
        QMenu *menu = id == 0 ? menu_->Menu() : nullptr;
        if (QAction *action = menu_->ActionOf(id)) menu = action->menu();
        if (!menu) return false;
        const uint before = menu_->Revision();
        emit menu->aboutToShow(); // lets the program bring its check marks up to date
        return menu_->Revision() != before;
    }

  signals:
    void LayoutUpdated(uint revision, int parent);
    void ItemsPropertiesUpdated(const dbus_menu::ItemPropertiesList &updatedProps,
                                const dbus_menu::ItemKeysList &removedProps);
    void ItemActivationRequested(int id, uint timestamp);

  private:
    dbus_menu::LayoutItem Layout(int id, int depth, const QStringList &names) {
        QAction *action = menu_->ActionOf(id);
        dbus_menu::LayoutItem item{id, Only(PropertiesOf(action), names), {}};
        QMenu *menu = id == 0 ? menu_->Menu() : (action ? action->menu() : nullptr);
        if (!menu || depth == 0) return item;
        menu_->Follow(menu);
        for (QAction *child : menu->actions())
            item.children << Layout(menu_->IdOf(child), depth < 0 ? -1 : depth - 1, names);
        return item;
    }

    DBusMenu *menu_;
};

} // namespace dbus_menu

DBusMenu::DBusMenu(QMenu *menu, QDBusConnection bus, const QString &path, QObject *parent)
    : QObject(parent), menu_(menu), path_(path), connectionName_(bus.name()) {
    dbus_menu::RegisterTypes();
    new dbus_menu::Adaptor(this);
    if (menu) Follow(menu);
    if (!bus.registerObject(path, this, QDBusConnection::ExportAdaptors))
        std::fprintf(stderr, "ruvo: cannot serve the tray menu on D-Bus: %s\n",
                     qPrintable(bus.lastError().message()));
}

DBusMenu::~DBusMenu() {
    QDBusConnection(connectionName_).unregisterObject(path_);
}

int DBusMenu::IdOf(QAction *action) {
    auto found = ids_.find(action);
    if (found == ids_.end()) {
        found = ids_.insert(action, nextId_++);
        connect(action, &QObject::destroyed, this, [this, action] { ids_.remove(action); });
    }
    return *found;
}

QAction *DBusMenu::ActionOf(int id) const {
    if (id == 0) return nullptr;
    for (auto it = ids_.cbegin(); it != ids_.cend(); ++it)
        if (it.value() == id) return it.key();
    return nullptr;
}

void DBusMenu::Follow(QMenu *menu) {
    menu->removeEventFilter(this);
    menu->installEventFilter(this);
}

bool DBusMenu::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::ActionAdded:
    case QEvent::ActionRemoved:
    case QEvent::ActionChanged:
        Changed();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// Changes come in bursts (a check mark and its action's text): the tray hears of them once.
void DBusMenu::Changed() {
    ++revision_;
    if (changePending_) return;
    changePending_ = true;
    QTimer::singleShot(0, this, [this] {
        changePending_ = false;
        if (auto *adaptor = findChild<dbus_menu::Adaptor *>()) adaptor->TellChanged();
    });
}

#include "dbus_menu.moc"
