#pragma once

#include <QString>
#include <xlsxwriter.h>

// An .xlsx being written as an office keeps its register: a sheet of notes first, then the
// register's sheet, with the number formats of tax numbers kept to their zeros, telephone
// numbers behind their area code, and dates. workbook_close(book) writes it.
struct RegisterWorkbook {
    lxw_workbook *book;
    lxw_worksheet *sheet;
    lxw_format *zeros, *phone, *date;
};

inline RegisterWorkbook NewRegisterWorkbook(const QString &path, const char *notesName, const char *note) {
    lxw_workbook *book = workbook_new(path.toUtf8().constData());
    worksheet_write_string(workbook_add_worksheet(book, notesName), 0, 0, note, nullptr);
    const RegisterWorkbook written{book, workbook_add_worksheet(book, "登记簿"), workbook_add_format(book),
                                   workbook_add_format(book), workbook_add_format(book)};
    format_set_num_format(written.zeros, "000000000000000");
    format_set_num_format(written.phone, "\"0531-\"00000000");
    format_set_num_format(written.date, "yyyy-mm-dd");
    return written;
}
