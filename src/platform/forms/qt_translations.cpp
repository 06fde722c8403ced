/*
 * Loads Qt's zh_CN base translations from Qt's installed folder. When they are missing, a warning
 * goes to stderr and the translator is discarded.
 */
#include "forms/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdio>

void LoadQtChineseTranslations() {
    // The translator is parented to the application object, so it lives as long as the application
    // does.
    auto *translator = new QTranslator(QCoreApplication::instance());
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (translator->load(QStringLiteral("qtbase_zh_CN"), folder)) {
        QCoreApplication::installTranslator(translator);
        return;
    }
    std::fprintf(stderr, "ruvo: Qt's Chinese translations not found in %s\n", qPrintable(folder));
    delete translator;
}
