// Which language the window speaks for which locale, Qt's own texts in the same language, and
// the Chinese window left exactly as it is.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>

#include <memory>
#include <string>

#include "res/dialogs.h"
#include "res/texts.h"
#include "ui/window_language.h"

namespace oskaren::test {
namespace {

// Narrower than a search for all Chinese forms: only the main block of ideographs counts, so a
// text with nothing but a full-width comma gives false, as does an empty one.
bool HasHan(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) {
            return true;
        }
    }
    return false;
}

// A folder of catalogues: the built English one, and others given by name.
class CatalogueFolder {
public:
    // The others are copies of the English catalogue under another name. That is enough for tests
    // of which language is picked, but their contents are not in that language.
    explicit CatalogueFolder(std::initializer_list<const char*> others = {}) {
        QFile::copy(QStringLiteral(OSKAREN_CATALOGUE_DIR "/") + CatalogueFileName("en"),
                    m_dir.filePath(CatalogueFileName("en")));
        // Must come after the first copy, which is the source for these.
        for (const char* language : others) {
            QFile::copy(m_dir.filePath(CatalogueFileName("en")),
                        m_dir.filePath(CatalogueFileName(language)));
        }
    }
    QString Path() const { return m_dir.path(); }

private:
    // Removes the folder and its files when the object goes, so a path taken from Path() is of use
    // only while the object lives.
    QTemporaryDir m_dir;
};

TEST(WindowLanguage, ChineseForZhAndTheCLocaleAndTheFirstLanguageWithACatalogueElse) {
    struct Case {
        QLocale locale;
        std::initializer_list<const char*> otherCatalogues;
        const char* expected;
    };
    // Chinese locales keep their own name with no catalogue of their own, even when "de" is there.
    // Others need a catalogue: de_AT takes "de_AT" if present, else "de", and German without
    // either ends at "en".
    const Case cases[] = {
        {QLocale::c(), {}, "zh_CN"},
        {QLocale(QLocale::Chinese, QLocale::China), {}, "zh_CN"},
        {QLocale(QLocale::Chinese, QLocale::Taiwan), {}, "zh_TW"},
        {QLocale(QLocale::Chinese, QLocale::Singapore), {"de"}, "zh_SG"},
        {QLocale(QLocale::English, QLocale::UnitedStates), {}, "en"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), {}, "en"},
        {QLocale(QLocale::German, QLocale::Germany), {}, "en"},
        {QLocale(QLocale::French, QLocale::France), {}, "en"},
        {QLocale(QLocale::Japanese, QLocale::Japan), {}, "en"},
        // A language of its own is one more catalogue in the folder.
        {QLocale(QLocale::German, QLocale::Germany), {"de"}, "de"},
        {QLocale(QLocale::German, QLocale::Austria), {"de"}, "de"},
        {QLocale(QLocale::German, QLocale::Austria), {"de_AT", "de"}, "de_AT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        // A fresh folder for each case, so a catalogue from one row cannot decide the next. It
        // must stay alive through the call below.
        const CatalogueFolder folder(c.otherCatalogues);
        EXPECT_EQ(WindowLanguage(c.locale, folder.Path()).toStdString(), c.expected);
    }
}

// Goes through the Chinese locales first and then English, all against the same untouched
// template.
TEST(WindowLanguage, ChineseTextsStayTheTemplatesOwnAndEnglishKeepsEveryRectangle) {
    const platform::DialogTemplate& original = res::ConfigDialogTemplate();
    // Taiwan is included because it too must get the source texts exactly as written.
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::Chinese, QLocale::Taiwan)}) {
        InstallWindowTranslations(locale, OSKAREN_CATALOGUE_DIR);
        const platform::DialogTemplate shown = TranslatedTemplate(original);
        EXPECT_EQ(shown.caption, original.caption);
        // Fatal, because the loop indexes both vectors by the same number.
        ASSERT_EQ(shown.controls.size(), original.controls.size());
        for (std::size_t i = 0; i < shown.controls.size(); ++i) {
            EXPECT_EQ(shown.controls[i].text, original.controls[i].text) << i;
        }
        for (std::size_t i = 0; i < shown.lists.size(); ++i) {
            EXPECT_EQ(shown.lists[i].items, original.lists[i].items) << i;
        }
        // With a Chinese window the lookup hands back its own key.
        EXPECT_EQ(res::Tr(res::kStatusWriteFailed), res::kStatusWriteFailed);
    }

    InstallWindowTranslations(QLocale(QLocale::English, QLocale::UnitedStates),
                              OSKAREN_CATALOGUE_DIR);
    // Taken after the installation above, since the texts come from the language in force at the
    // time of the call.
    const platform::DialogTemplate english = TranslatedTemplate(original);
    // The caption reads the same in English as in the template.
    EXPECT_EQ(english.caption, original.caption);
    EXPECT_EQ(english.cx, original.cx);
    EXPECT_EQ(english.cy, original.cy);
    EXPECT_EQ(english.fontName, original.fontName);
    ASSERT_EQ(english.controls.size(), original.controls.size());
    for (std::size_t i = 0; i < english.controls.size(); ++i) {
        const platform::ControlTemplate& a = english.controls[i];
        const platform::ControlTemplate& b = original.controls[i];
        // Comparing the id along with the rectangle also catches controls that changed order. The
        // vectors print all five numbers on failure, and the outer parentheses keep their commas
        // from splitting the macro's arguments.
        EXPECT_EQ((std::vector<int>{a.id, a.x, a.y, a.cx, a.cy}),
                  (std::vector<int>{b.id, b.x, b.y, b.cx, b.cy}))
            << i;
        EXPECT_FALSE(HasHan(QString::fromStdString(a.text))) << a.text;
    }
    // Compared with a literal, so a new English wording in the catalogue needs a change here too.
    EXPECT_EQ(res::Tr(res::kStatusWriteFailed), "Write failed!");
    // There is no fixture to do this, so each test that installs a language restores the source
    // texts itself.
    InstallWindowTranslations(QLocale::c(), OSKAREN_CATALOGUE_DIR);
}

// The edit fields' own menu (Undo, Copy, Paste...) speaks the window's language: Qt's
// translations for a Chinese window, Qt's English for an English one.
TEST(WindowLanguage, QtsOwnTextsFollowTheWindow) {
    struct Case {
        QLocale locale;
        bool chinese;
    };
    // The German locale expects no Han characters either: Qt's texts go with the language of the
    // window, not with the system.
    for (const Case& c :
         {Case{QLocale(QLocale::Chinese, QLocale::China), true}, Case{QLocale::c(), true},
          Case{QLocale(QLocale::Chinese, QLocale::Taiwan), true},
          Case{QLocale(QLocale::English, QLocale::UnitedStates), false},
          Case{QLocale(QLocale::German, QLocale::Germany), false}}) {
        SCOPED_TRACE(c.locale.name().toStdString());
        InstallWindowTranslations(c.locale, OSKAREN_CATALOGUE_DIR);
        // Created anew for each case, after the installation, so its menu is built in the new
        // language.
        QLineEdit edit;
        edit.setText(QStringLiteral("00 00"));
        // The caller owns the returned menu. Declared after edit, it is destroyed before it.
        const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        // An empty menu would let the loop below pass without checking anything.
        ASSERT_FALSE(menu->actions().isEmpty());
        for (const QAction* action : menu->actions()) {
            // Separators have no text and would fail the Chinese cases.
            if (!action->isSeparator()) {
                EXPECT_EQ(HasHan(action->text()), c.chinese) << action->text().toStdString();
            }
        }
    }
    InstallWindowTranslations(QLocale::c(), OSKAREN_CATALOGUE_DIR);
}

// The built program finds its catalogues where the installed one does, beside its folder.
TEST(WindowLanguage, TheProgramsCataloguesLieInShareBesideItsFolder) {
    // The expected path is built from the folder of the running test program. cleanPath resolves
    // the "..", so "/x/bin/../share" becomes "/x/share", and the strings can be compared.
    EXPECT_EQ(InstalledCatalogueFolder(), QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                                          "/../share/oskaren/translations"));
    // The second half looks beside the real program, whose path is fixed at build time. The file
    // check follows the ".." by itself and needs no cleaned path.
    const QDir programFolder = QFileInfo(QStringLiteral(OSKAREN_EXECUTABLE)).dir();
    EXPECT_TRUE(QFileInfo::exists(programFolder.filePath("../share/oskaren/translations/") +
                                  CatalogueFileName("en")));
}

}  // namespace
}  // namespace oskaren::test
