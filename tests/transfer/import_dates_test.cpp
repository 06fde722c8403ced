/*
 * Table-driven check of ReadImportDate. Each DateCase gives a cell's text, the DateReading
 * expected and, for DateReading::Date alone, the day number compared. Cases cover empty and blank
 * text, and one date written with several separators, with a time part or surrounding spaces. They
 * also cover spreadsheet serial numbers, whose fraction is dropped, and texts that must be refused
 * as Invalid rather than read as Empty.
 */
#include "transfer/import_dates.h"
#include "transfer_files.h"

#include <gtest/gtest.h>

namespace {

struct DateCase {
    const char *text;
    DateReading reading;
    qint64 day;
};

// Names a case by its quoted text in gtest output.
void PrintTo(const DateCase &c, std::ostream *os) {
    *os << '"' << c.text << '"';
}

class ImportDates : public ::testing::TestWithParam<DateCase> {};

TEST_P(ImportDates, ReadsAsFilesWriteThem) {
    const ImportDate date = ReadImportDate(QString::fromUtf8(GetParam().text));
    EXPECT_EQ(date.reading, GetParam().reading);
    // For Empty and Invalid readings the day is not compared, so the 0 in those cases means
    // nothing.
    if (GetParam().reading == DateReading::Date) {
        EXPECT_EQ(date.day, GetParam().day);
    }
}

// The day number that every written form of 5 March 2024 in the table must produce.
const qint64 kMarch5 = DayOf(2024, 3, 5);

// Mixed separators, the year written last, full-width digits, trailing words, an extra part and a
// day before 1900 all read as Invalid.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImportDates,
    ::testing::Values(
        DateCase{"", DateReading::Empty, 0}, DateCase{"   ", DateReading::Empty, 0},
        DateCase{"2024/3/5", DateReading::Date, kMarch5}, DateCase{"2024/03/05", DateReading::Date, kMarch5},
        DateCase{"2024-3-5", DateReading::Date, kMarch5}, DateCase{"2024.3.5", DateReading::Date, kMarch5},
        DateCase{"20240305", DateReading::Date, kMarch5},
        DateCase{"2024年3月5日", DateReading::Date, kMarch5},
        DateCase{" 2024/3/5 ", DateReading::Date, kMarch5},
        DateCase{"2024/3/5 0:00:00", DateReading::Date, kMarch5},
        DateCase{"2024/3/5 14:30", DateReading::Date, kMarch5}, DateCase{"45356", DateReading::Date, 45356},
        DateCase{"45356.75", DateReading::Date, 45356}, DateCase{"2024/2/30", DateReading::Invalid, 0},
        DateCase{"2024/13/1", DateReading::Invalid, 0}, DateCase{"2024-3/5", DateReading::Invalid, 0},
        DateCase{"2024年3月5", DateReading::Invalid, 0}, DateCase{"20241305", DateReading::Invalid, 0},
        DateCase{"3/5/2024", DateReading::Invalid, 0}, DateCase{"1899/12/31", DateReading::Invalid, 0},
        DateCase{"0", DateReading::Invalid, 0}, DateCase{"-5", DateReading::Invalid, 0},
        DateCase{"99999999", DateReading::Invalid, 0}, DateCase{"2024/3/5 later", DateReading::Invalid, 0},
        DateCase{"２０２４/3/5", DateReading::Invalid, 0}, DateCase{"昨天", DateReading::Invalid, 0},
        DateCase{"2024/3/5/6", DateReading::Invalid, 0}));

} // namespace
