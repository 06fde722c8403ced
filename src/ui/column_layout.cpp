// The grid's column order and widths, kept across starts in the settings file.
#include "ui/column_layout.h"

#include "app/Unit1.h"
#include "app/settings.h"
#include "ui/first_column_widths.h"

namespace {
const QString kColumnsKey = QStringLiteral("grid/columns");
// Upper bound for a saved width; any larger width makes the whole saved layout unusable.
constexpr int kWidestColumn = 4000;

// Index of the first grid column whose field name matches ignoring case, or -1 when none does.
int ColumnShowing(const TDBGrid *grid, const QString &fieldName) {
    for (int i = 0; i < grid->Columns->Count(); ++i)
        if (grid->Columns->Items(i)->FieldName.compare(fieldName, Qt::CaseInsensitive) == 0) return i;
    return -1;
}
} // namespace

// A column with a width of its own is written as "name:width", such as "qysh:130"; otherwise only
// its name, so its width comes from the first-start widths.
QStringList ColumnLayoutOf(const TDBGrid *grid) {
    QStringList layout;
    for (int i = 0; i < grid->Columns->Count(); ++i) {
        const TColumn *column = grid->Columns->Items(i);
        layout << (column->HasOwnWidth() ? QStringLiteral("%1:%2").arg(column->FieldName).arg(column->Width())
                                         : column->FieldName);
    }
    return layout;
}

std::optional<std::vector<ColumnPlacement>> ReadColumnLayout(const QStringList &saved, const TDBGrid *grid) {
    // A saved layout with a different column count is dropped whole, never applied in part.
    if (saved.size() != grid->Columns->Count()) return std::nullopt;
    std::vector<ColumnPlacement> placements;
    std::vector<bool> placed(size_t(grid->Columns->Count()), false);
    for (const QString &entry : saved) {
        // "qysh:130" splits into "qysh" and "130"; an entry with two or more colons is rejected.
        const QStringList parts = entry.trimmed().split(QLatin1Char(':'));
        if (parts.size() > 2) return std::nullopt;
        const int column = ColumnShowing(grid, parts[0]);
        // With the counts equal, refusing unknown names and repeats means every column appears
        // exactly once.
        if (column < 0 || placed[size_t(column)]) return std::nullopt;
        placed[size_t(column)] = true;
        int width = 0;
        if (parts.size() == 2) {
            bool number = false;
            width = parts[1].toInt(&number);
            // A non-number, zero, negative or over 4000 width rejects the whole layout.
            if (!number || width < 1 || width > kWidestColumn) return std::nullopt;
        }
        // Stores the grid's own spelling of the field name, not the saved one.
        placements.push_back({grid->Columns->Items(column)->FieldName, width});
    }
    return placements;
}

void ApplyColumnLayout(TDBGrid *grid, const std::vector<ColumnPlacement> &placements) {
    // Each column is moved to its target in turn; earlier targets stay put, since the moved column
    // always comes from a later index.
    for (int target = 0; target < int(placements.size()); ++target) {
        TColumn *column = grid->Columns->Items(ColumnShowing(grid, placements[size_t(target)].fieldName));
        column->SetIndex(target);
        if (placements[size_t(target)].width > 0) column->SetWidth(placements[size_t(target)].width);
    }
}

void TForm1::RestoreColumnLayout() {
    // Hooked up first, so later changes are saved even when no layout was read.
    DBGrid1->OnColumnLayoutChanged = [this](TObject *) { SaveColumnLayout(); };
    const auto settings = OpenSettings();
    SetFirstStartColumnWidths(DBGrid1); // what a remembered layout does not say
    if (!settings || !settings->contains(kColumnsKey)) return;
    const auto placements = ReadColumnLayout(settings->value(kColumnsKey).toStringList(), DBGrid1);
    // The rejected value stays in the file until the next layout change overwrites it.
    if (!placements) {
        WarnSettingsIgnored(
            QStringLiteral("设置文件 %1 中的表格列布局无法使用，已忽略。").arg(settings->fileName()));
        return;
    }
    ApplyColumnLayout(DBGrid1, *placements);
}

void TForm1::SaveColumnLayout() {
    const auto settings = OpenSettings(); // a file not ours is never written
    if (!settings) return;
    settings->setValue(kColumnsKey, ColumnLayoutOf(DBGrid1));
    // Synced before the status check, so a failed write is reported.
    settings->sync();
    if (settings->status() != QSettings::NoError)
        WarnSettingsIgnored(QStringLiteral("无法写入设置文件 %1。").arg(settings->fileName()));
}
