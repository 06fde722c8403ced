/*
 * Reads the GVariant text of a GetLayout answer with regular expressions into MenuEntry records,
 * one per child found in order. ShownEntries keeps the visible ones, and KeyboardStop counts among
 * those only enabled non-separators.
 */
#include "menu_layout.h"

#include <QRegularExpression>

std::vector<MenuEntry> MenuEntriesOf(const QString &layout) {
    // Children are variants, "<(id, {...}, [...])>"; the entry asked for is not.
    static const QRegularExpression child(QStringLiteral("<\\((\\d+), \\{([^}]*)\\}"));
    static const QRegularExpression label(QStringLiteral("'label': <'([^']*)'>"));
    std::vector<MenuEntry> entries;
    for (auto it = child.globalMatch(layout); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        MenuEntry entry;
        entry.id = m.captured(1).toInt();
        entry.properties = m.captured(2);
        // An entry without a label gets an empty one, as a failed match captures nothing.
        entry.label = label.match(entry.properties).captured(1);
        // The flags test for exact property text; visible and enabled stay true unless served
        // false.
        entry.separator = entry.properties.contains(QStringLiteral("'type': <'separator'>"));
        entry.visible = !entry.properties.contains(QStringLiteral("'visible': <false>"));
        entry.enabled = !entry.properties.contains(QStringLiteral("'enabled': <false>"));
        entries.push_back(entry);
    }
    return entries;
}

std::vector<MenuEntry> ShownEntries(const std::vector<MenuEntry> &entries) {
    std::vector<MenuEntry> shown;
    for (const MenuEntry &entry : entries)
        if (entry.visible) shown.push_back(entry);
    return shown;
}

int KeyboardStop(const std::vector<MenuEntry> &entries, const QString &label) {
    // For shown entries A, separator, B disabled, C, label C gives 1; hidden, disabled or absent
    // labels give -1.
    int stop = 0;
    for (const MenuEntry &entry : ShownEntries(entries)) {
        if (entry.separator || !entry.enabled) continue;
        if (entry.label == label) return stop;
        ++stop;
    }
    return -1;
}
