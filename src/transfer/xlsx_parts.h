#pragma once

#include "transfer/workbook_cells.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <string>
#include <vector>

struct zip;
struct zip_file;

// One member of an .xlsx package, read a piece at a time as a QXmlStreamReader asks for it.
// The XML reader holds a text node whole before it hands it on, so a text run longer than a
// record may be is cut here, while it is read, past the point where it shows as too long;
// an entity reference too long to be one, a tag as long, or a member unpacking past
// kMaxUnpacked (a zip bomb), fails the member.
class ZipMember : public QIODevice {
  public:
    static constexpr qint64 kMaxUnpacked = qint64(512) << 20;

    ZipMember(struct zip *archive, const QString &name);
    ~ZipMember() override;
    bool Found() const { return file_ != nullptr; }
    bool Failed() const { return failed_; }
    bool TooBig() const { return tooBig_; }
    qint64 Size() const { return size_; } // uncompressed
    qint64 Consumed() const { return consumed_; }
    bool isSequential() const override { return true; }

  protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

  private:
    // Keeps of `data` what the XML reader is to see; false when the member is to fail.
    bool Filter(char *data, qint64 &size);

    struct zip_file *file_ = nullptr;
    qint64 size_ = 0;
    qint64 consumed_ = 0;
    bool failed_ = false;
    bool tooBig_ = false;
    // Where the filter stands: inside markup, the length of the text run so far, and how far
    // back an entity reference began (-1: none open).
    bool inMarkup_ = false;
    bool cutting_ = false;
    qint64 run_ = 0;
    int entity_ = -1;
};

// A worksheet as the package lists it.
struct XlsxSheetEntry {
    QString name;
    QString member; // the part holding its XML
};

// What the package says of its sheets and its cells. Throw WorkbookError.
struct XlsxParts {
    std::vector<XlsxSheetEntry> sheets;
    bool date1904 = false;                // day numbers count from 1904-01-01
    std::vector<NumberStyle> styles;      // per cell style (s="n"): its number format
    std::vector<std::string> shared;      // the shared strings, UTF-8
};
// The sheets and the day scale.
XlsxParts ReadXlsxBook(struct zip *archive);
// The styles and the shared strings, which reading a sheet's cells needs.
void ReadXlsxCellParts(struct zip *archive, XlsxParts &parts);
// The message for a member that could not be read.
[[noreturn]] void XlsxMemberFailed(const ZipMember &member, const QString &name);
