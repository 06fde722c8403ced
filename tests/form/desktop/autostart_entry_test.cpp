// The start-at-login entry for a program whose path holds the characters a desktop entry
// must escape: read back by GLib's own desktop-entry reader (gio launch), the entry starts
// that very program with the argument "1". A path no entry can hold is refused, no file written.
#include "desktop/autostart.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

struct PathCase {
    const char *name;
    const char *folder; // the folder the program lies in
};

const PathCase kPaths[] = {
    {"Newline", "line\nbreak"},
    {"TabAndCarriageReturn", "tab\tand\rreturn"},
    {"QuotingCharacters", "quote \" dollar $HOME backtick `id` backslash \\n"},
    {"SpacesAndChinese", "税务 登记"},
};

class AutostartPath : public testing::TestWithParam<PathCase> {};

TEST_P(AutostartPath, TheEntryStartsThatProgramWithArgumentOne) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QString::fromUtf8(GetParam().folder));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString program = folder + QStringLiteral("/ruvo");
    const QString seen = dir.filePath(QStringLiteral("seen"));
    {
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s\\0' \"$0\" \"$@\" > \"$RUVO_SEEN\"\n");
        script.close();
        script.setPermissions(script.permissions() | QFile::ExeOwner);
    }
    const QString entryPath = dir.filePath(QStringLiteral("ruvo.desktop"));
    {
        QFile entry(entryPath);
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(AutostartEntryFor(program));
    }

    QProcess validate;
    validate.start(QStringLiteral("desktop-file-validate"), {entryPath});
    ASSERT_TRUE(validate.waitForFinished(20000));
    EXPECT_EQ(validate.exitCode(), 0) << validate.readAll().toStdString();

    QProcess launch;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("RUVO_SEEN"), seen);
    launch.setProcessEnvironment(environment);
    launch.start(QStringLiteral("gio"), {QStringLiteral("launch"), entryPath});
    ASSERT_TRUE(launch.waitForFinished(20000));
    ASSERT_EQ(launch.exitCode(), 0) << launch.readAllStandardError().toStdString();
    QByteArray arguments;
    for (int round = 0; round < 200 && arguments.isEmpty(); ++round) {
        QThread::msleep(100);
        QFile file(seen);
        if (file.open(QIODevice::ReadOnly)) arguments = file.readAll();
    }
    EXPECT_EQ(arguments, program.toUtf8() + '\0' + "1" + '\0');
}

INSTANTIATE_TEST_SUITE_P(Paths, AutostartPath, testing::ValuesIn(kPaths),
                         [](const auto &info) { return std::string(info.param.name); });

// GLib looks for the program before it undoes "%%", so a percent sign is checked on the text.
TEST(AutostartEntry, APercentSignIsDoubledInTheExecLine) {
    EXPECT_TRUE(AutostartEntryFor(QStringLiteral("/opt/100%/ruvo")).contains("Exec=\"/opt/100%%/ruvo\" 1\n"));
}

TEST(AutostartEntry, APathWithAControlCharacterNoEntryHoldsIsRefused) {
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    const QString failure = SetAutostart(true, QStringLiteral("/opt/ru\x01vo/ruvo"));
    const bool written = QFile::exists(AutostartEntryPath());
    if (saved.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
    EXPECT_FALSE(failure.isEmpty());
    EXPECT_FALSE(written);
}

} // namespace
