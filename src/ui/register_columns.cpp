/*
 * Tells whether the grid's selected column shows a given field, ignoring case.
 */
#include "ui/register_columns.h"

#include "forms/dbgrid.h"

bool SelectedColumnShows(const TDBGrid *grid, const QString &fieldName) {
    const TColumn *column = grid->SelectedColumn();
    return column && column->FieldName.compare(fieldName, Qt::CaseInsensitive) == 0;
}
