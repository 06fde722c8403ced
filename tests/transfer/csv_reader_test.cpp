/*
 * Tests CsvReader on in-memory streams: quoting, separator choice, line breaks, the choice between
 * UTF-8 and GB18030, refusal of bytes that are no text, and the cutting of overlong records. Most
 * cases go through ReadAll, which builds one reader over the bytes and calls Next until it returns
 * false, so each test sees every record with its fields, line and tooLong mark. The encoding tests
 * drive the reader by hand to check Encoding() and the first records, or to catch the CsvError
 * thrown at a given record.
 */
#include "transfer/csv_reader.h"
#include "transfer_files.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

// The separator is read before the first Next, so the tests rely on the reader having chosen it
// when it was built; the one CsvRecord is reused and copied into the vector after each successful
// Next.
std::vector<CsvRecord> ReadAll(const std::string &bytes, char *separator = nullptr) {
    std::istringstream in(bytes);
    CsvReader reader(in);
    if (separator) *separator = reader.Separator();
    std::vector<CsvRecord> records;
    CsvRecord record;
    while (reader.Next(record))
        records.push_back(record);
    return records;
}

using Fields = std::vector<std::string>;

TEST(CsvReader, QuotedSeparatorsQuotesAndLineBreaksStayInTheirField) {
    // Three records: the header, one whose quoted fields hold a comma, doubled quotes and a CRLF,
    // and a last one that ends in two empty fields and a bare LF.
    const auto records = ReadAll("a,b,c\r\n\"x,1\",\"say \"\"hi\"\"\",\"two\r\nlines\"\r\nlast,,\n");
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].fields, (Fields{"x,1", "say \"hi\"", "two\r\nlines"}));
    EXPECT_EQ(records[2].fields, (Fields{"last", "", ""}));
    // Records are numbered as a spreadsheet numbers the rows they open into: the break inside
    // the quotes starts no new one.
    EXPECT_EQ(records[1].line, 2);
    EXPECT_EQ(records[2].line, 3);
}

TEST(CsvReader, SeparatorIsTheOneTheHeaderUsesMore) {
    char separator = 0;
    // The header has two tabs and only one comma, which sits inside quotes, so tab wins; the comma
    // in the data row then stays inside its field.
    const auto records = ReadAll("企业税号\t企业名称\t\"a,b\"\nX1\t甲,乙公司\t\n", &separator);
    EXPECT_EQ(separator, '\t');
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].fields, (Fields{"X1", "甲,乙公司", ""}));
}

TEST(CsvReader, LastLineWithoutBreakAndLoneCarriageReturns) {
    // A lone CR ends a record just as CRLF does, so a, b and c are three records, and c, with no
    // final break, is still read and numbered 3.
    const auto records = ReadAll("a\rb\r\nc");
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].fields, Fields{"a"});
    EXPECT_EQ(records[2].fields, Fields{"c"});
    EXPECT_EQ(records[2].line, 3);
}

TEST(CsvReader, Utf8ByteOrderMarkIsDropped) {
    std::istringstream in("\xEF\xBB\xBF企业税号,企业名称\nA,甲\n");
    CsvReader reader(in);
    CsvRecord record;
    ASSERT_TRUE(reader.Next(record));
    EXPECT_EQ(reader.Encoding(), TextEncoding::Utf8);
    EXPECT_EQ(record.fields, (Fields{"企业税号", "企业名称"}));
}

TEST(CsvReader, TextThatIsNotUtf8IsReadAsGb18030) {
    // The bytes come from a GB18030 encoder, so they are not valid UTF-8; Encoding is asked before
    // any Next, so the reader has chosen by then.
    const QByteArray bytes = ToGb18030(QStringLiteral("企业税号,企业名称\nA,北京某某有限公司\n"));
    std::istringstream in(bytes.toStdString());
    CsvReader reader(in);
    EXPECT_EQ(reader.Encoding(), TextEncoding::Gb18030);
    CsvRecord record;
    ASSERT_TRUE(reader.Next(record));
    ASSERT_TRUE(reader.Next(record));
    EXPECT_EQ(record.fields, (Fields{"A", "北京某某有限公司"}));
}

TEST(CsvReader, BytesNoEncodingHoldsAreRefusedWithTheirLine) {
    // 0x80 and 0xFF are neither UTF-8 nor GB18030.
    std::istringstream in(std::string("a,b\nc,d\n\x80\xFF\x80\n", 11));
    CsvReader reader(in);
    CsvRecord record;
    EXPECT_TRUE(reader.Next(record));
    EXPECT_TRUE(reader.Next(record));
    // The first two records are good; the third Next must throw, and the error carries that
    // record's line, 3.
    try {
        reader.Next(record);
        FAIL() << "read past bytes that are no text";
    } catch (const CsvError &error) {
        EXPECT_EQ(error.line, 3);
    }
}

TEST(CsvReader, AZeroByteIsNoText) {
    // The explicit length keeps the zero byte inside the string; without it the literal would end
    // after c.
    EXPECT_THROW(ReadAll(std::string("a,b\nc\0d\n", 8)), CsvError);
}

TEST(CsvReader, ALongRecordIsCutAndMarkedAndTheNextOneReadWhole) {
    // One field of kMaxRecordBytes + 100 bytes: the reader keeps exactly kMaxRecordBytes of it,
    // marks the record tooLong and resumes after the line break, so the next record comes out
    // whole.
    std::string bytes(CsvReader::kMaxRecordBytes + 100, 'x');
    bytes += "\nshort,1\n";
    const auto records = ReadAll(bytes);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(records[0].tooLong);
    EXPECT_EQ(records[0].fields[0].size(), CsvReader::kMaxRecordBytes);
    EXPECT_FALSE(records[1].tooLong);
    EXPECT_EQ(records[1].fields, (Fields{"short", "1"}));
}

TEST(CsvReader, ACharacterSplitAcrossReadPiecesIsWhole) {
    // The reader decodes 64 KiB at a time; put a three-byte character over the seam.
    std::string bytes = "a\n" + std::string((1 << 16) - 3, 'y') + "乙\n";
    // "a\n" is 2 bytes and the y's 65533 more, so the three-byte character starts at byte 65535
    // and its last two bytes fall in the next 65536-byte piece.
    const auto records = ReadAll(bytes);
    ASSERT_EQ(records.size(), 2u);
    // Only the last three bytes are compared, which are the encoded character itself.
    EXPECT_EQ(records[1].fields[0].substr(records[1].fields[0].size() - 3), "乙");
}

} // namespace
