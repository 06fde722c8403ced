// Which register the program opens: a server named in the environment or the settings file,
// the environment first; without either, the register file.
#include "server_program.h"

#include "app/register_choice.h"
#include "db/database.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// One row when some schema of the server holds a table named dat, none otherwise, so a count of 1
// shows the program set up its register on that server.
const QString kHasTable = QStringLiteral("select 1 from pg_tables where tablename = 'dat'");

class RegisterChoice : public ::testing::Test {
  protected:
    // A settings file naming `server` as the register, after whatever else it holds.
    void WriteSettings(const QString &server, const QByteArray &before = {}) {
        // The ruvo folder must exist before the file is opened for writing; otherwise the open
        // fails and the ASSERT ends the test.
        QDir(config.path()).mkpath(QStringLiteral("ruvo"));
        QFile file(config.filePath(QStringLiteral("ruvo/ruvo.conf")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Whatever `before` holds comes first, so the register group is the last one in the file,
        // with another group's server line above it.
        file.write(before + "[register]\nserver=" + server.toUtf8() + "\n");
    }
    // Each test writes its settings and sets its environment before calling this, so the program
    // finds them as it starts.
    void Start() { program.emplace(config.path()); }

    TempProgramFolder folder;
    QTemporaryDir config;
    ShellRecorder shell;
    MessageBoxRecorder boxes;
    // Empty until Start, so the program starts only once a test has finished its own setup.
    std::optional<StartedProgram> program;
};

TEST_F(RegisterChoice, WithoutASettingTheRegisterIsTheFile) {
    Start();
    EXPECT_EQ(DefaultDatabase()->Kind(), TDatabase::TKind::File);
    EXPECT_TRUE(QFile::exists(folder.UserRegisterPath()));
    EXPECT_TRUE(boxes.Texts().empty());
}

// Nor a daily copy: the server's backups are the office's business.
TEST_F(RegisterChoice, TheSettingsFileNamesAServerAndNoFileIsMade) {
    ServerDatabase database;
    ASSERT_NO_FATAL_FAILURE(WriteSettings(database.Connection()));
    Start();
    EXPECT_EQ(DefaultDatabase()->Kind(), TDatabase::TKind::Server);
    EXPECT_TRUE(program->Form()->Query1->Active());
    EXPECT_EQ(RawConnection(database.Connection()).Count(kHasTable), 1);
    EXPECT_FALSE(QFile::exists(folder.UserRegisterPath()));
    EXPECT_FALSE(QFile::exists(folder.RegisterPath()));
    EXPECT_FALSE(QFile::exists(QDir(folder.UserDataPath()).filePath(QStringLiteral("backups"))));
    EXPECT_FALSE(QFile::exists(folder.FilePath(QStringLiteral("backups"))));
    EXPECT_TRUE(boxes.Texts().empty());
}

// Groups of others beside ours change nothing of which register is opened.
TEST_F(RegisterChoice, GroupsNotOursBesideTheServerLineChooseNothingElse) {
    ServerDatabase database;
    ASSERT_NO_FATAL_FAILURE(WriteSettings(database.Connection(), "[mail]\nserver=smtp.example\n"));
    Start();
    EXPECT_EQ(DefaultDatabase()->Kind(), TDatabase::TKind::Server);
    EXPECT_EQ(RawConnection(database.Connection()).Count(kHasTable), 1);
}

TEST_F(RegisterChoice, TheEnvironmentComesBeforeTheSettingsFile) {
    ServerDatabase inSettings, inEnvironment;
    ASSERT_NO_FATAL_FAILURE(WriteSettings(inSettings.Connection()));
    // Held to the end of the test, so the environment still names this server when the program
    // starts below.
    const ChosenRegister chosen(inEnvironment.Connection());
    Start();
    EXPECT_TRUE(DefaultDatabase()->Describe().contains(inEnvironment.Name()));
    EXPECT_EQ(RawConnection(inEnvironment.Connection()).Count(kHasTable), 1);
    // Nothing was created on the settings server, so it was never opened as the register.
    EXPECT_EQ(RawConnection(inSettings.Connection()).Count(kHasTable), 0);
}

TEST_F(RegisterChoice, AServerNamedWithAPasswordIsRefusedWithoutShowingIt) {
    ServerDatabase database;
    const QString password = QStringLiteral("Sekr3tWort");
    const ChosenRegister chosen(database.Connection() + QStringLiteral(" password=") + password);
    try {
        // Called directly rather than through Start, so the refusal reaches the test as an
        // EDatabaseError it can read.
        InstallRegisterDatabase();
        FAIL() << "a password in the connection string was taken";
    } catch (const EDatabaseError &error) {
        EXPECT_FALSE(error.Message().contains(password)) << error.Message().toStdString();
        EXPECT_TRUE(error.Message().contains(QStringLiteral("pgpass"))) << error.Message().toStdString();
    }
    // Refused, the program does not fall back to making a register file.
    EXPECT_FALSE(QFile::exists(folder.UserRegisterPath()));
}

} // namespace
