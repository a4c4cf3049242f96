/*
 * Picks the window's language from the user's locale and puts the matching translators on the
 * application. InstallWindowTranslations drives it: it routes res::Tr through Qt, asks
 * WindowLanguage for a language and swaps the two translators held in function statics, one for
 * the window and one for Qt's own texts. TranslatedTemplate then reads through res::Tr, so it has
 * to run after the installation to give translated texts.
 */
#include "ui/window_language.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

#include <algorithm>
#include <memory>
#include <string>

#include "res/texts.h"

namespace oskaren {

namespace {

// The view need not end in a zero byte, so it is copied for c_str(). Qt returns the source text
// itself when no installed translator has it, which is how Chinese appears without a catalogue.
std::string TranslateWithQt(std::string_view source) {
    const std::string text(source);
    return QCoreApplication::translate(TEXT_CONTEXT, text.c_str()).toStdString();
}

// Expects underscores: "zh-CN" would not match, so WindowLanguage converts its tags first.
bool IsSourceLanguage(const QString& language) {
    return language == QLatin1String("zh") || language.startsWith(QLatin1String("zh_"));
}

// What the last InstallWindowTranslations put in place, removed by the next.
std::unique_ptr<QTranslator>& WindowCatalogue() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

std::unique_ptr<QTranslator>& QtCatalogue() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

// The old translator is taken off the application before the assignment destroys it. A null next
// only removes.
void Replace(std::unique_ptr<QTranslator>& installed, std::unique_ptr<QTranslator> next) {
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
    }
    installed = std::move(next);
    if (installed) {
        QCoreApplication::installTranslator(installed.get());
    }
}

std::unique_ptr<QTranslator> Loaded(const QString& file, const QString& folder) {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(file, folder)) {
        return nullptr;
    }
    return translator;
}

std::unique_ptr<QTranslator> LoadedForLocale(const QLocale& locale, const QString& name,
                                             const QString& folder) {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(locale, name, QStringLiteral("_"), folder)) {
        return nullptr;
    }
    return translator;
}

}  // namespace

QString CatalogueFileName(const QString& language) {
    return QStringLiteral("oskaren_%1.qm").arg(language);
}

QString WindowLanguage(const QLocale& locale, const QString& catalogueFolder) {
    if (locale.language() == QLocale::C) {
        return QString::fromLatin1(SOURCE_LANGUAGE);
    }
    const QDir folder(catalogueFolder);
    QStringList languages;
    for (const QString& tag : locale.uiLanguages()) {
        QString language = tag;
        languages << language.replace(QLatin1Char('-'), QLatin1Char('_'));
    }
    // The user's languages in their order, each with its forms ("en_GB", "en_Latn_GB") in a row:
    // a language's forms whole ("de_AT") before any is cut short ("de_AT" of "de_Latn_AT", "de"),
    // and all of them before the next language, as gettext goes on to "en" of "en_GB" before
    // it takes the "zh_CN" after it.
    for (qsizetype first = 0; first < languages.size();) {
        qsizetype end = first + 1;
        while (end < languages.size() &&
               QLocale(languages[end]).language() == QLocale(languages[first]).language()) {
            ++end;
        }
        for (const bool whole : {true, false}) {
            for (qsizetype i = first; i < end; ++i) {
                const QString& language = languages[i];
                if (IsSourceLanguage(language)) {
                    // Gives language and territory without the script, so "zh_Hant_TW" returns
                    // "zh_TW" and not SOURCE_LANGUAGE. Callers must test for the whole zh family.
                    return QLocale(language).name();
                }
                // Cuts from the last underscore: "de_Latn_AT", "de_Latn", "de", then empty, since
                // lastIndexOf gives -1 and max turns it into 0. The whole pass stops after the
                // first candidate.
                for (QString candidate = language; !candidate.isEmpty();
                     candidate.truncate(std::max<qsizetype>(0, candidate.lastIndexOf('_')))) {
                    if (folder.exists(CatalogueFileName(candidate))) {
                        return candidate;
                    }
                    if (whole) {
                        break;
                    }
                }
            }
        }
        first = end;
    }
    // Returned without looking for the file. If it is absent, Loaded yields null and the window's
    // texts stay in the source language.
    return QStringLiteral("en");
}

QString InstallWindowTranslations(const QLocale& locale, const QString& catalogueFolder) {
    res::SetTextTranslator(&TranslateWithQt);
    const QString language = WindowLanguage(locale, catalogueFolder);
    Replace(WindowCatalogue(), IsSourceLanguage(language)
                                   ? nullptr
                                   : Loaded(CatalogueFileName(language), catalogueFolder));
    Replace(QtCatalogue(), LoadedForLocale(QLocale(language), QStringLiteral("qtbase"),
                                           QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    return language;
}

QString InstalledCatalogueFolder() {
    // Needs the application object to exist. cleanPath folds the ".." by text alone, without
    // following links.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/../share/oskaren/translations"));
}

platform::DialogTemplate TranslatedTemplate(const platform::DialogTemplate& tmpl) {
    // Works on a copy, so tmpl keeps the source texts that serve as lookup keys and can be
    // translated again after a change of language. List items keep their order, so an index means
    // the same in each language.
    platform::DialogTemplate translated = tmpl;
    translated.caption = res::Tr(tmpl.caption);
    for (platform::ControlTemplate& control : translated.controls) {
        control.text = res::Tr(control.text);
    }
    for (platform::ListData& list : translated.lists) {
        for (std::string& item : list.items) {
            item = res::Tr(item);
        }
    }
    return translated;
}

}  // namespace oskaren
