#include "transfer_files.h"

#include "db/bulk_statement.h"
#include "register/register_file.h"

#include <QFile>
#include <iconv.h>

QByteArray ToGb18030(const QString &text) {
    QByteArray in = text.toUtf8();
    QByteArray out(in.size() * 4 + 16, '\0');
    iconv_t cd = iconv_open("GB18030", "UTF-8");
    char *inPtr = in.data(), *outPtr = out.data();
    size_t inLeft = size_t(in.size()), outLeft = size_t(out.size());
    iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    out.truncate(out.size() - qsizetype(outLeft));
    return out;
}

TransferFolder::TransferFolder()
    : register_(MakeRegisterDatabase(dir_.filePath(QStringLiteral("dat.sqlite")))) {
    register_->Connect();
}

QString TransferFolder::WriteFile(const QString &name, const QByteArray &bytes) const {
    QFile file(FilePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
    return file.fileName();
}

void TransferFolder::AddRow(const QString &taxNo, const QString &name, std::optional<qint64> day,
                            std::optional<qint64> dayCount) {
    TBulkStatement insert(*register_,
                          QStringLiteral("insert into dat(qysh,qymc,gmrq,gmts) values(:a,:b,:c,:d)"));
    insert.Bind(0, taxNo);
    insert.Bind(1, name.isEmpty() ? Variant() : Variant(name));
    insert.Bind(2, day ? Variant(TDateTime(double(*day))) : Variant());
    insert.Bind(3, dayCount ? Variant(*dayCount) : Variant());
    insert.Run();
}

QStringList TransferFolder::Rows() {
    TBulkStatement select(
        *register_, QStringLiteral("select qysh,qymc,frxm,lxdh,gmrq,gmts,glry from dat order by rowid"));
    QStringList rows;
    while (select.Next()) {
        QStringList row;
        for (int c = 0; c < 7; ++c) {
            const Variant value = select.Value(c, c == 4 ? TFieldType::ftDate : TFieldType::ftString);
            if (const auto *date = std::get_if<TDateTime>(&value))
                row << date->ToDate().toString(Qt::ISODate);
            else if (const auto *text = std::get_if<QString>(&value))
                row << *text;
            else if (const auto *whole = std::get_if<qint64>(&value))
                row << QString::number(*whole);
            else
                row << QString();
        }
        rows << row.join(QLatin1Char('|'));
    }
    return rows;
}

qint64 DayOf(int year, int month, int day) {
    return qint64(TDateTime::FromDate(QDate(year, month, day)).Value);
}
