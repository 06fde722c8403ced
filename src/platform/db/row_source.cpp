/*
 * Gives a read-only source its default writes: each write throws EDatabaseError, Refresh reports
 * that it cannot, and StoredRow throws.
 */
#include "db/row_source.h"

#include "sysutils/exceptions.h"

namespace db_detail {

namespace {
[[noreturn]] void ReadOnly() {
    throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
}
} // namespace

void RowSource::Update(int, const Row &, const std::vector<bool> &) {
    ReadOnly();
}
// ReadOnly never returns, so no value needs to be returned here.
int RowSource::Insert(const Row &) {
    ReadOnly();
}
void RowSource::Delete(int) {
    ReadOnly();
}
std::optional<int> RowSource::Refresh(const std::vector<qint64> &, int) {
    return std::nullopt;
}
std::optional<Row> RowSource::StoredRow(int) {
    throw EDatabaseError(QStringLiteral("Cannot read a row again from this dataset"));
}

} // namespace db_detail
