/*
 * Writes a one-sheet .xlsx package through libzip, streaming each member from a list of text
 * pieces. Add wraps the pieces in a PieceSource, hands it to libzip as a function source, and adds
 * it under a member name. libzip then drives the source through its open, read and free commands
 * while zip_close writes the archive. WriteRawXlsx adds the workbook and its relationships part,
 * then the caller's sheet and the optional shared strings, and discards the whole archive if any
 * add fails.
 */
#include "raw_xlsx.h"

#include <cstring>
#include <zip.h>

namespace {

// A zip source that yields its pieces, each repeated, without ever holding them whole.
class PieceSource {
  public:
    explicit PieceSource(std::vector<RawXlsxPiece> pieces) : pieces_(std::move(pieces)) {}

    // Static trampoline for libzip: self is the PieceSource pointer given to zip_source_function.
    static zip_int64_t Call(void *self, void *data, zip_uint64_t length, zip_source_cmd_t command) {
        return static_cast<PieceSource *>(self)->Handle(data, length, command);
    }

  private:
    zip_int64_t Handle(void *data, zip_uint64_t length, zip_source_cmd_t command) {
        switch (command) {
        case ZIP_SOURCE_OPEN:
            // Rewinds the cursor, so a reopened source starts again at the first copy of the first
            // piece.
            piece_ = 0, repeat_ = 0, at_ = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            auto *out = static_cast<char *>(data);
            zip_uint64_t written = 0;
            // Fills the buffer across piece and copy boundaries. For example, with pieces
            // {"ab",3},{"c",1} and length 4, the first read gives "abab", the second gives "abc"
            // and returns 3, and the third returns 0 to mark the end.
            while (written < length && piece_ < pieces_.size()) {
                const RawXlsxPiece &piece = pieces_[piece_];
                // This is bounded both by the room left in the buffer and by what is left of the
                // current copy.
                const zip_uint64_t here = std::min<zip_uint64_t>(length - written, zip_uint64_t(piece.text.size() - at_));
                std::memcpy(out + written, piece.text.constData() + at_, here);
                written += here, at_ += qsizetype(here);
                if (at_ == piece.text.size()) {
                    at_ = 0;
                    // repeat_ counts finished copies, so a repeat of 1 or less emits the piece
                    // once.
                    if (++repeat_ >= piece.repeat) repeat_ = 0, ++piece_;
                }
            }
            return zip_int64_t(written);
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto *stat = static_cast<zip_stat_t *>(data);
            // zip_stat_init marks every field invalid, so libzip is given no size in advance.
            zip_stat_init(stat);
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return 2 * sizeof(int);
        case ZIP_SOURCE_FREE:
            // The source owns itself; this is where it is deleted.
            delete this;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            // The list is terminated by -1.
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SUPPORTS, -1);
        default:
            return -1;
        }
    }

    std::vector<RawXlsxPiece> pieces_;
    // piece_ is the index of the current piece, repeat_ is the number of copies of it already
    // emitted, and at_ is the byte offset inside the current copy.
    std::size_t piece_ = 0;
    qint64 repeat_ = 0;
    qsizetype at_ = 0;
};

// Returns false if the source cannot be made or the member cannot be added. ZIP_FL_OVERWRITE
// replaces a member of the same name.
bool Add(zip_t *archive, const char *name, std::vector<RawXlsxPiece> pieces) {
    zip_source_t *source = zip_source_function(archive, &PieceSource::Call, new PieceSource(std::move(pieces)));
    if (!source) return false;
    if (zip_file_add(archive, name, source, ZIP_FL_OVERWRITE) < 0) {
        // Freeing the source sends ZIP_SOURCE_FREE, which deletes the PieceSource.
        zip_source_free(source);
        return false;
    }
    return true;
}

} // namespace

bool WriteRawXlsx(const QString &path, std::vector<RawXlsxPiece> sheetXml, std::vector<RawXlsxPiece> sharedStrings) {
    int error = 0;
    // ZIP_TRUNCATE starts from an empty archive even when the file exists.
    zip_t *archive = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) return false;
    const QByteArray relations =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
        "Target=\"worksheets/sheet1.xml\"/></Relationships>";
    const QByteArray workbook =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets><sheet "
        "name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    // {{workbook}} is a single piece with a repeat of 1. The && chain stops at the first failed
    // add.
    bool ok = Add(archive, "xl/workbook.xml", {{workbook}}) && Add(archive, "xl/_rels/workbook.xml.rels", {{relations}}) &&
              Add(archive, "xl/worksheets/sheet1.xml", std::move(sheetXml));
    if (ok && !sharedStrings.empty()) ok = Add(archive, "xl/sharedStrings.xml", std::move(sharedStrings));
    if (!ok) {
        // Drops the archive without writing it.
        zip_discard(archive);
        return false;
    }
    // Members are read from their sources during zip_close, so a failure there shows up as a
    // nonzero result.
    return zip_close(archive) == 0;
}
