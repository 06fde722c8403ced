/*
 * Gives one column of a data set typed access to the data set's active record. Reads fetch the
 * value through the data set's implementation and convert it to text or an integer. Writes go
 * through SetValue, which needs edit or insert state and converts the value to the column's type
 * before storing it. SetValue then marks the column changed against the value originally read,
 * stores it in the buffer, flags the record modified and notifies observers. SetEditText sorts
 * grid text into NULL, a date or plain text before calling SetValue.
 */
#include "db/field.h"

#include "db/dataset_impl.h"
#include "db/value_conversion.h"

#include <cmath>

TField::TField(TDataSet *dataSet, int index, QString name, TFieldType type, int size)
    : dataSet_(dataSet), index_(index), name_(std::move(name)), type_(type), size_(size) {}

bool TField::IsNull() const {
    return VarIsNull(Value());
}

Variant TField::Value() const {
    return dataSet_->d->ActiveValue(index_);
}

QString TField::AsString() const {
    return db_detail::VariantToText(Value());
}

qint64 TField::AsInteger() const {
    const Variant value = Value();
    if (const auto *whole = std::get_if<qint64>(&value)) return *whole;
    // Truncation goes toward zero, so 2.7 gives 2 and -2.7 gives -2.
    if (const auto *number = std::get_if<double>(&value)) return qint64(std::trunc(*number));
    // A date's day number loses its fraction, the time of day.
    if (const auto *date = std::get_if<TDateTime>(&value)) return qint64(std::trunc(date->Value));
    if (const auto *text = std::get_if<QString>(&value)) {
        qint64 number = 0;
        if (!db_detail::TextToInteger(*text, number))
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(*text));
        return number;
    }
    // NULL and any other kind of value give 0.
    return 0;
}

int TField::DisplayWidth() const {
    switch (type_) {
    case TFieldType::ftString:
        // A text column with no positive size still gets 20 characters.
        return size_ > 0 ? size_ : 20;
    case TFieldType::ftInteger:
        return 11;
    case TFieldType::ftDate:
        return 10;
    }
    // Reached only for a type value outside the cases above.
    return 10;
}

void TField::SetValue(const Variant &value) {
    TDataSet::Impl &d = *dataSet_->d;
    if (!d.Editing()) throw EDatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    if (ReadOnly) throw EDatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(name_));
    // Converted before anything is stored, so a refused value leaves the row as it was.
    Variant converted = db_detail::ConvertForColumn(value, type_, size_, name_);
    // A value set back to what was read is no change: the stored one, maybe newer, stays.
    d.changed.at(size_t(index_)) = !(converted == d.original.at(size_t(index_)));
    d.buffer.at(size_t(index_)) = std::move(converted);
    // Set even when the value equals the original, so the record counts as edited.
    d.modified = true;
    dataSet_->Notify(&TDataSetObserver::RecordChanged);
}

void TField::SetEditText(const QString &text) {
    // The empty text becomes NULL for every column type, including integer columns, where SetValue
    // would refuse empty text.
    if (text.isEmpty()) {
        SetValue(Variant());
        return;
    }
    if (type_ == TFieldType::ftDate) {
        // StrToDate parses before SetValue is reached, so a badly formed date throws and nothing
        // is stored.
        SetValue(StrToDate(text));
        return;
    }
    SetValue(text);
}
