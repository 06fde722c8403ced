/*
 * Reads a `--history` command line and prints the register's history as CSV.
 * ReadHistoryCommandLine accepts the option only as the sole first argument with at most one tax
 * number; RunHistoryCommand makes a core application and calls PrintHistory. PrintHistory picks
 * the server register when one is chosen, else the file register, which must already exist, then
 * writes a header and one line per entry through CsvOut, which buffers and reports any refused
 * write. Every failure is told on standard error and gives exit code 1.
 */
#include "app/history_command.h"

#include "app/program_directory.h"
#include "app/register_choice.h"
#include "register/history_entries.h"
#include "register/register_file.h"
#include "register/server_schema.h"
#include "sysutils/exceptions.h"
#include "transfer/csv_field.h"
#include "transfer/tax_number.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>

namespace {

// sizeof counts the terminating null, so sizeof kOption is 10, one more than the nine characters
// of "--history", the length of "--history=".
constexpr char kOption[] = "--history";

CommandLine Refused(const QString &problem) {
    CommandLine line;
    line.mode = CommandLine::Mode::Invalid;
    line.problem = problem;
    return line;
}

// Matches "--history" or "--history=..."; "--historyx" does not match and is left to the general
// parser, which refuses it.
bool IsHistoryOption(const QString &arg) {
    return arg == QLatin1String(kOption) || arg.startsWith(QLatin1String(kOption) + QLatin1Char('='));
}

// The table's own column names: an audit's scripts and queries on `dat_history` read the
// same names, whatever language the desk speaks and whatever the grid's titles become.
QStringList CsvHeader() {
    // Eight fixed columns, then an old_ and new_ pair for each history value column, in the same
    // order CsvFields writes values.
    QStringList header = {QStringLiteral("id"),   QStringLiteral("at"),      QStringLiteral("who"),
                          QStringLiteral("via"),  QStringLiteral("op"),      QStringLiteral("kind"),
                          QStringLiteral("row_key"), QStringLiteral("qysh")};
    for (const char *column : kHistoryValueColumns)
        header << QStringLiteral("old_%1").arg(QLatin1String(column))
               << QStringLiteral("new_%1").arg(QLatin1String(column));
    return header;
}

// Values as an audit compares them: ISO dates and times (with the desk's offset), codes as stored.
QString CsvValue(int column, const Variant &value) {
    // Only a TDateTime in the date column is written as an ISO date; any other value, in that
    // column or elsewhere, goes through HistoryValueText.
    if (column == kHistoryDateColumn)
        if (const auto *date = std::get_if<TDateTime>(&value))
            return date->ToDate().toString(Qt::ISODate);
    return HistoryValueText(column, value);
}

// An invalid time gives an empty field; a valid one is converted to local time with its offset
// made explicit, so the ISO string ends in an offset such as +08:00.
QString CsvTime(const QDateTime &at) {
    if (!at.isValid()) return {};
    const QDateTime local = at.toLocalTime();
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

// Same order as CsvHeader: the eight fixed fields, then for each value column its old value
// followed by its new one.
QStringList CsvFields(const HistoryEntry &entry) {
    QStringList fields = {QString::number(entry.id), CsvTime(entry.at), entry.who, entry.via,
                          QString::number(entry.op), entry.kind, QString::number(entry.rowKey), entry.qysh};
    for (int c = 0; c < kHistoryValueCount; ++c)
        fields << CsvValue(c, entry.oldValues[c]) << CsvValue(c, entry.newValues[c]);
    return fields;
}

// Joins fields with commas, ends each line with CRLF and writes to standard output once the buffer
// reaches 65536 bytes (1 << 16) or at Flush; ok_ only ever goes from true to false, so one failed
// write makes every later Flush report failure.
class CsvOut {
  public:
    void Line(const QStringList &fields) {
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (i) buffer_ += ',';
            AppendCsvField(buffer_, fields[i]);
        }
        buffer_ += "\r\n";
        if (buffer_.size() >= (1 << 16)) Flush();
    }
    // False once standard output refused a write (a closed pipe, a full disk).
    bool Flush() {
        // A short write clears ok_; the buffer is emptied either way, so the unwritten rest is not
        // retried.
        if (!buffer_.isEmpty() && std::fwrite(buffer_.constData(), 1, size_t(buffer_.size()), stdout) !=
                                      size_t(buffer_.size()))
            ok_ = false;
        buffer_.clear();
        if (std::fflush(stdout) != 0) ok_ = false;
        return ok_;
    }

  private:
    QByteArray buffer_;
    bool ok_ = true;
};

// Each message gets the program's prefix and a newline and is flushed at once.
void Complain(const QString &text) {
    std::fputs((QStringLiteral("ruvo：") + text + QLatin1Char('\n')).toUtf8().constData(), stderr);
    std::fflush(stderr);
}

// A chosen server register takes precedence; without one, the file register must already exist,
// and a missing file ends here with 1 before anything is opened.
int PrintHistory(const CommandLine &line) {
    // Reading the history never makes a register file where there was none.
    const QString server = ChosenServerRegister();
    const QString path = QDir(RegisterDirectory()).absoluteFilePath(QString::fromLatin1(kRegisterFileName));
    if (server.isEmpty() && !QFileInfo::exists(path)) {
        Complain(QStringLiteral("没有修改记录可列：登记簿 %1 不存在").arg(path));
        return 1;
    }
    const auto database = server.isEmpty() ? MakeRegisterDatabase(path) : MakeServerRegisterDatabase(server);
    // A register whose history is not readable ends with 1 before any header is printed.
    if (!HistoryReadable(*database)) {
        Complain(QStringLiteral("本登记簿的修改记录未开启，没有可列的记录"));
        return 1;
    }
    HistoryFilter filter;
    filter.taxNo = line.taxNo;
    CsvOut out;
    out.Line(CsvHeader());
    // Entries are streamed one at a time into the buffer, which is written in 64 KiB pieces as it
    // fills.
    ForEachHistoryEntry(*database, filter, [&out](const HistoryEntry &entry) { out.Line(CsvFields(entry)); });
    // Writes the rest and reports whether every write and flush succeeded; with no entries the
    // output is the header alone.
    if (!out.Flush()) {
        Complain(QStringLiteral("修改记录没有写完：标准输出不能写入"));
        return 1;
    }
    return 0;
}

} // namespace

// For example ["--import", "a.csv", "--history"] finds the option third and is refused here,
// before import parsing starts.
std::optional<CommandLine> ReadHistoryCommandLine(const QStringList &arguments) {
    const auto asked = std::find_if(arguments.begin(), arguments.end(), IsHistoryOption);
    if (asked == arguments.end()) return std::nullopt;
    if (asked != arguments.begin()) return Refused(QStringLiteral("--history 不能与其他参数同用"));
    CommandLine line;
    line.mode = CommandLine::Mode::History;
    const QString &first = arguments.front();
    QString taxNo;
    if (first == QLatin1String(kOption)) {
        // With the bare option, at most one tax number may follow: three or more arguments are
        // refused.
        if (arguments.size() > 2) return Refused(QStringLiteral("--history 后面最多一个税号"));
        if (arguments.size() == 2) {
            taxNo = arguments[1];
            // No tax number begins so: a mistyped option is refused, never looked up.
            if (taxNo.startsWith(QLatin1Char('-')))
                return Refused(QStringLiteral("不认识的参数“%1”").arg(taxNo));
            // A tax number whose normalised form is empty is refused rather than looked up.
            if (NormalTaxNumber(taxNo).isEmpty()) return Refused(QStringLiteral("--history 后面的税号是空的"));
        }
    } else {
        if (arguments.size() > 1) return Refused(QStringLiteral("--history 不能与其他参数同用"));
        // Skips "--history=" (sizeof kOption, 10 characters) to get the tax number.
        taxNo = first.mid(qsizetype(sizeof kOption));
        if (NormalTaxNumber(taxNo).isEmpty()) return Refused(QStringLiteral("--history= 后面缺少税号"));
    }
    // The tax number is stored in its normalised form, the one the history filter is given.
    line.taxNo = NormalTaxNumber(taxNo);
    return line;
}

// The core application lives until this function returns, across the whole read; only database
// errors are caught here, and any other exception leaves the function.
int RunHistoryCommand(const CommandLine &line, int argc, char *argv[]) {
    // No window and no display: the application object is the core one.
    QCoreApplication application(argc, argv);
    try {
        return PrintHistory(line);
    } catch (const EDatabaseError &error) {
        Complain(QStringLiteral("没有列出修改记录：%1").arg(error.Message()));
        return 1;
    }
}
