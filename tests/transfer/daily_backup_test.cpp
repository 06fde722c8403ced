/*
 * Tests BackUpRegisterDaily and BackUpRegisterToday against a register in a TransferFolder.
 * Together they cover one copy per day, named by its ISO date, in a backups folder beside the
 * register, and retention of the newest kBackupsKept copies whose names hold real dates. They also
 * cover failures that leave no file behind and give a reason, and owner-only permissions. The
 * fixture's folder supplies the register path and helpers to add rows, run SQL and write files.
 * Each test builds its state in that folder and reads the results back through QDir listings, a
 * TDatabase opened on the copy, or stat.
 */
#include "transfer/daily_backup.h"
#include "transfer_files.h"

#include "db/bulk_statement.h"
#include "register/register_file.h"
#include "sysutils/exceptions.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>

namespace {

// Both paths hang off the fixture's one TransferFolder, so the backups folder is looked for beside
// the register that is copied.
class DailyBackup : public ::testing::Test {
  protected:
    QDir Backups() const { return QDir(folder.FilePath(QStringLiteral("backups"))); }
    QString RegisterPath() const { return folder.FilePath(QStringLiteral("dat.sqlite")); }

    TransferFolder folder;
};

TEST_F(DailyBackup, CopiesTheRegisterOnceADayWhileItIsOpen) {
    folder.AddRow(QStringLiteral("91A"), QStringLiteral("甲"));
    // An open write transaction of the program's own connection: the copy holds the last
    // committed state.
    folder.Exec(QStringLiteral("BEGIN"));
    folder.AddRow(QStringLiteral("91UNCOMMITTED"));
    const QString made = BackUpRegisterDaily(RegisterPath(), QDate(2026, 12, 15));
    folder.Exec(QStringLiteral("COMMIT"));
    // The return value is the path of the copy just made: dat- plus the date in year-month-day
    // form.
    EXPECT_EQ(made, Backups().filePath(QStringLiteral("dat-2026-12-15.sqlite")));

    TDatabase copy(made);
    TBulkStatement rows(copy, QStringLiteral("select qysh, qymc from dat"));
    ASSERT_TRUE(rows.Next());
    EXPECT_EQ(std::get<QString>(rows.Value(0, TFieldType::ftString)), QStringLiteral("91A"));
    // A second row here would mean the uncommitted insert had reached the copy.
    EXPECT_FALSE(rows.Next());

    // The same day again keeps the first copy.
    EXPECT_EQ(BackUpRegisterDaily(RegisterPath(), QDate(2026, 12, 15)), QString());
    // An empty return means no copy was made, and the listing shows that no second file was
    // written either.
    EXPECT_EQ(Backups().entryList(QDir::Files), QStringList{"dat-2026-12-15.sqlite"});
}

TEST_F(DailyBackup, KeepsTheNewestThirtyAndLeavesOtherFilesAlone) {
    ASSERT_TRUE(QDir().mkpath(Backups().path()));
    // A file not named dat-* sits among the copies; retention must neither count nor delete it.
    QFile(Backups().filePath(QStringLiteral("notes.txt"))).open(QIODevice::WriteOnly);
    const QDate first(2026, 10, 1);
    // Thirty-five days from 1 October give 35 copies; the checks below keep day 5 as the oldest,
    // so kBackupsKept is 30 and days 0 to 4 are removed.
    for (int day = 0; day < 35; ++day)
        BackUpRegisterDaily(RegisterPath(), first.addDays(day));
    // Sorting by name orders the copies by date, because the ISO date in each name sorts as its
    // days do.
    const QStringList kept = Backups().entryList({QStringLiteral("dat-*")}, QDir::Files, QDir::Name);
    ASSERT_EQ(kept.size(), kBackupsKept);
    EXPECT_EQ(kept.first(), QStringLiteral("dat-%1.sqlite").arg(first.addDays(5).toString(Qt::ISODate)));
    EXPECT_EQ(kept.last(), QStringLiteral("dat-%1.sqlite").arg(first.addDays(34).toString(Qt::ISODate)));
    EXPECT_TRUE(Backups().exists(QStringLiteral("notes.txt")));
}

TEST_F(DailyBackup, AFailureLeavesNoCopyAndIsReported) {
    // Each case sets up a failure in or around the backups folder; the same call must then throw
    // and leave nothing there.
    struct Case {
        const char *name;
        void (*arrange)(const QString &backups, const TransferFolder &folder);
        QString source;
    };
    const Case cases[] = {
        {"the backups folder cannot be made: a file stands in its place",
         [](const QString &backups, const TransferFolder &) { QFile(backups).open(QIODevice::WriteOnly); },
         RegisterPath()},
        // The copy is begun, its file made, and the source turns out to be no database.
        {"the copy fails part way",
         [](const QString &backups, const TransferFolder &folder) {
             ASSERT_TRUE(QDir().mkpath(backups));
             folder.WriteFile(QStringLiteral("broken.sqlite"), QByteArray(8192, 'x'));
         },
         folder.FilePath(QStringLiteral("broken.sqlite"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both removals run because the previous case may have left the backups path as a plain
        // file or as a folder; QFile::remove clears the first, removeRecursively the second.
        QFile::remove(Backups().path());
        Backups().removeRecursively();
        ASSERT_NO_FATAL_FAILURE(c.arrange(Backups().path(), folder));
        QString reason;
        // A failure may arrive as the program's Exception or as a standard exception, and either
        // must carry a non-empty message.
        try {
            BackUpRegisterDaily(c.source, QDate(2026, 12, 15));
            ADD_FAILURE() << "no failure";
        } catch (const Exception &error) {
            reason = error.Message();
        } catch (const std::exception &error) {
            reason = QString::fromLocal8Bit(error.what());
        }
        EXPECT_FALSE(reason.isEmpty()) << "the failure gives no reason";
        // Nothing that could pass for today's copy, whole or cut short.
        EXPECT_EQ(Backups().entryList(QDir::Files | QDir::Hidden), QStringList()) << reason.toStdString();
    }
}

TEST_F(DailyBackup, AtStartAFileThatIsNotARegisterIsNeitherCopiedNorAStopper) {
    const QString foreign = folder.WriteFile(QStringLiteral("other.sqlite"), QByteArray(4096, 'x'));
    auto database = MakeRegisterDatabase(foreign);
    // Standard error is captured so the test can find the failure notice there, while the call
    // itself must not throw and must not create the backups folder.
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(BackUpRegisterToday(database.get()));
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_NE(told.find("备份没有做成"), std::string::npos) << told;
    EXPECT_FALSE(Backups().exists());
}

// The copies hold names and telephone numbers: the user's alone whatever the umask, and a
// folder an older program made readable to all is closed again.
TEST_F(DailyBackup, FolderAndCopiesAreTheUsersAloneUnderAnOpenUmask) {
    // Under umask 022, new files would be readable by group and others. The folder is then opened
    // to them by hand (0755), as an older program might have left it, and an old copy is written
    // under that umask.
    const mode_t before = ::umask(022);
    ASSERT_TRUE(QDir().mkpath(Backups().path()));
    ASSERT_TRUE(QFile::setPermissions(Backups().path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                            QFile::ReadOther | QFile::ExeOther |
                                                            QFile::ReadGroup | QFile::ExeGroup));
    // This copy was not made by the backup run, yet it too must end at 0600, so the run also
    // tightens copies already there.
    const QString old = folder.WriteFile(QStringLiteral("backups/dat-2026-12-14.sqlite"), "old copy");
    const QString made = BackUpRegisterDaily(RegisterPath(), QDate(2026, 12, 15));
    ::umask(before);
    const auto mode = [](const QString &path) {
        struct stat info {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
        // Only the permission bits, setuid, setgid and sticky included, are compared.
        return info.st_mode & 07777;
    };
    EXPECT_EQ(mode(Backups().path()), 0700u);
    EXPECT_EQ(mode(made), 0600u);
    EXPECT_EQ(mode(old), 0600u);
}

TEST_F(DailyBackup, RetentionCountsOnlyRealDatesAndKeepsTheCopyJustMadeWhenTheClockWentBack) {
    ASSERT_TRUE(QDir().mkpath(Backups().path()));
    // These names match dat-* but name days that do not exist: day 32, month 13 and 30 February.
    const QStringList impossible = {"dat-2020-01-32.sqlite", "dat-2020-13-01.sqlite", "dat-2099-02-30.sqlite"};
    for (const QString &name : impossible)
        folder.WriteFile(QStringLiteral("backups/") + name, "not a copy of a day");
    const QDate first(2026, 11, 1);
    for (int day = 0; day < kBackupsKept; ++day)
        BackUpRegisterDaily(RegisterPath(), first.addDays(day));
    // Set back by a year: that day's copy is made and kept; the oldest of the others goes.
    const QString made = BackUpRegisterDaily(RegisterPath(), QDate(2025, 11, 1));
    EXPECT_TRUE(QFile::exists(made));
    const QStringList copies = Backups().entryList({QStringLiteral("dat-*")}, QDir::Files, QDir::Name);
    // Thirty real copies plus the three impossible names: the 2025 copy came in, and 2026-11-01,
    // the oldest of the others, went.
    EXPECT_EQ(copies.size(), kBackupsKept + impossible.size());
    for (const QString &name : impossible)
        EXPECT_TRUE(copies.contains(name)) << name.toStdString();
    EXPECT_TRUE(copies.contains(QStringLiteral("dat-2025-11-01.sqlite")));
    EXPECT_FALSE(copies.contains(QStringLiteral("dat-2026-11-01.sqlite")));
    EXPECT_TRUE(copies.contains(QStringLiteral("dat-2026-11-02.sqlite")));
    EXPECT_TRUE(copies.contains(QStringLiteral("dat-2026-11-30.sqlite")));
}

} // namespace
