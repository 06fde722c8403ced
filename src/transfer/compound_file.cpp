/*
 * Reads one named stream out of a compound file. The constructor checks the header's signature and
 * sector sizes, counts the file's sectors and loads the whole allocation table from the header's
 * list and any DIFAT sectors. Stream reads the directory, takes the root entry first and matches a
 * stream entry by name. A large stream's bytes come through the big-sector chain; one below the
 * header's cutoff comes through the mini allocation table over the mini stream the root holds.
 * Every sector index is checked against its table, and every chain is bounded in steps, so a loop
 * ends in WorkbookError instead of running on.
 */
#include "transfer/compound_file.h"

#include "transfer/workbook_cells.h"

#include <QFile>
#include <QtEndian>
#include <vector>

namespace {

constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kNoStream = 0xFFFFFFFF;
constexpr int kHeaderSize = 512;
// The header itself holds the first 109 allocation-table sector numbers, from offset 0x4C; any
// further ones are in DIFAT sectors.
constexpr int kHeaderDifat = 109;
// Each directory entry is 128 bytes: UTF-16 name at 0, its byte length at 64, type at 66, start
// sector at 116, size at 120.
constexpr int kEntrySize = 128;

[[noreturn]] void Broken(const QString &what) {
    throw WorkbookError{QStringLiteral("文件不是 .xls 工作簿，或已损坏：%1").arg(what)};
}

quint32 U32(const QByteArray &bytes, qsizetype at) {
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}
quint16 U16(const QByteArray &bytes, qsizetype at) {
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

class CompoundFile {
  public:
    explicit CompoundFile(const QString &path) : file_(path) {
        if (!file_.open(QIODevice::ReadOnly)) throw WorkbookError{QStringLiteral("无法打开文件 %1").arg(path)};
        header_ = file_.read(kHeaderSize);
        if (header_.size() < kHeaderSize || !header_.startsWith(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)))
            Broken(QStringLiteral("文件头不对"));
        // Shift 9 gives 512-byte sectors and 12 gives 4096; the mini sector must be 64 bytes
        // (shift 6), and any other value is refused.
        const quint16 shift = U16(header_, 0x1E), miniShift = U16(header_, 0x20);
        if ((shift != 9 && shift != 12) || miniShift != 6) Broken(QStringLiteral("扇区大小不对"));
        sector_ = 1 << shift;
        miniSector_ = 1 << miniShift;
        miniCutoff_ = U32(header_, 0x38);
        // The header takes the whole first sector; sector 0 is the one after it.
        sectors_ = (file_.size() + sector_ - 1) / sector_ - 1;
        ReadFat();
    }

    CompoundStream Stream(const QString &name) {
        // The directory is read to its chain's end (-1), and the loop below drops any partial
        // entry at the tail.
        const QByteArray directory = Chain(U32(header_, 0x30), -1, fat_, sector_, nullptr);
        CompoundStream stream;
        for (qsizetype at = 0; at + kEntrySize <= directory.size(); at += kEntrySize) {
            const quint8 type = quint8(directory[at + 66]);
            const quint16 nameBytes = U16(directory, at + 64);
            if (at == 0) {
                if (type != 5) Broken(QStringLiteral("没有根目录"));
                // The root's start and size locate the mini stream; entry 0 is read before any
                // match, so root_ is set before MiniStream needs it.
                root_ = {U32(directory, at + 116), U32(directory, at + 120)};
                continue;
            }
            // Only type 2 (a stream) is matched. The byte count includes the two-byte terminating
            // zero, so 64 bytes is at most 31 characters, and an odd count is skipped.
            if (type != 2 || nameBytes < 2 || nameBytes > 64 || nameBytes % 2) continue;
            const QString entry = QString::fromUtf16(reinterpret_cast<const char16_t *>(directory.constData() + at),
                                                     nameBytes / 2 - 1);
            if (entry.compare(name, Qt::CaseInsensitive) != 0) continue;
            const quint32 start = U32(directory, at + 116), size = U32(directory, at + 120);
            // The size is refused before any sector is read, so a forged size never allocates
            // memory.
            if (size > CompoundStream::kMaxStream)
                throw WorkbookError{QStringLiteral("工作簿超过 %1 MB，不像登记簿").arg(CompoundStream::kMaxStream >> 20)};
            stream.found = true;
            stream.bytes = size < miniCutoff_ ? MiniStream(start, size) : Chain(start, size, fat_, sector_, nullptr);
            return stream;
        }
        // No entry matched: found stays false and bytes stay empty.
        return stream;
    }

  private:
    struct Root {
        quint32 start = kEndOfChain, size = 0;
    };

    QByteArray Sector(quint32 index) {
        if (qint64(index) >= sectors_) Broken(QStringLiteral("扇区 %1 在文件之外").arg(index));
        // The +1 skips the header sector; sector 0 starts one sector into the file.
        if (!file_.seek((qint64(index) + 1) * sector_)) Broken(QStringLiteral("扇区 %1 读不出").arg(index));
        QByteArray bytes = file_.read(sector_);
        bytes.resize(sector_, '\0'); // the last sector may be cut short
        return bytes;
    }

    // The allocation table: its sectors listed in the header and in the DIFAT sectors after it.
    void ReadFat() {
        const quint32 fatSectors = U32(header_, 0x2C);
        // A table of more sectors than the file has is no table; it would only take memory.
        if (qint64(fatSectors) > sectors_ / (sector_ / 4) + 1) Broken(QStringLiteral("分配表比文件还大"));
        std::vector<quint32> list;
        for (int i = 0; i < kHeaderDifat && list.size() < fatSectors; ++i)
            list.push_back(U32(header_, 0x4C + 4 * i));
        quint32 difat = U32(header_, 0x44);
        // The last four bytes of a DIFAT sector name the next DIFAT sector, so a 512-byte one
        // lists 127 table sectors.
        const int perSector = sector_ / 4 - 1;
        for (qint64 steps = 0; list.size() < fatSectors; ++steps) {
            // The step bound stops a DIFAT chain that loops back on itself.
            if (difat == kEndOfChain || difat == kNoStream || steps > sectors_) Broken(QStringLiteral("分配表不全"));
            const QByteArray bytes = Sector(difat);
            for (int i = 0; i < perSector && list.size() < fatSectors; ++i)
                list.push_back(U32(bytes, 4 * i));
            difat = U32(bytes, 4 * perSector);
        }
        fat_.reserve(list.size() * std::size_t(sector_ / 4));
        for (quint32 index : list) {
            const QByteArray bytes = Sector(index);
            for (int i = 0; i < sector_ / 4; ++i)
                fat_.push_back(U32(bytes, 4 * i));
        }
    }

    // A chain of sectors from `start`, `size` bytes of it (-1: all of it), through `table`;
    // from the mini stream when `mini` is given.
    QByteArray Chain(quint32 start, qint64 size, const std::vector<quint32> &table, int sectorSize,
                     const QByteArray *mini) {
        QByteArray bytes;
        // The limit is the number of mini sectors the mini stream holds, or the table's entry
        // count for big sectors.
        const qint64 limit = mini ? mini->size() / sectorSize : qint64(table.size());
        if (size >= 0) bytes.reserve(qsizetype(std::min<qint64>(size, limit * sectorSize)));
        qint64 steps = 0;
        for (quint32 at = start; at != kEndOfChain; at = table[at]) {
            if (size >= 0 && bytes.size() >= size) break;
            // A chain that takes more steps than there are sectors must revisit one, so it is a
            // loop. Checking against table.size() also guards the table[at] read that follows.
            if (qint64(at) >= limit || qint64(at) >= qint64(table.size()) || ++steps > limit)
                Broken(QStringLiteral("扇区链断了"));
            if (bytes.size() > CompoundStream::kMaxStream) Broken(QStringLiteral("扇区链太长"));
            bytes += mini ? mini->mid(qsizetype(at) * sectorSize, sectorSize) : Sector(at);
        }
        if (size >= 0) {
            if (bytes.size() < size) Broken(QStringLiteral("数据流比它说的短"));
            // This cuts the unused tail of the last sector.
            bytes.truncate(qsizetype(size));
        }
        return bytes;
    }

    QByteArray MiniStream(quint32 start, quint32 size) {
        // The mini table and mini stream are read once, on the first small stream, and reused by
        // later calls.
        if (miniFat_.empty()) {
            const QByteArray table = Chain(U32(header_, 0x3C), -1, fat_, sector_, nullptr);
            for (qsizetype at = 0; at + 4 <= table.size(); at += 4)
                miniFat_.push_back(U32(table, at));
            if (root_.size > CompoundStream::kMaxStream) Broken(QStringLiteral("小扇区流太大"));
            mini_ = Chain(root_.start, root_.size, fat_, sector_, nullptr);
        }
        return Chain(start, size, miniFat_, miniSector_, &mini_);
    }

    QFile file_;
    QByteArray header_;
    int sector_ = 512, miniSector_ = 64;
    quint32 miniCutoff_ = 4096;
    qint64 sectors_ = 0;
    std::vector<quint32> fat_, miniFat_;
    Root root_;
    QByteArray mini_;
};

} // namespace

// The file is opened for each call and closed when the temporary CompoundFile is destroyed.
CompoundStream ReadCompoundStream(const QString &path, const QString &name) {
    return CompoundFile(path).Stream(name);
}
