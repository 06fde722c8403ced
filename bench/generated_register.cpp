/*
 * Builds SQLite register files of a requested row count for the benchmarks, with every row derived
 * from its index alone. GenerateRow turns a hash of index+1 into every column, so the same index
 * always yields the same row, and GeneratedTaxNo can recompute a row's tax number without reading
 * the file. GeneratedRegister reuses a file whose dat table already holds the requested count.
 * Otherwise it fills a ".part" file through raw sqlite3 inserts and renames it into place.
 */
#include "generated_register.h"

#include "register/register_file.h"
#include "sysutils/datetime.h"

#include <QDir>
#include <QFile>
#include <sqlite3.h>
#include <stdexcept>

namespace {

const char *const kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐", "孙"};
const char *const kGiven[] = {"伟", "芳", "娜", "秀英", "敏", "静", "丽", "强", "磊", "军", "洋", "勇"};
const char *const kCities[] = {"北京", "上海", "广州", "深圳", "杭州",
                               "成都", "武汉", "南京", "西安", "苏州"};
const char *const kTrades[] = {"华信", "恒达", "鑫源", "宏图", "金泰",
                               "盛世", "远航", "瑞丰", "中联", "天成"};
const char *const kKinds[] = {"商贸", "科技", "建材", "物流", "餐饮", "电子", "机械", "服装"};

// Picks by the hash modulo the list's length: with 10 cities, h = 25 picks entry 5. Callers shift
// the same hash by different amounts so that each column draws on different bits.
template <size_t N> const char *Pick(const char *const (&list)[N], quint64 n) {
    return list[n % N];
}

// Scrambles the input so that neighbouring indices give unrelated bits. An input of 0 stays 0,
// which is why callers add 1 to the index.
quint64 Mix(quint64 x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return x;
}

// Accepts all three success codes, because the same check wraps open, exec and step results.
void Check(sqlite3 *db, int rc) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

// Returns -1 when the file cannot be opened or the count query fails, for example when there is no
// dat table. The caller's comparison then fails and the file is built again.
int RowsIn(const QString &path) {
    sqlite3 *db = nullptr;
    int rows = -1;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, "select count(*) from dat", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            rows = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
    }
    // Closes the handle even when opening failed, since SQLite may still have allocated one.
    sqlite3_close(db);
    return rows;
}

void Fill(const QString &path, int rows) {
    {
        // The program's own database creates the schema, and the block ends so that it is released
        // before the raw connection writes to the file.
        auto database = MakeRegisterDatabase(path);
        database->Connect(); // creates the schema
    }
    sqlite3 *db = nullptr;
    Check(db, sqlite3_open(path.toUtf8().constData(), &db));
    // A scratch file until it is complete: no journal, no syncing, a large page cache.
    Check(db, sqlite3_exec(
                  db,
                  "pragma journal_mode=off; pragma synchronous=off; pragma cache_size=-262144; "
                  // Rows a register holds from before: no history of their own. The program's
                  // next opening puts the trigger back.
                  "drop trigger if exists dat_history_inserted; begin",
                  nullptr, nullptr, nullptr));
    sqlite3_stmt *insert = nullptr;
    Check(db, sqlite3_prepare_v2(db, "insert into dat values (?,?,?,?,?,?,?)", -1, &insert, nullptr));
    // Every row's date is reckoned back from this single day number, so the whole file shares one
    // reference day.
    const qint64 today = qint64(Date().Value);
    // All inserts run inside the single transaction that the exec above began, and the commit
    // after the loop ends it.
    for (int i = 0; i < rows; ++i) {
        const GeneratedRow row = GenerateRow(i, today);
        // SQLITE_TRANSIENT makes SQLite copy the text, because the row's byte arrays are gone at
        // the end of each iteration.
        sqlite3_bind_text(insert, 1, row.taxNo.constData(), int(row.taxNo.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, row.name.constData(), int(row.name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, row.person.constData(), int(row.person.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, row.phone.constData(), int(row.phone.size()), SQLITE_TRANSIENT);
        if (!row.dated) {
            sqlite3_bind_null(insert, 5);
            sqlite3_bind_null(insert, 6);
        } else {
            sqlite3_bind_int64(insert, 5, row.day);
            sqlite3_bind_int64(insert, 6, row.dayCount);
        }
        sqlite3_bind_text(insert, 7, row.officer.constData(), int(row.officer.size()), SQLITE_TRANSIENT);
        Check(db, sqlite3_step(insert));
        // Resetting lets the one prepared insert be reused. Every column is bound again on the
        // next pass, so no value carries over.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Check(db, sqlite3_exec(db, "commit", nullptr, nullptr, nullptr));
    sqlite3_close(db);
}

} // namespace

GeneratedRow GenerateRow(int index, qint64 today) {
    // Each field below reads a different bit range of h, so the name, the legal person, the
    // officer and the phone vary independently.
    const quint64 h = Mix(quint64(index) + 1);
    GeneratedRow row;
    row.taxNo = GeneratedTaxNo(index).toUtf8();
    row.name = QStringLiteral("%1%2%3有限公司")
                   .arg(QString::fromUtf8(Pick(kCities, h)), QString::fromUtf8(Pick(kTrades, h >> 8)),
                        QString::fromUtf8(Pick(kKinds, h >> 16)))
                   .toUtf8();
    row.person =
        (QString::fromUtf8(Pick(kSurnames, h >> 24)) + QString::fromUtf8(Pick(kGiven, h >> 28))).toUtf8();
    row.officer =
        (QString::fromUtf8(Pick(kSurnames, h >> 36)) + QString::fromUtf8(Pick(kGiven, h >> 40))).toUtf8();
    // The phone is "13" and then h modulo a billion padded to nine digits, eleven characters in
    // all. For example, 4521 gives "13000004521".
    row.phone = QByteArray("13") + QByteArray::number(qulonglong(h % 1000000000ULL)).rightJustified(9, '0');
    // A row is undated when h modulo 200 is 7, about one row in 200. A dated row's day count is 0
    // to 119 days before today.
    row.dated = h % 200 != 7;
    if (row.dated) {
        row.dayCount = qint64((h >> 44) % 120);
        row.day = today - row.dayCount;
    }
    return row;
}

QString GeneratedTaxNo(int index) {
    // A unified social credit code's shape: 91, a region code, then a serial in base 36.
    const quint64 h = Mix(quint64(index) + 1);
    return QStringLiteral("91%1%2")
        .arg(110000 + int(h % 560000), 6, 10, QLatin1Char('0'))
        .arg(QString::number(qulonglong(index) * 7919ULL + 1000000000ULL, 36)
                 .toUpper()
                 .rightJustified(10, QLatin1Char('0')));
}

QString GeneratedRegister(int rows) {
    const QString dir = QStringLiteral(RUVO_BENCH_DATA_DIR);
    QDir().mkpath(dir);
    const QString path = QStringLiteral("%1/register-%2.sqlite").arg(dir).arg(rows);
    // Only a file holding exactly the requested row count is reused. Any other file, including one
    // cut short, is rebuilt.
    if (QFile::exists(path) && RowsIn(path) == rows) return path;
    const QString part = path + QStringLiteral(".part");
    // Removing both files first clears a stale file and a leftover ".part" file from an
    // interrupted run. The final name appears only after Fill finishes.
    QFile::remove(path);
    QFile::remove(part);
    Fill(part, rows);
    QFile::rename(part, path);
    return path;
}
