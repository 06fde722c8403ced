#pragma once

#include <QString>

#include <vector>

// One entry of a menu served over com.canonical.dbusmenu, as GetLayout gives it.
struct MenuEntry {
    int id = 0;
    QString label;      // as served, with its mnemonic marks
    QString properties; // in GVariant text
    bool separator = false;
    bool visible = true;
    bool enabled = true;
};

// The entries below the one GetLayout was asked for, in order, a submenu's after its item (only
// its children with recursion depth 1), from gdbus's answer in GVariant text.
std::vector<MenuEntry> MenuEntriesOf(const QString &layout);

// The entries a panel draws (the visible ones), and of them the place of `label` among those
// the keyboard stops at (enabled items); -1 when it is not among them.
std::vector<MenuEntry> ShownEntries(const std::vector<MenuEntry> &entries);
int KeyboardStop(const std::vector<MenuEntry> &entries, const QString &label);
