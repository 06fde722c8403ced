#pragma once

// Whether the program's tray item (its own, or Qt's where Qt's icons are StatusNotifierItems)
// is in a D-Bus tray: registered with the session's StatusNotifierWatcher, and the watcher has
// a host to show it. A watcher alone shows nothing; an item it never took is not shown.
bool ProgramItemShownByHost();

// An item of the program was just offered to the watcher: the next looks give the watcher a
// moment to take it before the item counts as refused.
void ProgramItemOffered();
