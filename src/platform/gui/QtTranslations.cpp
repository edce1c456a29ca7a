/*
 * Loads Qt's standard translations for one locale into the running application.
 */
#include "platform/gui/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

using namespace Qt::StringLiterals;

bool InstallQtTranslations(const QString &Locale)
{
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(u"qtbase_"_s + Locale,
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // A translator that failed to load is not kept under the application object.
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
