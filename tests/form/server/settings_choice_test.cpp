// The settings file and the register it names: what ruvo does not know of it never changes
// the register opened, it is never written by ruvo, and one it cannot read is said.
#include "server_program.h"

#include "app/register_choice.h"
#include "db/database.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

class SettingsChoice : public ::testing::Test {
  protected:
    QString SettingsPath() const { return config.filePath(QStringLiteral("ruvo/ruvo.conf")); }
    void WriteSettings(const QByteArray &text) {
        QDir(config.path()).mkpath(QStringLiteral("ruvo"));
        QFile file(SettingsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    QByteArray SettingsText() const {
        QFile file(SettingsPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    TempProgramFolder folder;
    QTemporaryDir config;
    ShellRecorder shell;
    MessageBoxRecorder boxes;
};

// A [General] group is what QSettings itself writes for keys without a group.
TEST_F(SettingsChoice, AGeneralGroupBesideTheServerLineStillOpensTheServerAndIsNeverWritten) {
    ServerDatabase database;
    const QByteArray text = "[General]\ntheme=dark\n\n[register]\nserver=" + database.Connection().toUtf8() +
                            "\n\n[grid]\ncolumns=nonsense\n";
    ASSERT_NO_FATAL_FAILURE(WriteSettings(text));
    {
        StartedProgram program(config.path());
        EXPECT_EQ(DefaultDatabase()->Kind(), TDatabase::TKind::Server);
        EXPECT_TRUE(program.Form()->Query1->Active());
        // A column moved would be kept in a settings file of ours alone.
        program.Form()->DBGrid1->OnColumnLayoutChanged(nullptr);
    }
    EXPECT_FALSE(QFile::exists(folder.UserRegisterPath())) << "never a register file instead";
    EXPECT_FALSE(QFile::exists(folder.RegisterPath()));
    EXPECT_EQ(SettingsText(), text);
    SetDefaultDatabase(nullptr);
}

// Which register to open is then unknown: said in words the officer can act on, never a
// silent switch to a file.
TEST_F(SettingsChoice, ASettingsFileThatCannotBeReadIsSaidAndNoRegisterIsChosen) {
    QDir(config.path()).mkpath(QStringLiteral("ruvo/ruvo.conf")); // a folder in the file's place
    const QByteArray home = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    try {
        InstallRegisterDatabase();
        ADD_FAILURE() << "a register was chosen";
    } catch (const EDatabaseError &error) {
        EXPECT_TRUE(error.Message().contains(SettingsPath())) << error.Message().toStdString();
        EXPECT_TRUE(error.Message().contains(QStringLiteral("无法读取"))) << error.Message().toStdString();
    }
    qputenv("XDG_CONFIG_HOME", home);
    EXPECT_FALSE(QFile::exists(folder.UserRegisterPath()));
}

} // namespace
