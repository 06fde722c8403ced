// The program's own saves in the register's history, on each engine: the entry row's under
// an operation of its own, the grid's as the grid's, each as this desk's (or login role's).
#include "other_program.h"
#include "server_program.h"

#include <pwd.h>
#include <unistd.h>

namespace {

const char kEntries[] = "select who, via, coalesce(cast(op as text),''), kind, qysh, "
                        "coalesce(cast(old_qymc as text),''), coalesce(cast(new_qymc as text),'') "
                        "from dat_history where via<>'other' order by id";
enum Column { kWho, kVia, kOp, kKind, kQysh, kOldName, kNewName };

// The register, the program's start and the reading of the history on a file.
struct OnAFile : ProgramGridTest {
    void StartWith(const QString &taxNo) {
        AddRow(taxNo, 10);
        Start();
    }
    OtherProgram Reader() { return OtherProgram(TEngine::File, folder.RegisterPath()); }
    static QString Own() { return QString::fromLocal8Bit(::getpwuid(::getuid())->pw_name); }
};

// The same on a server.
struct OnAServer : ServerProgramTest {
    void StartWith(const QString &taxNo) {
        CreateServerRegister();
        AddServerRow(taxNo, 10);
        StartOnServer();
    }
    OtherProgram Reader() { return OtherProgram(TEngine::Server, database.Connection()); }
    QString Own() { return other->Scalar(QStringLiteral("select session_user")).value_or(QString()); }
};

template <class Engine> class ProgramHistory : public Engine {
  protected:
    std::vector<QStringList> Entries() { return this->Reader().Rows(QString::fromLatin1(kEntries)); }
    // The officer's save of a known enterprise with a new name, through the entry row.
    void SaveThroughTheEntryRow(const QString &taxNo, const QString &name) {
        this->Click(this->form->SpeedButton1);
        this->Click(this->form->Edit1);
        this->Type(taxNo);
        this->Click(this->form->Edit2);
        this->form->Edit2->SetText(QString());
        this->Type(name);
        this->Click(this->form->BitBtn1);
    }
};

using Engines = ::testing::Types<OnAFile, OnAServer>;
TYPED_TEST_SUITE(ProgramHistory, Engines);

TYPED_TEST(ProgramHistory, TheEntryRowSTheGridSAndEachOnesOperation) {
    ASSERT_NO_FATAL_FAILURE(this->StartWith(QStringLiteral("H1")));
    this->SaveThroughTheEntryRow(QStringLiteral("H1"), QStringLiteral("第一次"));
    this->SaveThroughTheEntryRow(QStringLiteral("H1"), QStringLiteral("第二次"));
    std::vector<QStringList> entries = this->Entries();
    ASSERT_EQ(entries.size(), 2u);
    for (const QStringList &entry : entries) {
        EXPECT_EQ(entry[kWho], this->Own());
        EXPECT_EQ(entry[kVia], "entry");
        EXPECT_EQ(entry[kKind], "update");
        EXPECT_EQ(entry[kQysh], "H1");
        EXPECT_GT(entry[kOp].toLongLong(), 0);
    }
    EXPECT_NE(entries[0][kOp], entries[1][kOp]) << "each save an operation of its own";
    EXPECT_EQ(entries[1][kOldName], "第一次");
    EXPECT_EQ(entries[1][kNewName], "第二次");

    // A name typed into the grid, posted by the move to the next row.
    this->ClickCell(1, this->DisplayRowOf(QStringLiteral("H1")));
    this->Type(QStringLiteral("表格改"));
    this->Key(Qt::Key_Down);
    entries = this->Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2][kVia], "grid");
    EXPECT_EQ(entries[2][kWho], this->Own());
    EXPECT_EQ(entries[2][kOldName], "第二次");
    EXPECT_EQ(entries[2][kNewName], "表格改");
    EXPECT_TRUE(this->boxes.Texts().empty());
}

// A history table damaged on a file: said once at the start, and the saves go on unrecorded.
class DamagedHistory : public ProgramHistory<OnAFile> {};

TEST_F(DamagedHistory, IsToldOnceAtTheStartAndSavesGoOn) {
    AddRow(QStringLiteral("H1"), 10);
    Reader().Exec(QStringLiteral("DROP TABLE IF EXISTS dat_history; CREATE TABLE dat_history (id integer, remark text)"));
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_TRUE(boxes.Texts()[0].contains(QStringLiteral("修改记录"))) << boxes.Texts()[0].toStdString();
    SaveThroughTheEntryRow(QStringLiteral("H1"), QStringLiteral("照常保存"));
    EXPECT_EQ(Stored(QStringLiteral("H1")).qymc, QStringLiteral("照常保存"));
    EXPECT_EQ(boxes.Texts().size(), 1u) << "told once";
    EXPECT_EQ(Reader().Scalar(QStringLiteral("select count(*) from dat_history")), "0");
}

} // namespace
