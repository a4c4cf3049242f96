// The program's resources: templates, pictures compiled in, texts and the version block.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>

#include <cerrno>
#include <cstring>
#include <set>

#include "platform/dialog/dialog.h"
#include "platform/dialog/picture.h"
#include "res/dialogs.h"
#include "res/image_paths.h"
#include "res/images/images.h"
#include "res/resource_ids.h"
#include "res/texts.h"
#include "res/version.h"

namespace oskaren::res {
namespace {

using platform::ControlKind;

// The last of the dialog's labels that shows an image, or null when none does.
const QLabel* ImageLabel(const QWidget& dialog) {
    // findChildren searches the whole tree below the dialog. A label that shows text has a null
    // pixmap and is passed over.
    const QLabel* found = nullptr;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        if (!label->pixmap().isNull()) {
            found = label;
        }
    }
    return found;
}

TEST(Images, HaveTheirSizesAndColourCounts) {
    // Each test that needs pictures makes this call itself, because gtest can run a test alone or
    // in another order.
    InitImages();
    struct Case {
        const char* path;
        int width, height, maxColours;
    };
    // The last row is the logo's 2x rendering, so its size must be exactly double the row above: 2
    // * 184 = 368 and 2 * 81 = 162.
    const std::vector<Case> cases = {
        {MAIN_ICON_32_PATH, 32, 32, 16},
        {MAIN_ICON_16_PATH, 16, 16, 16},
        {LOGO_PATH, 184, 81, 256},
        {":/oskaren/logo@2x.png", 368, 162, 256},
    };
    for (const Case& c : cases) {
        const QImage image(QString::fromLatin1(c.path));
        // A path that does not load gives a null QImage, about which the checks below would say
        // nothing useful.
        ASSERT_FALSE(image.isNull()) << c.path;
        EXPECT_EQ(image.size(), QSize(c.width, c.height)) << c.path;
        // The format has to hold before colours are counted: colorCount is 0 for an image without
        // a colour table, which would pass the upper limit unnoticed.
        ASSERT_EQ(image.format(), QImage::Format_Indexed8) << c.path;
        EXPECT_LE(image.colorCount(), c.maxColours) << c.path;
        EXPECT_GT(image.colorCount(), 2) << c.path;
    }
    const QIcon icon = LoadMainIcon();
    // Order matters in this comparison: the sizes of the window's two images come first, then 24
    // and 48.
    EXPECT_EQ(icon.availableSizes(),
              (QList<QSize>{QSize(32, 32), QSize(16, 16), QSize(24, 24), QSize(48, 48)}));
    // The window's own two images stay as they are drawn, pixel for pixel.
    for (const auto& [path, size] : {std::pair{MAIN_ICON_32_PATH, 32}, {MAIN_ICON_16_PATH, 16}}) {
        // QImage's comparison needs equal formats. The files are indexed and a pixmap need not be,
        // so both sides are converted to ARGB32 first.
        EXPECT_EQ(icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32),
                  QImage(QString::fromLatin1(path)).convertToFormat(QImage::Format_ARGB32))
            << path;
    }
}

// Above a scale of 1 the logo comes from its 2x rendering, at the same logical size.
TEST(Images, LogoHasASharpRenderingForScaledScreens) {
    InitImages();
    const QString logo = QString::fromLatin1(LOGO_PATH);
    // A ratio of 1.25 gets the full 2x picture, not one scaled to 184 * 1.25 = 230 pixels.
    for (const auto& [ratio, pixels] :
         {std::pair{1.0, QSize(184, 81)}, {1.25, QSize(368, 162)}, {2.0, QSize(368, 162)}}) {
        SCOPED_TRACE(ratio);
        const QPixmap pixmap = platform::LoadPicture(logo, ratio);
        EXPECT_EQ(pixmap.size(), pixels);
        // The logical size is the pixel size divided by the pixmap's own ratio, 368 / 2 = 184. The
        // 2x picture therefore carries ratio 2 even for a screen at 1.25; with 1.25 it would come
        // out about 294 wide.
        EXPECT_EQ(pixmap.deviceIndependentSize().toSize(), QSize(184, 81));
    }
    // A picture without a 2x rendering is shown as it is.
    EXPECT_EQ(platform::LoadPicture(QString::fromLatin1(MAIN_ICON_32_PATH), 2.0).size(),
              QSize(32, 32));
}

TEST(ConfigTemplate, HasItsFrameAnd64Controls) {
    const platform::DialogTemplate& t = ConfigDialogTemplate();
    EXPECT_EQ(t.id, IDD_CONFIG);
    EXPECT_EQ(t.caption, "Oskaren V1.0");
    EXPECT_EQ(t.cx, 327);
    EXPECT_EQ(t.cy, 317);
    EXPECT_EQ(t.fontName, "宋体");
    EXPECT_EQ(t.fontPointSize, 9);
    EXPECT_TRUE(t.minimizeBox);
    ASSERT_EQ(t.controls.size(), 64u);

    // IDC_STATIC may repeat and is counted apart. The other ids must be unique, since GetDlgItem
    // is given nothing but the id to find a control by.
    std::set<int> ids;
    int statics = 0;
    for (const platform::ControlTemplate& c : t.controls) {
        if (c.id == platform::IDC_STATIC) {
            ++statics;
        } else {
            EXPECT_TRUE(ids.insert(c.id).second) << c.id;
        }
        EXPECT_FALSE(c.hidden) << c.id;  // the window hides the dual-filter fields itself
    }
    // The two counts account for the whole template: 36 ids and 28 statics make 64 controls.
    EXPECT_EQ(ids.size(), 36u);
    EXPECT_EQ(statics, 28);
}

TEST(ConfigTemplate, SampleRowsInTemplateOrder) {
    const auto& controls = ConfigDialogTemplate().controls;
    struct Row {
        std::size_t position;  // 1-based
        ControlKind kind;
        int id;
        std::string text;
        int x, y, cx, cy;
        bool disabled;
    };
    // The rows pin the template's order as well as its content. The captions at 61 and 63 look
    // alike, but the first ends in an ASCII colon and the second in a full-width one, and each
    // must stay as it is.
    const std::vector<Row> rows = {
        {1, ControlKind::PushButton, IDC_CONNECT, "连接", 229, 17, 38, 14, false},
        {5, ControlKind::DropList, IDC_COM_PORT, "", 177, 17, 40, 96, false},
        {16, ControlKind::CheckBox, IDC_NO_FILTER_A, "不滤波(即接收所有)", 18, 240, 86, 11, false},
        {21, ControlKind::DropList, IDC_BAUD_A, "", 72, 109, 61, 149, false},
        {24, ControlKind::Edit, IDC_CODE2_A, "", 104, 185, 26, 13, false},
        {27, ControlKind::Edit, IDC_HW_VERSION, "", 49, 262, 28, 14, true},
        {28, ControlKind::Label, platform::IDC_STATIC, "固件版本：", 85, 265, 41, 8, true},
        {31, ControlKind::PushButton, IDC_SELF_TEST, "Self Test", 183, 261, 50, 14, false},
        {32, ControlKind::GroupBox, platform::IDC_STATIC, "CAN Port A", 7, 90, 150, 161, false},
        {46, ControlKind::Label, platform::IDC_STATIC, "(HEX)", 296, 201, 21, 11, false},
        {52, ControlKind::Edit, IDC_MASK2_B, "", 268, 210, 25, 14, false},
        {56, ControlKind::Picture, platform::IDC_STATIC, kLogoName, 7, 7, 123, 54, false},
        {59, ControlKind::Edit, IDC_STATUS, "", 207, 68, 103, 14, false},
        {61, ControlKind::Label, platform::IDC_STATIC, "帧格式:", 14, 151, 52, 11, false},
        {63, ControlKind::Label, platform::IDC_STATIC, "帧格式：", 177, 150, 52, 11, false},
        {64, ControlKind::DropList, IDC_FRAME_B, "", 236, 147, 61, 56, false},
    };
    for (const Row& r : rows) {
        // Positions count from 1 and the vector from 0. at throws for a position past the end,
        // where an index in brackets would read beyond it.
        const platform::ControlTemplate& c = controls.at(r.position - 1);
        SCOPED_TRACE(r.position);
        EXPECT_EQ(c.kind, r.kind);
        EXPECT_EQ(c.id, r.id);
        EXPECT_EQ(c.text, r.text);
        // Compared as one vector, the four numbers are printed together when a row is off.
        EXPECT_EQ((std::vector<int>{c.x, c.y, c.cx, c.cy}),
                  (std::vector<int>{r.x, r.y, r.cx, r.cy}));
        EXPECT_EQ(c.disabled, r.disabled);
    }
    // Index 55 is position 56, the Picture row above. Its text is the logo's name, while the path
    // to load is kept in image.
    EXPECT_EQ(controls.at(55).image, LOGO_PATH);
}

TEST(ConfigTemplate, ListData) {
    const auto& lists = ConfigDialogTemplate().lists;
    // Gives a copy of the control's list, or an empty one if it has none. The empty vector's type
    // is spelled out because both returns must agree for the lambda's return type to be deduced.
    auto items = [&](int id) {
        for (const auto& l : lists) {
            if (l.controlId == id) {
                return l.items;
            }
        }
        return std::vector<std::string>{};
    };
    EXPECT_EQ(items(IDC_COM_PORT), (std::vector<std::string>{"", "COM1", "COM2", "COM3", "COM4",
                                                             "COM5", "COM6", "COM7", "COM8"}));
    const std::vector<std::string> baud = items(IDC_BAUD_A);
    // The length must hold before the entries are indexed; the last one, index 16, is no rate but
    // the word for a custom one.
    ASSERT_EQ(baud.size(), 17u);
    EXPECT_EQ(baud[0], "      ");
    EXPECT_EQ(baud[13], "666Kbps");
    EXPECT_EQ(baud[15], "1000Kbps");
    EXPECT_EQ(baud[16], "自定义");
    EXPECT_EQ(items(IDC_BAUD_B), baud);
    EXPECT_EQ(items(IDC_DIRECTION), (std::vector<std::string>{"A<--->B", "A ---->B", "A<---- B"}));
    EXPECT_EQ(items(IDC_FILTER_MODE_B), (std::vector<std::string>{"单滤波", "双滤波"}));
    EXPECT_EQ(items(IDC_FRAME_A), (std::vector<std::string>{"标准帧", "扩展帧"}));
    // The count catches a list added or dropped among those not compared above.
    EXPECT_EQ(lists.size(), 8u);
}

TEST(ConfigTemplate, BuildsIntoAWindowWithTheLogoAndTheLists) {
    InitImages();
    platform::CDialog dialog(ConfigDialogTemplate());
    ASSERT_TRUE(dialog.Create());
    // The connect button is the template's first control and has the focus once the window is
    // created.
    EXPECT_EQ(dialog.GetDlgItem(IDC_CONNECT)->Widget(), dialog.focusWidget());
    // qobject_cast gives null if the control was built as another kind of widget, so the pointer
    // is checked before use.
    auto* baud = qobject_cast<QComboBox*>(dialog.GetDlgItem(IDC_BAUD_A)->Widget());
    ASSERT_NE(baud, nullptr);
    // The same 17 entries as in the template's list, so the items have reached the widget.
    EXPECT_EQ(baud->count(), 17);
    EXPECT_FALSE(dialog.GetDlgItem(IDC_FW_VERSION)->IsWindowEnabled());
    EXPECT_TRUE(dialog.GetDlgItem(IDC_CODE1_A)->IsWindowVisible());  // until the window hides it

    const QLabel* logo = ImageLabel(dialog);
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->size(), QSize(184, 81));
    // The template's rectangle is not in pixels; MapDialogRect converts it for this dialog, so the
    // expected corner is computed and not written as a fixed number.
    EXPECT_EQ(logo->pos(), dialog.MapDialogRect(QRect(7, 7, 123, 54)).topLeft());
}

TEST(AboutTemplate, IconNameNoticeAndDefaultOk) {
    const platform::DialogTemplate& t = AboutDialogTemplate();
    EXPECT_EQ(t.id, IDD_ABOUT);
    EXPECT_EQ(t.caption, "关于 Oskaren");
    EXPECT_EQ(t.cx, 235);
    EXPECT_EQ(t.cy, 55);
    EXPECT_FALSE(t.minimizeBox);
    ASSERT_EQ(t.controls.size(), 4u);
    // The controls are addressed by index from here on, so their order is part of what is tested.
    EXPECT_EQ(t.controls[0].kind, ControlKind::Icon);
    EXPECT_EQ(t.controls[0].image, MAIN_ICON_32_PATH);
    EXPECT_EQ(t.controls[1].text, "Oskaren 1.0 版");
    EXPECT_EQ(t.controls[2].text, kRightsNotice);
    // The version block is expected to give the same constant as its LegalCopyright, which keeps
    // the two notices alike.
    EXPECT_EQ(t.controls[3].kind, ControlKind::DefPushButton);
    EXPECT_EQ(t.controls[3].id, platform::IDOK);
    EXPECT_EQ(t.controls[3].text, "确定");
    EXPECT_EQ(
        (std::vector<int>{t.controls[3].x, t.controls[3].y, t.controls[3].cx, t.controls[3].cy}),
        (std::vector<int>{178, 7, 50, 14}));

    InitImages();
    platform::CDialog about(t);
    ASSERT_TRUE(about.Create());
    const QLabel* icon = ImageLabel(about);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->size(), QSize(32, 32));
}

TEST(Texts, AboutMenuStringAndUnknownIds) {
    EXPECT_EQ(LoadString(IDS_ABOUT_MENU), "关于 Oskaren(&A)...");
    EXPECT_EQ(LoadString(12345), "");
    EXPECT_EQ(IDM_ABOUT, 0x0010u);
}

TEST(Texts, FillInPutsInNamedValuesOnly) {
    // A name is filled in at each place it stands, here {port} at the start and again in the
    // brackets.
    EXPECT_EQ(FillIn("{port}: {device} ({port})", {{"port", "COM2"}, {"device", "/dev/ttyACM0"}}),
              "COM2: /dev/ttyACM0 (COM2)");
    // Unknown names and lone braces stay; a value is not searched for further names.
    EXPECT_EQ(FillIn("{x} {port} {", {{"port", "{port}"}}), "{x} {port} {");
    EXPECT_EQ(FillIn("no names", {}), "no names");
}

TEST(Texts, ErrorWordsInChineseAfterTheErrnoName) {
    EXPECT_EQ(ErrorWords(EIO), "EIO：输入/输出错误");
    // Each row's name is the system's name of its value, so that no words sit under another's.
    for (const ErrorWording& wording : kErrorWordings) {
        // strerrorname_np is a glibc extension that returns null for a value it does not know.
        // EXPECT_STREQ reports null as a mismatch, whereas comparing it with a std::string would
        // be undefined.
        EXPECT_STREQ(strerrorname_np(wording.error), std::string(wording.name).c_str());
    }
    // A value without words keeps its name; one the system does not know, its number.
    EXPECT_EQ(ErrorWords(ENOLINK), "ENOLINK：系统错误 " + std::to_string(ENOLINK));
    // Without a name to put first, the text starts at the words and ends in the bare number.
    EXPECT_EQ(ErrorWords(99999), "系统错误 99999");
}

TEST(Version, BlockFromTheProjectVersion) {
    const VersionInfo& v = GetVersionInfo();
    // The version stands here as four numbers and below as the text 1, 0, 0, 1, so a new version
    // has to change both expectations.
    EXPECT_EQ(v.fileVersion, (std::array<int, 4>{1, 0, 0, 1}));
    EXPECT_EQ(v.productVersion, (std::array<int, 4>{1, 0, 0, 1}));
    EXPECT_EQ(v.fileFlagsMask, 0x3Fu);
    EXPECT_EQ(v.fileFlags, 0u);
    EXPECT_EQ(v.fileOS, VOS__WINDOWS32);
    EXPECT_EQ(v.fileType, VFT_APP);
    EXPECT_EQ(v.language, 0x0804);
    EXPECT_EQ(v.codePage, 0x04B0);
    const std::vector<std::pair<const char*, std::string>> strings = {
        {"FileDescription", "Oskaren Microsoft 基础类应用程序"},
        {"FileVersion", "1, 0, 0, 1"},
        {"InternalName", "Oskaren"},
        {"LegalCopyright", kRightsNotice},
        {"OriginalFilename", "Oskaren.EXE"},
        {"ProductName", "Oskaren 应用程序"},
        {"ProductVersion", "1, 0, 0, 1"},
        {"Comments", ""},
        {"CompanyName", ""},
        {"LegalTrademarks", ""},
        {"PrivateBuild", ""},
        {"SpecialBuild", ""},
    };
    for (const auto& [key, value] : strings) {
        // Null means that the key is absent; the value is compared only once that is ruled out.
        ASSERT_NE(FindVersionString(key), nullptr) << key;
        EXPECT_EQ(FindVersionString(key), value) << key;
    }
    // An unknown key gives null, not a pointer to some default text.
    EXPECT_EQ(FindVersionString("Nothing"), nullptr);
}

}  // namespace
}  // namespace oskaren::res
