/* A tray host as the desktops' panels are: it registers itself with the session's
 * StatusNotifierWatcher, takes the first item the watcher lists, and reads and drives the
 * item's menu through libdbusmenu-glib, the library those panels show menus with. Commands
 * come one a line on standard input, answers one a line on standard output:
 *   menu                  -> "menu <label>|<label>|..." (the top level)
 *   open <label>          -> "open <label> <id>:<label>:<toggle-state>|..." (the submenu, after
 *                            the host's about-to-show, as a panel opens it)
 *   click <label>[/<label>] -> "click <label>"  (a top-level item, or one of a submenu)
 *   state <label>         -> "state <label> <toggle-state>"
 *   layouts               -> "layouts <n>" (layout changes heard so far)
 * Each answer begins with its command's word; "gone <what>" answers a command whose item is not there. It prints "host" once registered
 * and "item <service><path>" once it reads an item's menu. End of input ends it: the host
 * leaves the bus. */
#include <gio/gio.h>
#include <libdbusmenu-glib/client.h>
#include <libdbusmenu-glib/menuitem.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#define WATCHER "org.kde.StatusNotifierWatcher"

static GDBusConnection *bus;
static DbusmenuClient *client;
static GMainLoop *loop;
static int layouts;

static void say(const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    vprintf(format, arguments);
    va_end(arguments);
    putchar('\n');
    fflush(stdout);
}

/* Runs the loop until the condition holds or the time is up. */
static gboolean wait_for(gboolean (*condition)(gpointer), gpointer data, int ms) {
    const gint64 end = g_get_monotonic_time() + (gint64)ms * 1000;
    while (!condition(data)) {
        if (g_get_monotonic_time() > end) return FALSE;
        g_main_context_iteration(NULL, FALSE);
        g_usleep(2000);
    }
    return TRUE;
}

static const char *label_of(DbusmenuMenuitem *item) {
    const char *label = dbusmenu_menuitem_property_get(item, DBUSMENU_MENUITEM_PROP_LABEL);
    return label ? label : "";
}

static DbusmenuMenuitem *child_labelled(DbusmenuMenuitem *parent, const char *label) {
    if (!parent) return NULL;
    for (GList *child = dbusmenu_menuitem_get_children(parent); child; child = child->next)
        if (strcmp(label_of(child->data), label) == 0) return child->data;
    return NULL;
}

static gboolean has_children(gpointer item) {
    return dbusmenu_menuitem_get_children(item) != NULL;
}

static gboolean shown;
static void after_about_to_show(DbusmenuMenuitem *item, gpointer data) {
    (void)item;
    (void)data;
    shown = TRUE;
}
static gboolean about_to_show_answered(gpointer data) {
    (void)data;
    return shown;
}

static void print_children(const char *what, DbusmenuMenuitem *menu) {
    GString *line = g_string_new(what);
    g_string_append_c(line, ' ');
    gboolean first = TRUE;
    for (GList *child = dbusmenu_menuitem_get_children(menu); child; child = child->next) {
        DbusmenuMenuitem *item = child->data;
        if (g_strcmp0(dbusmenu_menuitem_property_get(item, DBUSMENU_MENUITEM_PROP_TYPE), "separator") == 0)
            continue;
        g_string_append_printf(line, "%s%d:%s:%d", first ? "" : "|", dbusmenu_menuitem_get_id(item),
                               label_of(item),
                               dbusmenu_menuitem_property_get_int(item, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE));
        first = FALSE;
    }
    say("%s", line->str);
    g_string_free(line, TRUE);
}

static DbusmenuMenuitem *find_path(const char *path) {
    DbusmenuMenuitem *item = dbusmenu_client_get_root(client);
    gchar **parts = g_strsplit(path, "/", -1);
    for (gchar **part = parts; *part && item; ++part) {
        if (part != parts) wait_for(has_children, item, 5000);
        item = child_labelled(item, *part);
    }
    g_strfreev(parts);
    return item;
}

static void command(const char *line) {
    DbusmenuMenuitem *root = dbusmenu_client_get_root(client);
    if (strcmp(line, "menu") == 0) {
        GString *labels = g_string_new("menu ");
        for (GList *child = root ? dbusmenu_menuitem_get_children(root) : NULL; child; child = child->next)
            if (*label_of(child->data)) g_string_append_printf(labels, "%s|", label_of(child->data));
        say("%s", labels->str);
        g_string_free(labels, TRUE);
    } else if (g_str_has_prefix(line, "open ")) {
        DbusmenuMenuitem *item = child_labelled(root, line + 5);
        if (!item) {
            say("gone %s", line + 5);
            return;
        }
        shown = FALSE;
        dbusmenu_menuitem_send_about_to_show(item, after_about_to_show, NULL);
        wait_for(about_to_show_answered, NULL, 5000);
        /* The panel shows the submenu and tells the program so. */
        dbusmenu_menuitem_handle_event(item, DBUSMENU_MENUITEM_EVENT_OPENED, g_variant_new_int32(0), 0);
        wait_for(has_children, item, 5000);
        /* What the program sends in answer to the opening arrives before the host reads on. */
        const gint64 settle = g_get_monotonic_time() + 300000;
        while (g_get_monotonic_time() < settle) {
            g_main_context_iteration(NULL, FALSE);
            g_usleep(2000);
        }
        gchar *what = g_strdup_printf("open %s", line + 5);
        print_children(what, item);
        g_free(what);
    } else if (g_str_has_prefix(line, "click ")) {
        DbusmenuMenuitem *item = find_path(line + 6);
        if (!item) {
            say("gone %s", line + 6);
            return;
        }
        dbusmenu_menuitem_handle_event(item, DBUSMENU_MENUITEM_EVENT_ACTIVATED, g_variant_new_int32(0),
                                       (guint)(g_get_monotonic_time() / 1000));
        say("click %s", line + 6);
    } else if (g_str_has_prefix(line, "state ")) {
        DbusmenuMenuitem *item = find_path(line + 6);
        if (!item) {
            say("gone %s", line + 6);
            return;
        }
        say("state %s %d", line + 6, dbusmenu_menuitem_property_get_int(item, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE));
    } else if (strcmp(line, "layouts") == 0) {
        say("layouts %d", layouts);
    } else {
        say("unknown %s", line);
    }
}

static gboolean on_input(GIOChannel *input, GIOCondition condition, gpointer data) {
    (void)condition;
    (void)data;
    gchar *line = NULL;
    gsize length = 0;
    const GIOStatus status = g_io_channel_read_line(input, &line, &length, NULL, NULL);
    if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
        g_main_loop_quit(loop);
        return FALSE;
    }
    if (line) {
        g_strchomp(line);
        if (*line) command(line);
        g_free(line);
    }
    return TRUE;
}

static void on_layout(DbusmenuClient *c, gpointer data) {
    (void)c;
    (void)data;
    ++layouts;
}

/* The first item the watcher lists, "<service>/<path>" or a bare service. */
static gchar *first_item(void) {
    GVariant *reply = g_dbus_connection_call_sync(
        bus, WATCHER, "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", WATCHER, "RegisteredStatusNotifierItems"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, 2000, NULL, NULL);
    if (!reply) return NULL;
    GVariant *boxed = NULL;
    g_variant_get(reply, "(v)", &boxed);
    gchar *found = NULL;
    if (g_variant_n_children(boxed) > 0) g_variant_get_child(boxed, 0, "s", &found);
    g_variant_unref(boxed);
    g_variant_unref(reply);
    return found;
}

static gchar *menu_path(const gchar *service, const gchar *path) {
    GVariant *reply = g_dbus_connection_call_sync(
        bus, service, path, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Menu"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, NULL, NULL);
    if (!reply) return NULL;
    GVariant *boxed = NULL;
    g_variant_get(reply, "(v)", &boxed);
    gchar *menu = g_variant_dup_string(boxed, NULL);
    g_variant_unref(boxed);
    g_variant_unref(reply);
    return menu;
}

static gboolean root_has_items(gpointer data) {
    (void)data;
    DbusmenuMenuitem *root = dbusmenu_client_get_root(client);
    return root && dbusmenu_menuitem_get_children(root) != NULL;
}

int main(void) {
    bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, NULL);
    if (!bus) return 2;
    gchar *name = g_strdup_printf("org.kde.StatusNotifierHost-%d", (int)getpid());
    GVariant *owned = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", name, 4u), NULL, G_DBUS_CALL_FLAGS_NONE, 5000, NULL, NULL);
    GVariant *registered = g_dbus_connection_call_sync(
        bus, WATCHER, "/StatusNotifierWatcher", WATCHER, "RegisterStatusNotifierHost", g_variant_new("(s)", name),
        NULL, G_DBUS_CALL_FLAGS_NONE, 5000, NULL, NULL);
    if (!owned || !registered) return say("no watcher took the host"), 3;
    say("host");

    gchar *item = NULL;
    for (int tries = 0; !item && tries < 1500; ++tries) {
        item = first_item();
        if (!item) g_usleep(20000);
    }
    if (!item) return say("no item"), 4;
    gchar *slash = strchr(item, '/');
    gchar *service = slash ? g_strndup(item, (gsize)(slash - item)) : g_strdup(item);
    gchar *menu = menu_path(service, slash ? slash : "/StatusNotifierItem");
    if (!menu) return say("no menu"), 5;
    client = dbusmenu_client_new(service, menu);
    g_signal_connect(client, DBUSMENU_CLIENT_SIGNAL_LAYOUT_UPDATED, G_CALLBACK(on_layout), NULL);
    if (!wait_for(root_has_items, NULL, 20000)) return say("empty menu"), 6;
    say("item %s%s", service, slash ? slash : "/StatusNotifierItem");

    loop = g_main_loop_new(NULL, FALSE);
    GIOChannel *input = g_io_channel_unix_new(0);
    g_io_add_watch(input, G_IO_IN | G_IO_HUP | G_IO_ERR, on_input, NULL);
    g_main_loop_run(loop);
    return 0;
}
