#pragma once

class TDBGrid;

// The widths the grid's columns start with when no layout is remembered: every column on
// screen at once, so the purchase date and the day count need no scrolling. A person's name
// needs no more room than its four-character title, a date its ten characters, a tax number
// its twenty; the enterprise's name takes what is left of the grid's width.
void SetFirstStartColumnWidths(TDBGrid *grid);
