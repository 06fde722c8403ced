#pragma once

#include <QDBusArgument>
#include <QDBusVariant>
#include <QList>
#include <QMetaType>
#include <QStringList>
#include <QVariantMap>

// The structures com.canonical.dbusmenu carries, with their D-Bus marshalling.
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
// (ias): the names of an item's properties that went back to their defaults.
struct ItemKeys {
    int id = 0;
    QStringList keys;
};
using ItemKeysList = QList<ItemKeys>;
// (isvu): one event of a group, as a host sends several at once.
struct MenuEvent {
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};
using MenuEventList = QList<MenuEvent>;

QDBusArgument &operator<<(QDBusArgument &argument, const LayoutItem &item);
const QDBusArgument &operator>>(const QDBusArgument &argument, LayoutItem &item);
QDBusArgument &operator<<(QDBusArgument &argument, const ItemProperties &item);
const QDBusArgument &operator>>(const QDBusArgument &argument, ItemProperties &item);
QDBusArgument &operator<<(QDBusArgument &argument, const ItemKeys &item);
const QDBusArgument &operator>>(const QDBusArgument &argument, ItemKeys &item);
QDBusArgument &operator<<(QDBusArgument &argument, const MenuEvent &event);
const QDBusArgument &operator>>(const QDBusArgument &argument, MenuEvent &event);

// Before any of these crosses the bus, and before an adaptor carrying them is exported.
void RegisterTypes();

} // namespace dbus_menu

Q_DECLARE_METATYPE(dbus_menu::LayoutItem)
Q_DECLARE_METATYPE(dbus_menu::ItemProperties)
Q_DECLARE_METATYPE(dbus_menu::ItemKeys)
Q_DECLARE_METATYPE(dbus_menu::MenuEvent)
