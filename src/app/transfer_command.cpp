#include "app/transfer_command.h"

#include "app/command_line.h"

#include "app/program_directory.h"
#include "app/register_choice.h"
#include "register/register_file.h"
#include "register/server_schema.h"
#include "sysutils/datetime.h"
#include "sysutils/exceptions.h"
#include "transfer/register_export.h"
#include "transfer/register_import.h"
#include "ui/write_refusals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

namespace {

void Print(std::FILE *stream, const QString &text) {
    std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), stream);
    std::fflush(stream);
}

// The register the program would open.
QString RegisterPath() {
    return QDir(RegisterDirectory()).absoluteFilePath(QString::fromLatin1(kRegisterFileName));
}

int Import(const CommandLine &request) {
    ImportOptions options;
    options.dryRun = request.dryRun;
    options.today = qint64(Date().Value);
    options.refused = [](const RefusedLine &line) { Print(stderr, RefusedLineText(line)); };
    options.warned = options.refused;
    // A trial never makes a register file: without one it runs on an empty one of its own.
    // A server register is worked on where it is; a trial there leaves it unchanged too.
    const QString server = ChosenServerRegister();
    QTemporaryDir scratch;
    const bool trialWithoutRegister =
        server.isEmpty() && request.dryRun && !QFileInfo::exists(RegisterPath());
    if (server.isEmpty() && !trialWithoutRegister) MakeRegisterDirectory();
    const QString path =
        trialWithoutRegister ? scratch.filePath(QString::fromLatin1(kRegisterFileName)) : RegisterPath();
    try {
        const auto database =
            server.isEmpty() ? MakeRegisterDatabase(path) : MakeServerRegisterDatabase(server);
        Print(stdout, ImportSummaryText(ImportRegister(*database, request.file, options)));
        return 0;
    } catch (const ImportFailure &failure) {
        Print(stderr, QStringLiteral("没有导入：%1").arg(failure.message));
    } catch (const EDatabaseError &error) {
        // The commit's answer lost: imported or not, only the register can tell.
        Print(stderr, error.Cause() == TDbErrorCause::Unconfirmed
                          ? QStringLiteral("%1：%2").arg(UnconfirmedSaveText, error.Message())
                          : QStringLiteral("没有导入，登记簿没有改动：%1").arg(error.Message()));
    }
    return 1;
}

int Export(const CommandLine &request) {
    if (!IsExportFileName(request.file)) {
        Print(stderr, QStringLiteral("没有导出：只能导出为 .csv 或 .xlsx 文件"));
        return 1;
    }
    // Exporting never makes a register file where there was none.
    const QString server = ChosenServerRegister();
    if (server.isEmpty() && !QFileInfo::exists(RegisterPath())) {
        Print(stderr, QStringLiteral("没有导出：登记簿 %1 不存在").arg(RegisterPath()));
        return 1;
    }
    try {
        const auto database =
            server.isEmpty() ? MakeRegisterDatabase(RegisterPath()) : MakeServerRegisterDatabase(server);
        const qint64 rows = ExportRegister(*database, request.file);
        Print(stdout, QStringLiteral("已导出 %1 户到 %2。").arg(rows).arg(request.file));
        return 0;
    } catch (const ExportFailure &failure) {
        Print(stderr, QStringLiteral("没有导出：%1").arg(failure.message));
    } catch (const EDatabaseError &error) {
        Print(stderr, QStringLiteral("没有导出：%1").arg(error.Message()));
    }
    return 1;
}

} // namespace

int RunTransferCommand(const CommandLine &line, int argc, char *argv[]) {
    // No window and no display: the application object is the core one.
    QCoreApplication application(argc, argv);
    try {
        return line.mode == CommandLine::Mode::Import ? Import(line) : Export(line);
    } catch (const EDatabaseError &error) { // the settings file naming the register is unreadable
        Print(stderr, error.Message());
        return 1;
    }
}
