#pragma once

// Whether Qt's tray icons in this program are StatusNotifierItems. Qt decides once, at its
// first look, by whether a D-Bus tray runs then; otherwise its icons are X ones (XEmbed),
// which a D-Bus tray that comes later never sees.
bool QtTrayIconsAreDBusItems();
