#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class TDBGrid;

// Where one grid column goes and how wide it is; width 0 keeps the width it starts with.
struct ColumnPlacement {
    QString fieldName;
    int width = 0;
    friend bool operator==(const ColumnPlacement &, const ColumnPlacement &) = default;
};

// The grid's columns in their order, as written to the settings: "Qysh:130", or "Qysh".
QStringList ColumnLayoutOf(const TDBGrid *grid);
// The placements a saved layout gives, or none when it does not fit the grid's columns
// (each column exactly once, widths of a sane size).
std::optional<std::vector<ColumnPlacement>> ReadColumnLayout(const QStringList &saved, const TDBGrid *grid);
void ApplyColumnLayout(TDBGrid *grid, const std::vector<ColumnPlacement> &placements);
