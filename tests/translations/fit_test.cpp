// The window, its About box and its message boxes in each language the window speaks: every
// text shown whole in the rectangle of the control that shows it, measured with that control's
// own font (run at QT_SCALE_FACTOR 1 and 2), and in English no text, name or tooltip left in
// Chinese.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "app/about_dlg.h"
#include "link/serial_link.h"
#include "platform/dialog/message_box.h"
#include "res/resource_ids.h"
#include "res/texts.h"
#include "tools/virtual_gateway/virtual_com_ports.h"
#include "ui/btr_tooltip.h"
#include "ui/config_dlg.h"
#include "ui/filter_tooltip.h"
#include "ui/port_words.h"
#include "ui/window_language.h"

namespace oskaren::test {
namespace {

// One parameter of the suite. The name ends up as the suffix of the test case, so it may hold only
// letters, digits and underscores, and for a translated entry it is also the language that
// InstallWindowTranslations must report.
struct Language {
    std::string name;
    QLocale locale;
    // Switches on the search for leftover Chinese. The size checks run either way.
    bool translated;  // else the Chinese source texts
};

// Names the case in test output by its language.
void PrintTo(const Language& language, std::ostream* out) {
    *out << language.name;
}

// Han characters, CJK punctuation and the full-width forms: what an English text never holds.
bool HasChinese(const QString& text) {
    // Goes by UTF-16 units, so a character written as a surrogate pair (0xD800 to 0xDFFF) is not
    // counted. An empty text holds no Chinese.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // The first span runs unbroken from the radicals to the unified ideographs and so takes in
        // kana and the ideographic full stop U+3002. The full-width comma U+FF0C falls in the last
        // span, while the ellipsis U+2026 and curly quotes lie outside all four and are allowed in
        // English.
        if ((u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) ||
            (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFFEF)) {
            return true;
        }
    }
    return false;
}

// A text without a line break comes back whole.
QString FirstLine(const QString& text) {
    return text.section(QLatin1Char('\n'), 0, 0);
}

// The width of the text set on a single line. Fonts differ between controls, so the metrics are
// taken from the widget's own font.
int Advance(const QWidget& widget, const QString& text) {
    return QFontMetrics(widget.font()).horizontalAdvance(text);
}

// The rectangle in which each kind of control draws its text.
QRect TextArea(const QWidget& widget) {
    QStyle* style = widget.style();
    if (auto* check = qobject_cast<const QCheckBox*>(&widget)) {
        // The box at the right, the text left of it (LeftTextCheckBox).
        QStyleOptionButton option;
        // Gives the style this widget's rectangle, state and font metrics. The metrics below may
        // depend on them.
        option.initFrom(check);
        const int indicator = style->pixelMetric(QStyle::PM_IndicatorWidth, &option, check);
        const int spacing = style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, check);
        QRect area = check->rect();
        // With a width of 100, a box of 13 and a spacing of 6, right goes from 99 to 80 and 81
        // pixels are left for the text.
        area.setRight(area.right() - indicator - spacing);
        return area;
    }
    if (auto* button = qobject_cast<const QPushButton*>(&widget)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        return style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    }
    if (auto* list = qobject_cast<const QComboBox*>(&widget)) {
        QStyleOptionComboBox option;
        option.initFrom(list);
        // Set by hand, because initFrom fills in only the fields common to all widgets. With these
        // the style returns the field beside the arrow of a framed drop-down list.
        option.editable = false;
        option.frame = true;
        return style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField,
                                     list);
    }
    if (auto* edit = qobject_cast<const QLineEdit*>(&widget)) {
        QStyleOptionFrame option;
        option.initFrom(edit);
        // initFrom leaves lineWidth at 0, and the frame would then be counted as room for text.
        option.lineWidth = style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
        // QLineEdit keeps 2 pixels on each side inside its contents.
        return style->subElementRect(QStyle::SE_LineEditContents, &option, edit)
            .adjusted(2, 0, -2, 0);
    }
    if (auto* group = qobject_cast<const QGroupBox*>(&widget)) {
        // The title's place, short of the frame's right-hand corner.
        QRect area = group->rect();
        // One average character comes off each side: a group 200 wide whose average character is 7
        // wide runs from 7 to 192, which leaves 186.
        area.setLeft(area.left() + QFontMetrics(group->font()).averageCharWidth());
        area.setRight(area.right() - QFontMetrics(group->font()).averageCharWidth());
        return area;
    }
    // Labels come here, as does every other kind without a branch of its own.
    return widget.contentsRect();
}

// Runs each test once per Language. The chosen translations outlive the fixture object, so SetUp
// installs them before a test creates its window and TearDown puts the source texts back.
class Fits : public ::testing::TestWithParam<Language> {
protected:
    void SetUp() override {
        // A fatal failure in SetUp skips the test body, but TearDown still runs.
        ASSERT_TRUE(m_noPorts.IsReady());
        // The link is reached through a free function, so a port left open by an earlier test must
        // not carry over into this one.
        TheSerialLink().ClosePort();
        const QString chosen = InstallWindowTranslations(GetParam().locale, OSKAREN_CATALOGUE_DIR);
        // Not asked of the untranslated entries, since "source" is only a label and not the name
        // of a locale.
        if (GetParam().translated) {
            // Without this, a catalogue that was passed over for another language would be tested
            // under the wrong name and could still pass.
            ASSERT_EQ(chosen.toStdString(), GetParam().name);
        }
    }

    void TearDown() override {
        // The observer captures the fixture and a local vector by reference, so it must not stay
        // installed once the test is over.
        platform::SetMessageBoxObserver({});
        TheSerialLink().ClosePort();
        // Later tests in the same process start from the source texts again.
        InstallWindowTranslations(QLocale::c(), OSKAREN_CATALOGUE_DIR);
    }

    // What a reader of the window's language meets: a translation leaves no Chinese.
    void ExpectInLanguage(const QString& text, const std::string& where) {
        // The untranslated entries pass here unchecked. What remains for them is the measuring in
        // ExpectFits.
        if (GetParam().translated) {
            EXPECT_FALSE(HasChinese(text)) << where << ": " << text.toStdString();
        }
    }

    // text on one line inside the control's text area, in the control's own font.
    void ExpectFits(const QWidget& widget, const QString& text, const std::string& where) {
        ExpectInLanguage(text, where);
        QString shown = text;
        // The ampersand only marks the shortcut letter and takes up no room, so "&Write" is
        // measured as "Write".
        shown.remove(QLatin1Char('&'));
        const QRect area = TextArea(widget);
        // A text exactly as wide as its area still fits. The check is not fatal, so one run
        // reports every control that is too narrow.
        EXPECT_LE(Advance(widget, shown), area.width())
            << where << ": " << text.toStdString() << " in " << area.width() << " pixels";
        // The height is compared with the whole widget. Only the width goes by TextArea.
        EXPECT_LE(QFontMetrics(widget.font()).height(), widget.height())
            << where << ": " << text.toStdString();
    }

    // The caption beside the icon and four buttons of a title bar, in a bold face.
    void ExpectCaptionFits(const QWidget& window) {
        const QString caption = window.windowTitle();
        ExpectInLanguage(caption, "caption");
        // Works on a copy of the font, so the window itself is left as it was.
        QFont bold = window.font();
        bold.setBold(true);
        // Icon and buttons each count as a square as high as the title bar. At a height of 24 that
        // reserves 120 pixels, and a window 400 wide has 280 left for its caption.
        const int buttons =
            5 * window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
        EXPECT_LE(QFontMetrics(bold).horizontalAdvance(caption) + buttons, window.width())
            << caption.toStdString();
    }

    // Every control of the dialog, with its text, list items and name.
    void ExpectControlsFit(const QWidget& dialog) {
        // Direct children only, because controls such as combo boxes have inner widgets of their
        // own that are not controls of the dialog.
        for (QWidget* widget : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // Class and position identify the control in a failure, such as "QLabel at 12,40".
            const std::string where = widget->metaObject()->className() + std::string(" at ") +
                                      std::to_string(widget->x()) + "," +
                                      std::to_string(widget->y());
            if (auto* label = qobject_cast<QLabel*>(widget)) {
                // A label with a picture has no text to measure, so its accessible name is checked
                // in its place.
                if (label->pixmap().isNull()) {
                    ExpectFits(*label, label->text(), where);
                } else {
                    ExpectInLanguage(label->accessibleName(), where);
                }
            } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
                ExpectFits(*button, button->text(), where);
            } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
                ExpectFits(*check, check->text(), where);
            } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
                ExpectFits(*group, group->title(), where);
            } else if (auto* list = qobject_cast<QComboBox*>(widget)) {
                // Each item can become the one shown in the closed list, so all are measured
                // against the field and not just the current one. An empty list adds no check.
                for (int i = 0; i < list->count(); ++i) {
                    ExpectFits(*list, list->itemText(i), where + " item " + std::to_string(i));
                }
            }
            // Line edits have no branch above, so this is the only check they get here.
            if (!widget->accessibleName().isEmpty()) {
                ExpectInLanguage(widget->accessibleName(), where + " name");
            }
        }
    }

    // As a member it is built before SetUp and destroyed after TearDown, so it outlives the
    // windows that a test body creates.
    tools::VirtualComPorts m_noPorts;
};

// Checks the window as created first, then the texts it can show later. Those are measured or read
// directly, without performing the operations that would bring them up.
TEST_P(Fits, EveryControlOfTheWindowShowsItsTextWhole) {
    CConfigDlg dlg;
    // Fatal, because everything below reaches into the controls of the created window.
    ASSERT_TRUE(dlg.Create());
    ExpectCaptionFits(dlg);
    ExpectControlsFit(dlg);

    // Only for ids of line edits: for another kind of control the cast gives null, and the callers
    // dereference the result at once.
    const auto edit = [&dlg](int id) {
        return qobject_cast<QLineEdit*>(dlg.GetDlgItem(id)->Widget());
    };
    // The texts are measured against the status line without being put in it, so no device has to
    // succeed or fail.
    for (const char* status : {res::kStatusConnectOk, res::kStatusConnectFailed,
                               res::kStatusDisconnected, res::kStatusReadOk, res::kStatusReadFailed,
                               res::kStatusWriteOk, res::kStatusWriteFailed}) {
        ExpectFits(*edit(res::IDC_STATUS), QString::fromStdString(res::Tr(status)), "status");
    }
    // The line holds the text for channel A followed directly by the one for B, so the four joined
    // pairs are what must fit, not the single texts.
    for (const char* a : {res::kSelfTestChannelAOk, res::kSelfTestChannelAFault}) {
        for (const char* b : {res::kSelfTestChannelBOk, res::kSelfTestChannelBFault}) {
            ExpectFits(*edit(res::IDC_SELF_TEST_RESULT),
                       QString::fromStdString(res::Tr(a) + res::Tr(b)), "self-test line");
        }
    }
    ExpectFits(*edit(res::IDC_SELF_TEST_RESULT),
               QString::fromStdString(res::Tr(res::kSelfTestNoStatus)), "self-test line");
    // The two lines are named with what they show.
    for (const int id : {res::IDC_STATUS, res::IDC_SELF_TEST_RESULT}) {
        ExpectInLanguage(edit(id)->accessibleName(), "line name");
    }

    // The tooltips as the fields show them, and those of other texts.
    for (const int id : {res::IDC_BTR0_A, res::IDC_CODE_A, res::IDC_MASK1_B}) {
        ExpectInLanguage(edit(id)->toolTip(), "tooltip of " + std::to_string(id));
    }
    for (const int id : {res::IDC_NO_FILTER_A, res::IDC_NO_FILTER_B}) {
        ExpectInLanguage(dlg.GetDlgItem(id)->Widget()->toolTip(), "receive-all box's tooltip");
    }
    // Only the first entry spells out std::tuple, since the type of the list is deduced from it.
    // The same registers come with two baud values, and "G1" is not hexadecimal, so malformed
    // input is covered too.
    for (const auto& [btr0, btr1, baud] : {std::tuple{"00", "1C", 12},
                                           {"00", "1C", 16},
                                           {"03", "1C", 12},
                                           {"G1", "1C", 12},
                                           {"00", "07", 14},
                                           {"C0", "12", 12}}) {
        ExpectInLanguage(BtrToolTip::Text(btr0, btr1, baud), "BTR tooltip");
    }
    // Rows with frame 0 use the first two texts and rows with frame 1 the last four. The last row
    // has all six empty and frame -1. Some rows are malformed on purpose, by a G or by three bytes
    // where two are usual.
    for (const auto& [texts, frame, mode] : {
             std::tuple{FilterFieldTexts{"00 00 00 01", "FF FF FF FF", "", "", "", ""}, 0, 0},
             {FilterFieldTexts{"24 00 00 00", "00 1F FF FF", "", "", "", ""}, 0, 0},
             {FilterFieldTexts{"", "", "00 01", "00 01", "00 FF", "FF FF"}, 1, 1},
             {FilterFieldTexts{"G1", "", "", "", "", ""}, 0, 0},
             {FilterFieldTexts{"G1 00 00 00", "FF FF FF FF", "", "", "", ""}, 0, 0},
             {FilterFieldTexts{"", "", "12 34 56", "00 00", "FF FF", "FF FF"}, 1, 1},
             {FilterFieldTexts{"", "", "", "", "", ""}, -1, 0},
         }) {
        // Each of the seven rows is asked for twice, which makes 14 tooltips.
        for (const bool receiveAll : {false, true}) {
            ExpectInLanguage(FilterToolTip::Text(texts, frame, mode, receiveAll), "filter tooltip");
        }
    }
    // An empty port list has a wording of its own to check.
    ExpectInLanguage(QString::fromStdString(DescribeComPorts({})), "port list tooltip");
    ExpectInLanguage(QString::fromStdString(DescribeComPorts(
                         {{1, "/dev/ttyUSB0", "FT232R", false}, {2, "/dev/pts/3", "", true}})),
                     "port list tooltip");

    // The About item of the window's menu.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), dlg.mapToGlobal(QPoint(5, 5)));
    // sendEvent delivers at once, so a menu opened by the handler is already a child of the window
    // when the next line looks for it.
    QApplication::sendEvent(&dlg, &event);
    for (QMenu* menu : dlg.findChildren<QMenu*>()) {
        for (const QAction* action : menu->actions()) {
            ExpectInLanguage(action->text(), "menu item");
        }
        // An open popup holds the mouse and keyboard, so it is closed before the window goes away.
        menu->close();
    }
}

// Builds the failures by hand, so wordings that would need particular hardware, permissions or
// lock files come up on every machine. Only the language is checked, not the size.
TEST_P(Fits, EveryWordingOfAPortThatWouldNotOpenIsInTheWindowsLanguage) {
    using platform::OpenFailure;
    // The defaults stand for a failure with no holder, lock file or group to report.
    const auto failure = [](OpenFailure kind, const char* device, int error,
                            platform::PortHolder holder = {}, const char* lock = "",
                            platform::DeviceGroup group = {}) {
        platform::SerialOpenResult result;
        result.failure = kind;
        result.device = device;
        result.error = error;
        result.holder = std::move(holder);
        result.lockFile = lock;
        result.group = std::move(group);
        return result;
    };
    const char* const lock = "/run/lock/LCK..ttyUSB0";
    // Busy appears four times, with and without a holder and with and without a lock file, because
    // each combination gives the wording different facts to state.
    std::vector<platform::SerialOpenResult> failures = {
        failure(OpenFailure::NoSuchDevice, "", 0),
        failure(OpenFailure::NoSuchDevice, "/dev/ttyUSB0", ENOENT),
        failure(OpenFailure::Busy, "/dev/ttyUSB0", EBUSY),
        failure(OpenFailure::Busy, "/dev/ttyUSB0", EBUSY, {42, "minicom"}),
        failure(OpenFailure::Busy, "/dev/ttyUSB0", 0, {}, lock),
        failure(OpenFailure::Busy, "/dev/ttyUSB0", 0, {42, "cu"}, lock),
        failure(OpenFailure::NotATerminal, "/dev/null", ENOTTY),
        failure(OpenFailure::Other, "/dev/ttyS4", EIO),
        failure(OpenFailure::Other, "/dev/ttyS4", ENOLINK),
        failure(OpenFailure::Other, "/dev/ttyS4", 0),
    };
    // Four of the eight settings: member and session are switched on in turn while groupIn is
    // true, then groupIn alone goes off.
    for (const auto& [member, session, groupIn] : {std::tuple{false, false, true},
                                                   {true, false, true},
                                                   {true, true, true},
                                                   {true, true, false}}) {
        failures.push_back(failure(OpenFailure::AccessDenied, "/dev/ttyS4", EACCES, {}, "",
                                   {"dialout", member, session, groupIn}));
    }
    // Inside this loop failure is the result and hides the lambda of that name.
    for (const platform::SerialOpenResult& failure : failures) {
        ExpectInLanguage(QString::fromStdString(DescribePortOpenFailure(3, failure)),
                         "open failure");
    }
    // Walks the table itself, so an error added there is covered without a change here.
    for (const res::ErrorWording& wording : res::kErrorWordings) {
        ExpectInLanguage(QString::fromStdString(res::ErrorWords(wording.error)), "error words");
    }
}

TEST_P(Fits, MessageBoxesShowTheirFirstLineAndButtonWhole) {
    struct Seen {
        QString text;
        std::string name;
    };
    // Filled by the observer while the boxes are open and read after they are gone, so it holds
    // copies of their texts.
    std::vector<Seen> seen;
    platform::SetMessageBoxObserver([this, &seen](QMessageBox& box) {
        // The object name that Qt gives to the label with the main text. ASSERT_NE returns from
        // the lambda alone, which is why the lambda must return nothing.
        auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        seen.push_back({box.text(), box.windowTitle().toStdString()});
        ExpectInLanguage(box.text(), "box");
        // ExpectFits measures a single line, so only the first line of the text is passed.
        ExpectFits(*label, FirstLine(box.text()), "box's first line");
        ExpectFits(*box.button(QMessageBox::Ok), box.button(QMessageBox::Ok)->text(), "box's OK");
        // Nothing else answers the box, so the observer presses OK itself, and does so last, after
        // everything has been read.
        QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton);
    });
    CConfigDlg dlg;
    ASSERT_TRUE(dlg.Create());
    // COM0 names no device: the open failure box. Then a malformed BTR0: the input box.
    const auto click = [&dlg](int id) {
        QWidget* widget = dlg.GetDlgItem(id)->Widget();
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    };
    click(res::IDC_CONNECT);
    dlg.GetDlgItem(res::IDC_BTR0_A)->SetWindowText("G1");
    click(res::IDC_WRITE);
    // BTR0 is made valid again, so the next box can only be due to the code field.
    dlg.GetDlgItem(res::IDC_BTR0_A)->SetWindowText("00");
    dlg.GetDlgItem(res::IDC_CODE_A)->SetWindowText("00 G1 00 00");
    click(res::IDC_WRITE);
    // Fatal, because the entries are indexed below. It also shows that the three clicks raised one
    // box each.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(FirstLine(seen[0].text).toStdString(), res::Tr(res::kBoxPortOpenFailed));
    EXPECT_EQ(FirstLine(seen[1].text).toStdString(), res::Tr(res::kBoxBadInput));
    ExpectInLanguage(QString::fromStdString(dlg.GetDlgItem(res::IDC_STATUS)->GetWindowText()),
                     "status after the refused write");
}

TEST_P(Fits, TheAboutBoxShowsItsTextsWholeAndSaysHowTheLanguageIsChosen) {
    CAboutDlg about;
    ASSERT_TRUE(about.Create());
    ExpectCaptionFits(about);
    ExpectControlsFit(about);
    ExpectInLanguage(about.toolTip(), "About box's tooltip");
    // The names are the same in every language, so the tooltip must hold them literally whatever
    // the translation.
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG", "POSIX"}) {
        EXPECT_TRUE(about.toolTip().contains(QLatin1String(variable))) << variable;
    }
    // Assistive tools read the description, so it must carry the same text as the tooltip.
    EXPECT_EQ(about.accessibleDescription(), about.toolTip());
}

// The source texts under the C locale and a Chinese one, and every catalogue the build made.
std::vector<Language> Languages() {
    std::vector<Language> languages = {
        {"source", QLocale::c(), false},
        {"zh_CN", QLocale(QLocale::Chinese, QLocale::China), false},
    };
    // A missing or empty folder gives no entries, and only the two source languages are run.
    const QStringList catalogues =
        QDir(QStringLiteral(OSKAREN_CATALOGUE_DIR)).entryList({"oskaren_*.qm"}, QDir::Files);
    for (const QString& file : catalogues) {
        // "oskaren_" has 8 characters and ".qm" has 3, together 11. For "oskaren_en.qm", 13 long,
        // that takes 2 characters from position 8, "en"; a name like "oskaren_de_AT.qm" gives
        // "de_AT".
        const QString language = file.mid(8, file.size() - 11);
        languages.push_back({language.toStdString(), QLocale(language), true});
    }
    return languages;
}

INSTANTIATE_TEST_SUITE_P(Languages, Fits, ::testing::ValuesIn(Languages()),
                         [](const ::testing::TestParamInfo<Language>& info) {
                             // Replaces the running number in the test name. The names must differ
                             // from one another, or the suite cannot be registered.
                             return info.param.name;
                         });

}  // namespace
}  // namespace oskaren::test
