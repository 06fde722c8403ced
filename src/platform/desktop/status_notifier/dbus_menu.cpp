/*
 * Serves a QMenu and its submenus over com.canonical.dbusmenu. DBusMenu maps actions to bus
 * identifiers and watches the menus, while the Adaptor answers the host's calls and emits the
 * protocol's signals. Identifiers are handed out the first time a layout request reaches an
 * action, counting up from 1, with 0 for the menu itself. Items coming or going bump the revision;
 * those changes and changed actions are gathered and told to the host once, from a zero-delay
 * timer. Properties are never stored: each call rebuilds them from the live actions.
 */
#include "desktop/status_notifier/dbus_menu.h"

#include "desktop/status_notifier/dbus_menu_types.h"

#include <QAction>
#include <QActionEvent>
#include <QActionGroup>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusVariant>
#include <QEvent>
#include <QMenu>
#include <QTimer>

#include <cstdio>

namespace dbus_menu {

namespace {

// Properties an item has only when they differ from the protocol's default.
const QStringList kDefaultable = {QStringLiteral("visible"), QStringLiteral("enabled"),
                                  QStringLiteral("toggle-type"), QStringLiteral("toggle-state"),
                                  QStringLiteral("children-display"), QStringLiteral("type"),
                                  QStringLiteral("label")};

// A menu label as the protocol writes it: '_' before the mnemonic, "__" for an underscore.
QString Label(QString text) {
    // Order matters: underscores are doubled before any '&' becomes '_', and "&&" is parked as
    // \x01 so it ends as a literal '&'. Example: "A_B && &Quit" becomes "A__B && &Quit", then
    // "A__B \x01 &Quit", then "A__B \x01 _Quit", then "A__B & _Quit".
    text.replace(QLatin1Char('_'), QStringLiteral("__"));
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.replace(QLatin1Char('&'), QLatin1Char('_'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// Leaves out every property at its default; a null action stands for the root, which only
// announces its children. A separator stops after visibility and type, so it never carries a
// label.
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

// An empty name list keeps every property; erase returns the next iterator, so the loop advances
// on both branches.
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

    uint Version() const { return 4; }
    QString TextDirection() const { return QStringLiteral("ltr"); }
    QString Status() const { return QStringLiteral("normal"); }
    QStringList IconThemePath() const { return {}; }

    void TellLayout(int parent) { emit LayoutUpdated(menu_->Revision(), parent); }
    // Each action goes out with all its current properties, and every defaultable property it now
    // lacks is listed as removed, which takes back a value sent earlier. Example: an action once
    // sent with "enabled": false lacks "enabled" after being enabled again, so it lands in its
    // removed list.
    void TellProperties(const QList<QAction *> &actions) {
        ItemPropertiesList updated;
        ItemKeysList removed;
        for (QAction *action : actions) {
            const int id = menu_->IdOf(action);
            const QVariantMap properties = PropertiesOf(action);
            updated.push_back({id, properties});
            QStringList gone;
            for (const QString &name : kDefaultable)
                if (!properties.contains(name)) gone << name;
            removed.push_back({id, gone});
        }
        if (!updated.isEmpty()) emit ItemsPropertiesUpdated(updated, removed);
    }

  public slots:
    // The layout is the reply's second value and the revision its first; a negative recursionDepth
    // means the whole subtree, 0 the item alone.
    uint GetLayout(int parentId, int recursionDepth, const QStringList &propertyNames,
                   dbus_menu::LayoutItem &layout) {
        layout = Layout(parentId, recursionDepth, propertyNames);
        return menu_->Revision();
    }

    dbus_menu::ItemPropertiesList GetGroupProperties(const QList<int> &ids, const QStringList &propertyNames) {
        dbus_menu::ItemPropertiesList found;
        for (int id : ids)
            if (menu_->Knows(id)) found.push_back({id, Only(PropertiesOf(menu_->ActionOf(id)), propertyNames)});
        return found;
    }

    QDBusVariant GetProperty(int id, const QString &name) {
        return QDBusVariant(PropertiesOf(menu_->ActionOf(id)).value(name));
    }

    void Event(int id, const QString &eventId, const QDBusVariant &, uint) { Handle(id, eventId); }

    QList<int> EventGroup(const dbus_menu::MenuEventList &events) {
        QList<int> unknown;
        for (const dbus_menu::MenuEvent &event : events)
            if (!Handle(event.id, event.eventId)) unknown << event.id;
        return unknown;
    }

    // True when the menu's aboutToShow handlers added or removed items, so the host fetches the
    // layout again.
    bool AboutToShow(int id) { return menu_->Opening(id); }

    QList<int> AboutToShowGroup(const QList<int> &ids, QList<int> &idErrors) {
        QList<int> needUpdate;
        for (int id : ids) {
            if (!menu_->Knows(id))
                idErrors << id;
            else if (menu_->Opening(id))
                needUpdate << id;
        }
        return needUpdate;
    }

  signals:
    void LayoutUpdated(uint revision, int parent);
    void ItemsPropertiesUpdated(const dbus_menu::ItemPropertiesList &updatedProps,
                                const dbus_menu::ItemKeysList &removedProps);
    void ItemActivationRequested(int id, uint timestamp);

  private:
    // False for an item that is not there.
    bool Handle(int id, const QString &eventId) {
        // Events other than clicked, opened and closed count as handled and do nothing.
        if (!menu_->Knows(id)) return false;
        if (eventId == QLatin1String("clicked")) {
            // After the answer: the action may end the program.
            if (QAction *action = menu_->ActionOf(id))
                QMetaObject::invokeMethod(
                    action, [action] { action->trigger(); }, Qt::QueuedConnection);
        } else if (eventId == QLatin1String("opened")) {
            menu_->Opening(id);
        } else if (eventId == QLatin1String("closed")) {
            menu_->Closed(id);
        }
        return true;
    }

    // Following the menu here makes a submenu reached only through layout requests report its
    // later changes. Example: depth 1 from the root returns the root and its direct items, each
    // listed without children.
    dbus_menu::LayoutItem Layout(int id, int depth, const QStringList &names) {
        dbus_menu::LayoutItem item{id, Only(PropertiesOf(menu_->ActionOf(id)), names), {}};
        QMenu *menu = menu_->MenuOf(id);
        if (!menu || depth == 0) return item;
        menu_->Follow(menu, id);
        for (QAction *child : menu->actions())
            item.children << Layout(menu_->IdOf(child), depth < 0 ? -1 : depth - 1, names);
        return item;
    }

    DBusMenu *menu_;
};

} // namespace dbus_menu

// Types are registered before the object is exported, since the adaptor's signatures use them. A
// failed registration is only logged: the object lives on, unreachable by the host.
DBusMenu::DBusMenu(QMenu *menu, QDBusConnection bus, const QString &path, QObject *parent)
    : QObject(parent), menu_(menu), path_(path), connectionName_(bus.name()) {
    dbus_menu::RegisterTypes();
    adaptor_ = new dbus_menu::Adaptor(this);
    if (menu) Follow(menu, 0);
    if (!bus.registerObject(path, this, QDBusConnection::ExportAdaptors))
        std::fprintf(stderr, "ruvo: cannot serve the tray menu on D-Bus: %s\n",
                     qPrintable(bus.lastError().message()));
}

DBusMenu::~DBusMenu() {
    QDBusConnection(connectionName_).unregisterObject(path_);
}

// The counter only grows, so a destroyed action's identifier is never given to another. The
// destroyed handler drops both directions of the map, after which Knows and ActionOf fail for that
// id. A submenu is followed under the id of the action opening it.
int DBusMenu::IdOf(QAction *action) {
    if (!action) return 0;
    auto found = ids_.find(action);
    if (found == ids_.end()) {
        const int id = nextId_++;
        found = ids_.insert(action, id);
        actions_.insert(id, action);
        connect(action, &QObject::destroyed, this, [this, action, id] {
            ids_.remove(action);
            actions_.remove(id);
        });
        if (action->menu()) Follow(action->menu(), id);
    }
    return *found;
}

QAction *DBusMenu::ActionOf(int id) const {
    return actions_.value(id, nullptr);
}

QMenu *DBusMenu::MenuOf(int id) const {
    if (id == 0) return menu_;
    QAction *action = ActionOf(id);
    return action ? action->menu() : nullptr;
}

// A menu is followed once, under the first id it is met with; its entry goes when the menu is
// destroyed.
void DBusMenu::Follow(QMenu *menu, int id) {
    if (followed_.contains(menu)) return;
    followed_.insert(menu, id);
    menu->installEventFilter(this);
    connect(menu, &QObject::destroyed, this, [this, menu] { followed_.remove(menu); });
}

// Emits the menu's own aboutToShow so its handlers run as if it opened on screen; items they add
// or remove pass through eventFilter, which bumps revision_, so comparing revisions tells whether
// the layout changed.
bool DBusMenu::Opening(int id) {
    QMenu *menu = MenuOf(id);
    if (!menu) return false;
    const uint before = revision_;
    emit menu->aboutToShow(); // lets the program bring its items and check marks up to date
    return revision_ != before;
}

void DBusMenu::Closed(int id) {
    if (QMenu *menu = MenuOf(id)) emit menu->aboutToHide();
}

// The filter only observes, passing every event on. A menu whose items come or go is recorded
// under the id of the item opening it. An action change is queued once per burst, and only for
// actions that already have an id.
bool DBusMenu::eventFilter(QObject *watched, QEvent *event) {
    const auto type = event->type();
    if (type == QEvent::ActionAdded || type == QEvent::ActionRemoved) {
        ++revision_;
        relaidOut_.insert(followed_.value(static_cast<QMenu *>(watched), 0));
        Tell();
    } else if (type == QEvent::ActionChanged) {
        QAction *action = static_cast<QActionEvent *>(event)->action();
        if (ids_.contains(action) && !changed_.contains(action)) {
            changed_ << action;
            Tell();
        }
    }
    return QObject::eventFilter(watched, event);
}

// Coalesces all that arrives before the event loop next runs into one tell. Items added under ids
// 3 and 7 in one burst give LayoutUpdated(revision, 0), while a single changed menu sends its own
// id. Actions destroyed or forgotten meanwhile are dropped by the QPointer and ids_ checks.
void DBusMenu::Tell() {
    if (tellPending_) return;
    tellPending_ = true;
    QTimer::singleShot(0, this, [this] {
        tellPending_ = false;
        if (!relaidOut_.isEmpty()) adaptor_->TellLayout(relaidOut_.size() == 1 ? *relaidOut_.cbegin() : 0);
        relaidOut_.clear();
        QList<QAction *> changed;
        for (const QPointer<QAction> &action : std::as_const(changed_))
            if (action && ids_.contains(action)) changed << action;
        changed_.clear();
        adaptor_->TellProperties(changed);
    });
}

#include "dbus_menu.moc"
