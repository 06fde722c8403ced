#include "transfer/workbook_cells.h"
#include "transfer/workbook_child.h"

#include <csignal>
#include <memory>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A reader that gives two rows and then does what a faulty library might.
enum class Fault { None, Crash, ExhaustMemory, Throw };
Fault fault = Fault::None;

class FaultySheet : public WorkbookSheet {
  public:
    bool Next(WorkbookRow &row) override {
        if (given_ == 2) {
            if (fault == Fault::Crash) std::raise(SIGSEGV);
            if (fault == Fault::ExhaustMemory) {
                // Address space rather than touched pages: the limit is on the former.
                std::vector<std::unique_ptr<char[]>> hoard;
                for (;;)
                    hoard.emplace_back(new char[std::size_t(64) << 20]);
            }
            if (fault == Fault::Throw) throw WorkbookError{QStringLiteral("工作簿已损坏：第 3 行")};
            return false;
        }
        row.line = ++given_;
        row.cells.assign(2, WorkbookCell());
        SetTextCell(row.cells[0], "91A" + std::to_string(given_));
        SetNumberCell(row.cells[1], 23456789012345, {false, QStringLiteral("000000000000000")}, false);
        row.cells[1].formula = true;
        return true;
    }
    qint64 WorkDone() const override { return given_; }
    qint64 TotalWork() const override { return 3; }

  private:
    int given_ = 0;
};

class FaultyBook : public Workbook {
  public:
    int SheetCount() const override { return 2; }
    QString SheetName(int index) const override { return index ? QStringLiteral("登记簿") : QStringLiteral("说明"); }
    std::unique_ptr<WorkbookSheet> OpenSheet(int) override { return std::make_unique<FaultySheet>(); }
};

std::unique_ptr<Workbook> OpenFaulty(const QString &) {
    return std::make_unique<FaultyBook>();
}

struct ChildCase {
    const char *name;
    Fault fault;
    const char *message; // nullptr: the sheet ends well
    // Rows that reach ruvo: a child that dies takes the rows it had not yet sent with it
    // (the file is refused whole then, so none would be kept).
    std::size_t rows;
};

void PrintTo(const ChildCase &c, std::ostream *os) {
    *os << c.name;
}

class ChildReader : public ::testing::TestWithParam<ChildCase> {};

// What the child read reaches ruvo whole; how the child ended is a message, and ruvo goes on.
TEST_P(ChildReader, HandsBackRowsAndTurnsItsEndIntoAMessage) {
    fault = GetParam().fault;
    const auto book = OpenInChildProcess(QStringLiteral("unused"), OpenFaulty);
    ASSERT_EQ(book->SheetCount(), 2);
    EXPECT_EQ(book->SheetName(1), QStringLiteral("登记簿"));
    const auto sheet = book->OpenSheet(1);
    std::vector<WorkbookRow> rows;
    QString message;
    try {
        for (WorkbookRow row; sheet->Next(row);)
            rows.push_back(row);
    } catch (const WorkbookError &error) {
        message = error.message;
    }
    ASSERT_EQ(rows.size(), GetParam().rows);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].line, qint64(i) + 1);
        EXPECT_EQ(rows[i].cells.at(0).text, "91A" + std::to_string(i + 1));
        EXPECT_EQ(rows[i].cells.at(1).ShownText(), "023456789012345");
        EXPECT_TRUE(rows[i].cells.at(1).formula);
    }
    if (GetParam().message)
        EXPECT_TRUE(message.contains(QString::fromUtf8(GetParam().message))) << message.toStdString();
    else
        EXPECT_TRUE(message.isEmpty()) << message.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Ends, ChildReader,
                         ::testing::Values(ChildCase{"Well", Fault::None, nullptr, 2},
                                           ChildCase{"ByACrash", Fault::Crash, "出了故障（信号 11）", 0},
                                           ChildCase{"ByRunningOutOfMemory", Fault::ExhaustMemory, "内存不够", 2},
                                           ChildCase{"ByItsOwnError", Fault::Throw, "第 3 行", 2}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
