/*
 * Writes and reads the dbusmenu structures for QtDBus: each struct is one D-Bus structure of its
 * fields in declaration order. A layout item's children are nested as variants holding layout
 * items, so both directions recurse through the registered type. RegisterTypes makes the types
 * known once per process.
 */
#include "desktop/status_notifier/dbus_menu_types.h"

#include <QDBusMetaType>

namespace dbus_menu {

QDBusArgument &operator<<(QDBusArgument &argument, const LayoutItem &item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    // The element type is given as QDBusVariant so an item with no children still yields an array
    // typed av; each child is marshalled by this same operator when its variant is written.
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
    // Cleared first, so an item read into twice does not keep its old children.
    item.children.clear();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        // Casting the variant back to a LayoutItem reads that child's whole subtree.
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

QDBusArgument &operator<<(QDBusArgument &argument, const MenuEvent &event) {
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, MenuEvent &event) {
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

void RegisterTypes() {
    // A function-local static runs its initializer once, even across threads, so the calls made by
    // each new DBusMenu after the first do nothing.
    static const bool registered = [] {
        qDBusRegisterMetaType<LayoutItem>();
        qDBusRegisterMetaType<ItemProperties>();
        qDBusRegisterMetaType<ItemPropertiesList>();
        qDBusRegisterMetaType<ItemKeys>();
        qDBusRegisterMetaType<ItemKeysList>();
        qDBusRegisterMetaType<MenuEvent>();
        qDBusRegisterMetaType<MenuEventList>();
        // The signals' and slots' signatures name the lists by these names.
        qRegisterMetaType<ItemPropertiesList>("dbus_menu::ItemPropertiesList");
        qRegisterMetaType<ItemKeysList>("dbus_menu::ItemKeysList");
        qRegisterMetaType<MenuEventList>("dbus_menu::MenuEventList");
        return true;
    }();
    (void)registered;
}

} // namespace dbus_menu
