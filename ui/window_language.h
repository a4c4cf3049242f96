#pragma once

// The language the window speaks: its Chinese source texts, or a catalogue of translations/
// compiled by lrelease, chosen from the user's locale as Qt reads it (LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG), with Qt's own texts (the edit fields' menus) in the same language.

#include <QLocale>
#include <QString>

#include "platform/dialog/dialog.h"

namespace oskaren {

// The translation context of every text of res/ in the catalogues.
inline constexpr char TEXT_CONTEXT[] = "Oskaren";
// The language of the source texts.
inline constexpr char SOURCE_LANGUAGE[] = "zh_CN";

// The catalogue file for language, such as "oskaren_en.qm" for "en".
QString CatalogueFileName(const QString& language);

// The language of the window for a user with that locale: SOURCE_LANGUAGE for a zh language
// and for the C and POSIX locales (a bare environment gets the window as it always was);
// otherwise the first of the locale's UI languages that has a catalogue in catalogueFolder
// ("de" for "de-DE" when only oskaren_de.qm is there), or "en" when none has. A zh language
// that comes before any with a catalogue wins.
QString WindowLanguage(const QLocale& locale, const QString& catalogueFolder);

// Installs on the application the window's catalogue for WindowLanguage (none for the source
// texts) and Qt's own translations for the same language from Qt's translation folder, and
// makes res::Tr translate through them. Replaces what an earlier call installed. Returns the
// language chosen.
QString InstallWindowTranslations(const QLocale& locale, const QString& catalogueFolder);

// Where the installed program keeps its catalogues: share/oskaren/translations beside the
// folder of the executable (/usr/bin/oskaren reads /usr/share/oskaren/translations). The build
// puts them in the same place relative to its own oskaren.
QString InstalledCatalogueFolder();

// tmpl with its caption, its controls' texts and its list items in the window's language.
platform::DialogTemplate TranslatedTemplate(const platform::DialogTemplate& tmpl);

}  // namespace oskaren
