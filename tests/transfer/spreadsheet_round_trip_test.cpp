#include "transfer/register_export.h"
#include "transfer/register_import.h"
#include "transfer_files.h"

#include <QFile>
#include <gtest/gtest.h>

// The officer's round trip: export a CSV, open it in a spreadsheet, save it, import it into the
// same register.

namespace {

const qint64 kToday = DayOf(2026, 12, 15);

bool AllDigits(const QString &text) {
    if (text.isEmpty()) return false;
    for (QChar c : text)
        if (!c.isDigit()) return false;
    return true;
}

// What a spreadsheet opening a CSV with its default options saves again: a field of digits is a
// number, so it loses its leading zeros and keeps 15 significant digits; a yyyy-mm-dd date is
// a date and is saved as it came. The fields here hold no separators or quotes.
QByteArray ResavedBySpreadsheet(const QByteArray &csv) {
    QStringList lines = QString::fromUtf8(csv).split(QStringLiteral("\r\n"));
    for (QString &line : lines) {
        QStringList fields = line.split(QLatin1Char(','));
        for (QString &field : fields) {
            if (!AllDigits(field)) continue;
            field = QString::number(field.toULongLong());
            if (field.size() <= 15) continue;
            const QString kept = QString::number(field.left(15).toULongLong() + (field[15] >= QLatin1Char('5') ? 1 : 0));
            field = kept + QString(field.size() - 15, QLatin1Char('0'));
        }
        line = fields.join(QLatin1Char(','));
    }
    return lines.join(QStringLiteral("\r\n")).toUtf8();
}

class SpreadsheetRoundTrip : public ::testing::Test {
  protected:
    ImportSummary Import(const QByteArray &bytes) {
        const QString path = folder.WriteFile(QStringLiteral("in.csv"), bytes);
        ImportOptions options;
        options.today = kToday;
        options.refused = [this](const RefusedLine &line) { refused << RefusedLineText(line); };
        return ImportRegister(folder.Register(), path, options);
    }
    void SetPhone(const QString &taxNo, const QString &phone) {
        folder.Exec(QStringLiteral("update dat set lxdh='%1' where qysh='%2'").arg(phone, taxNo));
    }
    TransferFolder folder;
    QStringList refused;
};

TEST_F(SpreadsheetRoundTrip, AddsNoEnterpriseAndOverwritesNoZero) {
    folder.AddRow(QStringLiteral("012345678901234"), QStringLiteral("甲"), kToday - 10, 10);
    SetPhone(QStringLiteral("012345678901234"), QStringLiteral("053188889999"));
    folder.AddRow(QStringLiteral("913701020000002129"), QStringLiteral("乙"), kToday - 20, 20);
    folder.AddRow(QStringLiteral("91370100MA3C60000W"), QStringLiteral("丙"), kToday - 30, 30);
    SetPhone(QStringLiteral("91370100MA3C60000W"), QStringLiteral("01088886666"));
    folder.AddRow(QStringLiteral("370102123456789"), QStringLiteral("丁"), kToday - 40, 40);
    const QStringList before = folder.Rows();

    const QString exported = folder.FilePath(QStringLiteral("out.csv"));
    ASSERT_EQ(ExportRegister(folder.Register(), exported), 4);
    QFile file(exported);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray csv = file.readAll();
    // Dates a spreadsheet reads as dates.
    EXPECT_TRUE(csv.contains(",2026-12-05,10,")) << csv.toStdString();
    const QByteArray resaved = ResavedBySpreadsheet(csv);
    ASSERT_TRUE(resaved.contains("\n12345678901234,") && resaved.contains(",53188889999")) << resaved.toStdString();

    const ImportSummary summary = Import(resaved);
    EXPECT_EQ(summary.added, 0);
    EXPECT_EQ(summary.updated, 0);
    EXPECT_EQ(summary.unchanged, 3);
    // The code the spreadsheet rounded is refused by its line (the alert view's order: oldest first).
    EXPECT_EQ(refused, QStringList{QStringLiteral("第 4 行：企业税号“913701020000002000”末尾几位被电子表格改成了 0"
                                                  "（电子表格把它当作数字，只留 15 位）；请把这一列设为文本，重新填写税号")});
    EXPECT_EQ(folder.Rows(), before);
}

struct LostZeros {
    const char *name;
    const char *incoming; // the file's telephone for the stored 053188889999
    const char *kept;
};

TEST_F(SpreadsheetRoundTrip, ATelephoneThatLostOnlyLeadingZerosKeepsTheStoredOne) {
    const LostZeros cases[] = {
        {"LostTheZero", "53188889999", "053188889999"},
        {"AnotherNumber", "53188880000", "53188880000"},
        {"AnotherFirstDigit", "153188889999", "153188889999"},
        {"MoreZerosIsNoLoss", "0053188889999", "0053188889999"},
        {"WithADash", "0531-88889999", "0531-88889999"},
    };
    for (const LostZeros &c : cases) {
        folder.Exec(QStringLiteral("delete from dat"));
        folder.AddRow(QStringLiteral("91370100MA3C60000W"), QStringLiteral("甲"));
        SetPhone(QStringLiteral("91370100MA3C60000W"), QStringLiteral("053188889999"));
        Import(QStringLiteral("企业税号,联系电话\n91370100MA3C60000W,%1\n").arg(QString::fromUtf8(c.incoming)).toUtf8());
        EXPECT_EQ(folder.Rows(), QStringList{QStringLiteral("91370100MA3C60000W|甲||%1|||").arg(QString::fromUtf8(c.kept))})
            << c.name;
    }
}

TEST_F(SpreadsheetRoundTrip, ATaxNumberThatLostLeadingZerosFindsTheStoredEnterprise) {
    folder.AddRow(QStringLiteral("0012345678901234"), QStringLiteral("旧名"));
    // The number as written, where the register knows it, is its own enterprise.
    folder.AddRow(QStringLiteral("123456789012345"), QStringLiteral("另一户"));
    folder.AddRow(QStringLiteral("0123456789012345"), QStringLiteral("有零的另一户"));
    const ImportSummary summary =
        Import("企业税号,企业名称\n12345678901234,新名\n123456789012345,另一户新名\n"
               "9876543210987,不认识\n");
    EXPECT_EQ(summary.added, 0);
    EXPECT_EQ(summary.updated, 2);
    EXPECT_EQ(refused, QStringList{QStringLiteral("第 4 行：税号只有 13 位，可能被电子表格截断")});
    EXPECT_EQ(folder.Rows(), (QStringList{"0012345678901234|新名|||||", "123456789012345|另一户新名|||||",
                                          "0123456789012345|有零的另一户|||||"}));
}

} // namespace
