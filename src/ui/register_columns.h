#pragma once

#include <QString>

class TDBGrid;

// Which register column the grid's current column shows. The checks follow the columns
// themselves, so a column the operator dragged elsewhere keeps its check.
bool SelectedColumnShows(const TDBGrid *grid, const QString &fieldName);
