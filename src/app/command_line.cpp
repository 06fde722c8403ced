/*
 * Turns the program's arguments into a CommandLine and answers every mode except the window.
 * AnswerCommandLine decodes argv, ReadCommandLine classifies it, and the switch either prints
 * help, version or a refusal, or hands the line to the history or transfer command. History
 * options are sorted out before import and export are parsed, so the two parsers never both claim
 * an argument.
 */
#include "app/command_line.h"

#include "app/history_command.h"
#include "app/transfer_command.h"

#include <cstdio>

namespace {

constexpr char kUsage[] = "用法：ruvo [1]\n"
                          "　　　ruvo --import 文件 [--dry-run]\n"
                          "　　　ruvo --export 文件.csv|文件.xlsx\n"
                          "　　　ruvo --history [税号]\n"
                          "　　　ruvo --help | --version\n";

constexpr char kHelp[] = "发票购买预警：企业购票登记与逾期提醒。\n"
                         "\n"
                         "  （无参数）              启动程序窗口\n"
                         "  1                       启动时窗口收起，只在通知区域显示图标\n"
                         "  --import 文件           把 .csv、.xlsx 或 .xls 文件中的企业并入登记簿，\n"
                         "                          也可写作 --import=文件\n"
                         "  --dry-run               与 --import 同用：只检查并报告，登记簿不改动\n"
                         "  --export 文件           把登记簿导出为 .csv 或 .xlsx 文件，也可写作 --export=文件\n"
                         "  --history [税号]        把登记簿的修改记录（全部，或一户企业的）以 CSV\n"
                         "                          写到标准输出，供审计\n"
                         "  --help                  显示本说明后退出\n"
                         "  --version               显示版本后退出\n"
                         "\n"
                         "导入、导出和修改记录不开窗口，也不影响正在运行的 ruvo；结果写在标准输出，\n"
                         "被拒绝的行和错误写在标准错误。其他参数一律拒绝（退出码 2）。\n"
                         "\n"
                         "登记簿：程序所在文件夹中有 dat.sqlite 时即用它；否则用\n"
                         "$XDG_DATA_HOME/ruvo/dat.sqlite（默认 ~/.local/share/ruvo/dat.sqlite），\n"
                         "首次启动时创建。\n"
                         "\n"
                         "服务器上的登记簿（办公室共用一本）：环境变量 RUVO_REGISTER，或\n"
                         "$XDG_CONFIG_HOME/ruvo/ruvo.conf（默认 ~/.config/ruvo/ruvo.conf）中\n"
                         "[register] 一节的 server=，写 PostgreSQL 的 libpq 连接串或服务名；\n"
                         "两者都有时以环境变量为准。密码只放在 ~/.pgpass 或服务文件中。\n";

// Only mode and problem are set; every other field keeps its default, so a refused line carries no
// file, tax number or dry-run flag.
CommandLine Invalid(const QString &problem) {
    CommandLine line;
    line.mode = CommandLine::Mode::Invalid;
    line.problem = problem;
    return line;
}

// The exit code comes from the flush alone: text that cannot be pushed out to the stream gives 1,
// otherwise 0.
int Print(std::FILE *stream, const QString &text) {
    std::fputs(text.toUtf8().constData(), stream);
    return std::fflush(stream) == 0 ? 0 : 1;
}

} // namespace

QString CommandLineUsage() {
    return QString::fromUtf8(kUsage);
}

CommandLine ReadCommandLine(const QStringList &arguments) {
    CommandLine line;
    // No arguments leaves the default mode, Window, with narrowed false.
    if (arguments.isEmpty()) return line;
    // "1", --help and --version count only when alone; "--help --dry-run" goes on to the loop,
    // where "--help" is refused as an unknown argument.
    if (arguments.size() == 1) {
        const QString &only = arguments.front();
        if (only == QLatin1String("1")) {
            line.narrowed = true;
            return line;
        }
        if (only == QLatin1String("--help")) {
            line.mode = CommandLine::Mode::Help;
            return line;
        }
        if (only == QLatin1String("--version")) {
            line.mode = CommandLine::Mode::Version;
            return line;
        }
    }
    // Any argument that is --history or starts with "--history=" is settled here, as a history
    // line or its refusal, so the loop below never sees it.
    if (const std::optional<CommandLine> history = ReadHistoryCommandLine(arguments)) return *history;
    bool dryRun = false;
    std::optional<CommandLine::Mode> mode;
    // For example ["--dry-run", "--import", "a.csv"] sets dryRun, then matches --import and takes
    // "a.csv" as the file, giving Import with dryRun true.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        if (arg == QLatin1String("--dry-run")) {
            if (dryRun) return Invalid(QStringLiteral("--dry-run 写了两次"));
            dryRun = true;
            continue;
        }
        std::optional<CommandLine::Mode> asked;
        QString option;
        for (const auto &[name, kind] : {std::pair{QLatin1String("--import"), CommandLine::Mode::Import},
                                         std::pair{QLatin1String("--export"), CommandLine::Mode::Export}}) {
            // The '=' is required after the name, so "--importx" matches neither option and is
            // refused as unknown.
            if (arg == name || arg.startsWith(name + QLatin1Char('='))) {
                asked = kind;
                option = name;
            }
        }
        if (!asked) return Invalid(QStringLiteral("不认识的参数“%1”").arg(arg));
        if (mode) return Invalid(QStringLiteral("--import 与 --export 只能有一个"));
        mode = asked;
        if (arg == option) {
            if (++i >= arguments.size()) return Invalid(QStringLiteral("%1 后面缺少文件名").arg(option));
            line.file = arguments[i];
        } else {
            // Skips the name and the '=': "--export=out.xlsx" gives "out.xlsx"; "--export=" gives
            // an empty file, refused just below.
            line.file = arg.mid(option.size() + 1);
        }
        if (line.file.isEmpty()) return Invalid(QStringLiteral("%1 后面缺少文件名").arg(option));
    }
    // Every other argument returns or sets a mode inside the loop, and a second --dry-run is
    // refused, so a line reaching here without a mode was "--dry-run" alone.
    if (!mode) return Invalid(QStringLiteral("--dry-run 只能与 --import 同用"));
    if (dryRun && *mode != CommandLine::Mode::Import)
        return Invalid(QStringLiteral("--dry-run 只能与 --import 同用"));
    line.mode = *mode;
    line.dryRun = dryRun;
    return line;
}

std::optional<int> AnswerCommandLine(int argc, char *argv[]) {
    QStringList arguments;
    // argv[0], the program's name, is skipped; each argument is decoded in the locale's 8-bit
    // encoding.
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine line = ReadCommandLine(arguments);
    switch (line.mode) {
    case CommandLine::Mode::Window:
        return std::nullopt;
    case CommandLine::Mode::Help:
        return Print(stdout, CommandLineUsage() + QString::fromUtf8(kHelp));
    case CommandLine::Mode::Version:
        return Print(stdout, QStringLiteral("ruvo " RUVO_VERSION "\n"));
    case CommandLine::Mode::Invalid:
        // The problem comes first, then the usage, both on standard error; the code is 2 whether
        // or not printing succeeded.
        Print(stderr, QStringLiteral("ruvo：%1\n%2").arg(line.problem, CommandLineUsage()));
        return 2;
    case CommandLine::Mode::History:
        return RunHistoryCommand(line, argc, argv);
    case CommandLine::Mode::Import:
    case CommandLine::Mode::Export:
        break;
    }
    // Only Import and Export leave the switch without returning, so only they reach the transfer
    // command.
    return RunTransferCommand(line, argc, argv);
}
