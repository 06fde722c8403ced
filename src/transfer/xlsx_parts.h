#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <string>
#include <vector>

struct zip;
struct zip_file;

// One member of an .xlsx package, read a piece at a time as a QXmlStreamReader asks for it.
class ZipMember : public QIODevice {
  public:
    ZipMember(struct zip *archive, const QString &name);
    ~ZipMember() override;
    bool Found() const { return file_ != nullptr; }
    bool Failed() const { return failed_; }
    qint64 Size() const { return size_; } // uncompressed
    qint64 Consumed() const { return consumed_; }
    bool isSequential() const override { return true; }

  protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

  private:
    struct zip_file *file_ = nullptr;
    qint64 size_ = 0;
    qint64 consumed_ = 0;
    bool failed_ = false;
};

// What the package says of its first sheet and its cells. Throw WorkbookError.
struct XlsxParts {
    QString firstSheet;                // the member holding the first sheet's XML
    bool date1904 = false;             // day numbers count from 1904-01-01
    std::vector<bool> dateStyles;      // per cell style: a date format
    std::vector<std::string> shared;   // the shared strings, UTF-8
};
XlsxParts ReadXlsxParts(struct zip *archive);
