#include "raw_xlsx.h"
#include "transfer_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

struct Finished {
    int status = -1;
    long peakKilobytes = 0; // of the program and every process it waited for
    QString out, err;
};

// The program copied beside the test's register and run with no display, its peak memory
// taken from the kernel's account of it when it ends.
Finished RunRuvo(TransferFolder &folder, const QStringList &arguments) {
    const QString program = folder.FilePath(QStringLiteral("ruvo"));
    if (!QFile::exists(program) && !QFile::copy(QStringLiteral(RUVO_EXE), program)) return {};
    std::vector<QByteArray> env;
    for (char **e = environ; *e; ++e) {
        const QByteArray entry(*e);
        for (const char *drop : {"DISPLAY=", "WAYLAND_DISPLAY=", "RUVO_REGISTER=", "XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "QT_QPA_PLATFORM="})
            if (entry.startsWith(drop)) goto next;
        env.push_back(entry);
    next:;
    }
    env.push_back("QT_QPA_PLATFORM=xcb");
    env.push_back("XDG_DATA_HOME=" + folder.FilePath(QStringLiteral("data")).toUtf8());
    env.push_back("XDG_CONFIG_HOME=" + folder.FilePath(QStringLiteral("config")).toUtf8());
    std::vector<QByteArray> args{program.toUtf8()};
    for (const QString &argument : arguments)
        args.push_back(argument.toUtf8());
    std::vector<char *> argv, envp;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (QByteArray &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const QByteArray outPath = folder.FilePath(QStringLiteral("out.txt")).toUtf8(),
                     errPath = folder.FilePath(QStringLiteral("err.txt")).toUtf8(), here = QDir::tempPath().toUtf8();
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(here.constData()) != 0) _exit(127);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    Finished finished;
    rusage usage{};
    if (pid < 0 || wait4(pid, &finished.status, 0, &usage) != pid) return {};
    finished.peakKilobytes = usage.ru_maxrss;
    QFile out(QString::fromUtf8(outPath)), err(QString::fromUtf8(errPath));
    if (out.open(QIODevice::ReadOnly)) finished.out = QString::fromUtf8(out.readAll());
    if (err.open(QIODevice::ReadOnly)) finished.err = QString::fromUtf8(err.readAll());
    return finished;
}

constexpr qint64 kCellBytes = qint64(200) << 20;
// What the program holds at most for such a file: far less than the cell.
constexpr long kBoundKilobytes = 160 * 1024;

// A workbook of 205 KB whose second row is one cell of 200 MB: its text is cut while it is
// read, the row refused by its line, the rest imported; the program's memory stays bounded.
TEST(HostileWorkbook, OneHugeCellIsRefusedByItsLineWithoutTakingTheMemoryOfIt) {
    TransferFolder folder;
    const QString path = folder.FilePath(QStringLiteral("huge-cell.xlsx"));
    ASSERT_TRUE(WriteRawXlsx(path, {{"<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>企业税号</t></is>"
                                     "</c></row><row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>91A000000000000</t></is></c></row>"
                                     "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>"},
                                    {QByteArray(1 << 20, 'A'), kCellBytes >> 20},
                                    {"</t></is></c></row><row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>91B000000000000</t></is></c>"
                                     "</row></sheetData></worksheet>"}}));
    EXPECT_LT(QFileInfo(path).size(), 400 << 10);
    const Finished ruvo = RunRuvo(folder, {QStringLiteral("--import"), path, QStringLiteral("--dry-run")});
    ASSERT_TRUE(WIFEXITED(ruvo.status)) << "ended by signal " << WTERMSIG(ruvo.status);
    EXPECT_EQ(WEXITSTATUS(ruvo.status), 0) << ruvo.err.toStdString();
    EXPECT_TRUE(ruvo.out.contains(QStringLiteral("新增 2 户"))) << ruvo.out.toStdString();
    EXPECT_TRUE(ruvo.err.contains(QStringLiteral("第 3 行：这一行太长"))) << ruvo.err.toStdString();
    EXPECT_GT(ruvo.peakKilobytes, 0);
    std::printf("peak resident %ld MB\n", ruvo.peakKilobytes / 1024);
    EXPECT_LT(ruvo.peakKilobytes, kBoundKilobytes) << "peak resident " << ruvo.peakKilobytes / 1024 << " MB";
}

} // namespace
