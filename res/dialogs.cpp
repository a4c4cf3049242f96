/*
 * Builds the two dialogs as plain data: kind, id, text, place and size of each control in creation
 * order, plus the items of the main window's drop lists. Small helpers each fill in a
 * ControlTemplate for one kind of control, and the Make functions collect them into a
 * DialogTemplate. The two public functions build their template on the first call and hand out the
 * same constant object from then on. The Chinese texts go in as source texts; nothing here
 * translates them.
 */
#include "res/dialogs.h"

#include "res/image_paths.h"
#include "res/resource_ids.h"
#include "res/texts.h"

namespace oskaren::res {

namespace {

using platform::ControlKind;
using platform::ControlTemplate;
using platform::DialogTemplate;
using platform::IDC_STATIC;

// Both dialogs share this font and size. Control widths are chosen for texts drawn in it, so
// another font can cut labels that fit now.
constexpr char kDialogFont[] = "宋体";
constexpr int kDialogFontPoints = 9;

ControlTemplate Button(int id, const char* text, int x, int y, int cx, int cy) {
    return {ControlKind::PushButton, id, text, x, y, cx, cy};
}

// The text stays empty because the items are given separately, in the template's lists, under the
// same id. cy covers the opened list and not just the closed field, as for combo boxes in Windows
// dialog templates: IDC_BAUD_A runs from 109 to 258, across the rows below it.
ControlTemplate List(int id, int x, int y, int cx, int cy) {
    return {ControlKind::DropList, id, "", x, y, cx, cy};
}

ControlTemplate Edit(int id, int x, int y, int cx, int cy) {
    return {ControlKind::Edit, id, "", x, y, cx, cy};
}

// For the version fields, which show a value but take no typing.
ControlTemplate DisabledEdit(int id, int x, int y, int cx, int cy) {
    return {ControlKind::Edit, id, "", x, y, cx, cy, /*disabled=*/true};
}

ControlTemplate Check(int id, const char* text, int x, int y, int cx, int cy) {
    return {ControlKind::CheckBox, id, text, x, y, cx, cy};
}

// Labels share IDC_STATIC, so none can be found by its id. One whose text or visibility has to
// change at run time needs an id of its own.
ControlTemplate Label(const char* text, int x, int y, int cx, int cy) {
    return {ControlKind::Label, IDC_STATIC, text, x, y, cx, cy};
}

// Greys the caption to match the disabled field beside it.
ControlTemplate DisabledLabel(const char* text, int x, int y, int cx, int cy) {
    return {ControlKind::Label, IDC_STATIC, text, x, y, cx, cy, /*disabled=*/true};
}

// Only a frame with a title. The controls inside are placed in the dialog's own coordinates, so
// moving a group means moving each of them as well.
ControlTemplate Group(const char* text, int x, int y, int cx, int cy) {
    return {ControlKind::GroupBox, IDC_STATIC, text, x, y, cx, cy};
}

// The single-filter and dual-filter fields share the same space: IDC_CODE_A covers x 71 to 133,
// and IDC_CODE1_A and IDC_CODE2_A lie between 74 and 130 at nearly the same height. Only one set
// can be shown at a time. Port B's fields repeat port A's about 163 units further right
// (IDC_BTR0_A at 72, IDC_BTR0_B at 235), so a layout change on one side usually needs its twin on
// the other.
DialogTemplate MakeConfigTemplate() {
    // The size leaves a border of 7 units: port B's group ends at 166 + 154 = 320 of 327, and port
    // A's starts at 7. The two empty braces at the end are the controls and lists, filled in
    // below.
    DialogTemplate t{IDD_CONFIG,
                     "Oskaren V1.0",
                     327,
                     317,
                     kDialogFont,
                     kDialogFontPoints,
                     /*minimizeBox=*/true,
                     {},
                     {}};
    // The dual-filter fields are visible in the template; the window hides them as it opens.
    t.controls = {
        Button(IDC_CONNECT, "连接", 229, 17, 38, 14),                    // 1
        Button(IDC_DEFAULTS, "默认参数", 138, 47, 50, 14),               // 2
        Button(IDC_READ, "读出参数", 205, 47, 50, 14),                   // 3
        Button(IDC_WRITE, "写入参数", 270, 47, 50, 14),                  // 4
        List(IDC_COM_PORT, 177, 17, 40, 96),                             // 5
        Label("串行端口:", 138, 20, 37, 8),                              // 6
        Label("CAN总线波特率:", 12, 112, 57, 11),                        // 7
        Label("BTR0/1:", 12, 132, 30, 11),                               // 8
        Edit(IDC_BTR0_A, 72, 130, 21, 13),                               // 9
        Edit(IDC_BTR1_A, 98, 130, 20, 13),                               // 10
        Label("(HEX)", 122, 132, 21, 11),                                // 11
        Label("bps", 137, 112, 17, 11),                                  // 12
        Label("接收过滤模式:", 13, 169, 52, 11),                         // 13
        Label("过滤屏蔽码:", 14, 217, 46, 11),                           // 14
        Label("过滤验收码:", 13, 191, 45, 11),                           // 15
        Check(IDC_NO_FILTER_A, "不滤波(即接收所有)", 18, 240, 86, 11),   // 16
        Edit(IDC_CODE_A, 71, 189, 62, 14),                               // 17
        Edit(IDC_MASK_A, 71, 215, 61, 14),                               // 18
        Label("(HEX)", 134, 189, 21, 11),                                // 19
        Label("(HEX)", 133, 217, 21, 11),                                // 20
        List(IDC_BAUD_A, 72, 109, 61, 149),                              // 21
        List(IDC_FILTER_MODE_A, 72, 166, 61, 56),                        // 22
        Edit(IDC_CODE1_A, 74, 185, 26, 14),                              // 23
        Edit(IDC_CODE2_A, 104, 185, 26, 13),                             // 24
        Edit(IDC_MASK1_A, 73, 211, 27, 14),                              // 25
        Edit(IDC_MASK2_A, 105, 211, 25, 14),                             // 26
        DisabledEdit(IDC_HW_VERSION, 49, 262, 28, 14),                   // 27
        DisabledLabel("固件版本：", 85, 265, 41, 8),                     // 28
        DisabledEdit(IDC_FW_VERSION, 127, 262, 31, 14),                  // 29
        DisabledLabel("硬件版本：", 7, 265, 41, 8),                      // 30
        Button(IDC_SELF_TEST, "Self Test", 183, 261, 50, 14),            // 31
        Group("CAN Port A", 7, 90, 150, 161),                            // 32
        Label("CAN总线波特率:", 175, 111, 57, 11),                       // 33
        Label("BTR0/1:", 175, 131, 30, 11),                              // 34
        Edit(IDC_BTR0_B, 235, 129, 21, 13),                              // 35
        Edit(IDC_BTR1_B, 261, 129, 20, 13),                              // 36
        Label("(HEX)", 285, 131, 21, 11),                                // 37
        Label("bps", 300, 111, 17, 11),                                  // 38
        Label("接收过滤模式:", 176, 168, 52, 11),                        // 39
        Label("过滤屏蔽码:", 177, 215, 46, 11),                          // 40
        Label("过滤验收码:", 176, 190, 45, 11),                          // 41
        Check(IDC_NO_FILTER_B, "不滤波(即接收所有)", 181, 238, 86, 11),  // 42
        Edit(IDC_CODE_B, 234, 187, 62, 14),                              // 43
        Edit(IDC_MASK_B, 234, 213, 61, 14),                              // 44
        Label("(HEX)", 296, 188, 20, 11),                                // 45
        Label("(HEX)", 296, 201, 21, 11),                                // 46
        List(IDC_BAUD_B, 235, 108, 61, 149),                             // 47
        List(IDC_FILTER_MODE_B, 235, 165, 61, 56),                       // 48
        Edit(IDC_CODE1_B, 237, 184, 26, 14),                             // 49
        Edit(IDC_CODE2_B, 267, 184, 26, 13),                             // 50
        Edit(IDC_MASK1_B, 236, 210, 27, 14),                             // 51
        Edit(IDC_MASK2_B, 268, 210, 25, 14),                             // 52
        Group("CAN Port B", 166, 90, 154, 161),                          // 53
        Label("转换方向:", 15, 71, 37, 8),                               // 54
        List(IDC_DIRECTION, 64, 69, 48, 56),                             // 55
        {ControlKind::Picture, IDC_STATIC, kLogoName, 7, 7, 123, 54, false, false,
         LOGO_PATH},  // 56
        // 2 units further left and 8 wider than the original's 237 and 77, to the right edge
        // of port B's group: the longest self-test line takes 80 units of this font, and the
        // original's field cut it.
        Edit(IDC_SELF_TEST_RESULT, 235, 262, 85, 14),     // 57
        Button(IDC_DISCONNECT, "断开", 285, 17, 35, 14),  // 58
        Edit(IDC_STATUS, 207, 68, 103, 14),               // 59
        Label("状态：", 175, 72, 25, 8),                  // 60
        Label("帧格式:", 14, 151, 52, 11),                // 61
        List(IDC_FRAME_A, 72, 148, 61, 56),               // 62
        Label("帧格式：", 177, 150, 52, 11),              // 63
        List(IDC_FRAME_B, 236, 147, 61, 56),              // 64
    };

    // Copied into strings once and used for both ports, so an index means the same rate on either:
    // 10 is 250Kbps, 12 is 500Kbps.
    const std::vector<std::string> baudRates(kBaudListItems.begin(), kBaudListItems.end());
    // Index 0 is the single filter, 1 the dual one. Code that goes by the index depends on this
    // order.
    const std::vector<std::string> filterModes = {"单滤波", "双滤波"};
    // Index 0 is the standard frame, 1 the extended one.
    const std::vector<std::string> frameFormats = {"标准帧", "扩展帧"};
    // Items are tied to their control by id, not by position, and each drop list above has its
    // entry here. The empty first item of IDC_COM_PORT makes the index equal the port number:
    // index 3 is COM3. IDC_DIRECTION has no blank item, so its index 0 is already a choice, both
    // ways; 1 is A to B and 2 is B to A.
    t.lists = {
        {IDC_COM_PORT, {"", "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8"}},
        {IDC_BAUD_A, baudRates},
        {IDC_FILTER_MODE_A, filterModes},
        {IDC_BAUD_B, baudRates},
        {IDC_FILTER_MODE_B, filterModes},
        {IDC_DIRECTION, {"A<--->B", "A ---->B", "A<---- B"}},
        {IDC_FRAME_A, frameFormats},
        {IDC_FRAME_B, frameFormats},
    };
    return t;
}

// Has no drop lists, so the lists stay empty.
DialogTemplate MakeAboutTemplate() {
    DialogTemplate t{IDD_ABOUT,
                     kAboutCaption,
                     235,
                     55,
                     kDialogFont,
                     kDialogFontPoints,
                     /*minimizeBox=*/false,
                     {},
                     {}};
    // The icon takes x 11 to 31 and the two lines of text start at 40. The button ends at 178 + 50
    // = 228, 7 units short of the right edge. As the default button with IDOK, it is the one Enter
    // presses.
    t.controls = {
        {ControlKind::Icon, IDC_STATIC, "", 11, 17, 20, 20, false, false, MAIN_ICON_32_PATH},
        Label(kAboutNameVersion, 40, 10, 119, 8),
        Label(kRightsNotice, 40, 25, 119, 8),
        {ControlKind::DefPushButton, platform::IDOK, kAboutOk, 178, 7, 50, 14},
    };
    return t;
}

}  // namespace

const DialogTemplate& ConfigDialogTemplate() {
    // A local static is initialised once, even when several threads make the first call together.
    // The reference stays valid until the program ends, so callers may keep it.
    static const DialogTemplate t = MakeConfigTemplate();
    return t;
}

const DialogTemplate& AboutDialogTemplate() {
    // Built separately from the main window's template, so its cost comes only when the About box
    // is first asked for.
    static const DialogTemplate t = MakeAboutTemplate();
    return t;
}

}  // namespace oskaren::res
