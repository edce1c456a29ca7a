#pragma once

#include <QString>

// Loads Qt's own texts (the standard buttons and dialogs) in Locale, e.g. "zh_CN", whatever the
// system's locale; false where Qt's translations for it are not installed (they stay English).
// Call once, after the application object exists.
bool InstallQtTranslations(const QString &Locale);
