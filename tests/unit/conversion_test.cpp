/*
 * Runs on each engine against a one-row register opened as a live, editable query. It checks how
 * values assigned to each column are converted or refused: dates and day counts, text cut to the
 * column's byte width, empty text stored as null, strict grid-text dates, and writes made outside
 * edit state. SetUp fixes the zh_CN locale, whose short date format is yyyy/M/d, and TearDown
 * resets it to C.
 */
#include "engines.h"
#include "temp_register.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

// One row of the register, being edited through the live listing.
class ColumnConversion : public OnEachEngine {
  protected:
    // The locale is set before any value is parsed, and the row is added before Open, so the
    // opened query's one record is that row.
    void SetUp() override {
        QLocale::setDefault(QLocale(QStringLiteral("zh_CN")));
        reg.AddRow(QStringLiteral("A1"), 3, 3);
        query.RequestLive = true;
        SetStatement(query, QStringLiteral("select qysh,qymc,frxm,lxdh,gmrq,gmts,glry from dat"));
        query.Open();
        query.Edit();
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    // Declared before query, so the register is built before the query and outlives it.
    TempRegister reg{GetParam()};
    TQuery query;
};

// The day number of 2024-03-07 on TDateTime's scale, where 1899-12-30 is day 0. It is the integer
// the date cases expect in the table.
const double kDay = TDateTime::FromDate(QDate(2024, 3, 7)).Value;

// One assignment: the column, the value given as text or as a typed Variant, and the integer the
// table should hold afterwards.
struct Conversion {
    const char *column;
    Variant input;
    std::optional<qint64> stored; // nullopt: refused with "Invalid value for field"
};

// gmrq accepts short-format text with two- or four-digit years, ISO text, a day number as text,
// and TDateTime, and it drops any fraction, so "45358.75" stores 45358. It refuses empty text,
// words and impossible dates like 2024/2/30. gmts trims blanks, truncates toward zero (-3.5 gives
// -3) and refuses trailing letters.
TEST_P(ColumnConversion, PurchaseDateAndDayCountAcceptOrRefuse) {
    const Conversion cases[] = {
        {"gmrq", QStringLiteral("2024/3/7"), qint64(kDay)},
        {"gmrq", QStringLiteral("24/3/7"), qint64(kDay)},
        {"gmrq", QStringLiteral("2024-03-07"), qint64(kDay)},
        {"gmrq", QStringLiteral("45358"), 45358},
        {"gmrq", QStringLiteral("45358.75"), 45358}, // a date column keeps no time of day
        {"gmrq", TDateTime(kDay), qint64(kDay)},
        {"gmrq", TDateTime(kDay + 0.5), qint64(kDay)},
        {"gmrq", QStringLiteral(""), std::nullopt},
        {"gmrq", QStringLiteral("abc"), std::nullopt},
        {"gmrq", QStringLiteral("2024/2/30"), std::nullopt},
        {"gmts", QStringLiteral("12"), 12},
        {"gmts", QStringLiteral("-3"), -3},
        {"gmts", QStringLiteral(" 7 "), 7},
        {"gmts", qint64(0), 0},
        {"gmts", 55.9, 55}, // a date difference: whole days toward zero
        {"gmts", -3.5, -3},
        {"gmts", QStringLiteral(""), std::nullopt},
        {"gmts", QStringLiteral("abc"), std::nullopt},
        {"gmts", QStringLiteral("12abc"), std::nullopt},
    };
    for (const Conversion &c : cases) {
        SCOPED_TRACE(
            std::string(c.column) + " <- " +
            (std::holds_alternative<QString>(c.input) ? std::get<QString>(c.input).toStdString() : "value"));
        const QString column = QString::fromLatin1(c.column);
        // Each case enters edit state again, because the previous case ended with Post or Cancel.
        query.Edit();
        const Variant before = query.FieldByName(column)->Value();
        // A refused value must leave the query in edit state, with the field's earlier value and
        // nothing marked modified. Cancel then discards the edit before the next case.
        if (!c.stored) {
            try {
                query.FieldValues[column] = c.input;
                ADD_FAILURE() << "accepted";
            } catch (const EConvertError &e) {
                EXPECT_EQ(e.Message(), QStringLiteral("Invalid value for field '%1'").arg(column));
            }
            EXPECT_EQ(query.State(), TDataSetState::dsEdit);
            EXPECT_EQ(query.FieldByName(column)->Value(), before) << "a refused value stores nothing";
            EXPECT_FALSE(query.Modified());
            query.Cancel();
            continue;
        }
        query.FieldValues[column] = c.input;
        query.Post();
        // The value is read back from the table rather than the field, so the check covers what
        // the engine stored.
        EXPECT_EQ(reg.Scalar(QStringLiteral("select %1 from dat").arg(column)), Variant(*c.stored));
        // Also checks the stored type, so a date or day count cannot reach a file register as text
        // or a real.
        if (reg.Engine() == TEngine::File) { // a file's column takes any type a value brings
            EXPECT_EQ(reg.Scalar(QStringLiteral("select typeof(%1) from dat").arg(column)),
                      Variant(QStringLiteral("integer")));
        }
    }
}

// Width counts bytes: 45 two-byte characters are cut to 40 for VARCHAR(80). In VARCHAR(20), 19
// digits plus 张 need 21 bytes, so the whole character is dropped. With 18 digits, the character
// fits exactly.
TEST_P(ColumnConversion, TextIsCutToTheColumnWidthNeverInsideACharacter) {
    struct Case {
        const char *column; // qysh VARCHAR(20), qymc VARCHAR(80)
        QString input;
        QString stored;
    } cases[] = {
        {"qymc", QString(45, QChar(0x5F20)), QString(40, QChar(0x5F20))}, // 2 bytes each
        {"qysh", QStringLiteral("1234567890123456789张"), QStringLiteral("1234567890123456789")},
        {"qysh", QStringLiteral("123456789012345678张"), QStringLiteral("123456789012345678张")},
        {"qysh", QStringLiteral("91110108MA01ABCDEFGHIJ"), QStringLiteral("91110108MA01ABCDEFGH")},
        {"frxm", QStringLiteral("张三"), QStringLiteral("张三")},
    };
    for (const auto &c : cases) {
        const QString column = QString::fromLatin1(c.column);
        query.Edit();
        query.FieldValues[column] = c.input;
        // The cut is already visible on the field before Post, and the table holds the same text
        // afterwards.
        EXPECT_EQ(query.FieldByName(column)->AsString(), c.stored) << c.column;
        query.Post();
        EXPECT_EQ(reg.Scalar(QStringLiteral("select %1 from dat").arg(column)), Variant(c.stored))
            << c.column;
    }
}

// Assigning "" stores null, and the field then reads as empty text. FieldValues' AsText throws
// EConvertError on that null but returns the text of a non-null column such as qysh.
TEST_P(ColumnConversion, EmptyTextIsAnEmptyColumn) {
    query.FieldValues[QStringLiteral("qymc")] = QStringLiteral("");
    query.Post();
    EXPECT_EQ(reg.Count(QStringLiteral("select 1 from dat where qymc is null")), 1);
    EXPECT_EQ(query.FieldByName(QStringLiteral("qymc"))->AsString(), QString());
    EXPECT_THROW(query.FieldValues[QStringLiteral("qymc")].AsText(), EConvertError);
    EXPECT_EQ(query.FieldValues[QStringLiteral("qysh")].AsText(), QStringLiteral("A1"));
}

// A null date reads as empty text, and a null day count reads as 0 through AsInteger and as empty
// through AsString. Looking up "Gmts" shows that field names match whatever their letter case.
TEST_P(ColumnConversion, EmptyColumnsReadAsEmptyTextOrZero) {
    query.FieldValues[QStringLiteral("gmrq")] = Variant();
    query.FieldValues[QStringLiteral("gmts")] = Variant();
    query.Post();
    EXPECT_EQ(query.FieldByName(QStringLiteral("gmrq"))->AsString(), QString());
    EXPECT_EQ(query.FieldByName(QStringLiteral("gmts"))->AsInteger(), 0);
    EXPECT_EQ(query.FieldByName(QStringLiteral("Gmts"))->AsString(), QString()) << "names ignore letter case";
}

// SetEditText accepts only the locale's short format. A day number or ISO text, which FieldValues
// takes, is refused here with "not a valid date", and the field keeps 2024/3/7. Empty text makes
// the field null.
TEST_P(ColumnConversion, GridTextParsesTheDateStrictly) {
    TField *gmrq = query.FieldByName(QStringLiteral("gmrq"));
    gmrq->SetEditText(QStringLiteral("2024/3/7"));
    EXPECT_EQ(gmrq->AsString(), QStringLiteral("2024/3/7"));
    for (const char *refused : {"45358", "2024-03-07", "abc"}) {
        try {
            gmrq->SetEditText(QString::fromLatin1(refused));
            ADD_FAILURE() << refused;
        } catch (const EConvertError &e) {
            EXPECT_EQ(e.Message(),
                      QStringLiteral("'%1' is not a valid date").arg(QString::fromLatin1(refused)));
        }
        EXPECT_EQ(gmrq->AsString(), QStringLiteral("2024/3/7"));
    }
    gmrq->SetEditText(QString());
    EXPECT_TRUE(gmrq->IsNull());
}

// After Cancel the query is no longer editing, so assignment throws EDatabaseError; looking up an
// unknown field throws the same.
TEST_P(ColumnConversion, WritingOutsideEditOrInsertFails) {
    query.Cancel();
    EXPECT_THROW(query.FieldValues[QStringLiteral("qymc")] = QStringLiteral("x"), EDatabaseError);
    EXPECT_THROW(query.FieldByName(QStringLiteral("nosuch")), EDatabaseError);
}

// Instantiates each ColumnConversion test once per engine, named File and Server.
RUN_ON_EACH_ENGINE(ColumnConversion);

} // namespace
