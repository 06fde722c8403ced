#pragma once

#include "forms/graphics.h"

class QColor;
class QImage;
class TDBGrid;

// A left click in the middle of a data cell of the grid, to whatever lies there: the cell,
// or the in-place editor over it. The cell must be on screen.
void ClickGridCell(TDBGrid *grid, int column, int row);

// Whether some pixel of the rectangle is close to `ink`: text is blended at its edges.
bool HasInk(const QImage &image, const TRect &rect, const QColor &ink);
