#pragma once

// Every text the program shows outside its dialog templates, in one place (UTF-8). The Chinese
// texts are the source texts of the translations in translations/; Tr gives a text in the
// language the window runs in.

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

#include "res/resource_ids.h"

namespace oskaren::res {

// Status line.
inline constexpr char kStatusConnectOk[] = "连接成功！";
inline constexpr char kStatusConnectFailed[] = "连接失败！";
inline constexpr char kStatusDisconnected[] = "串口已断开！";
inline constexpr char kStatusReadOk[] = "读取成功！";
inline constexpr char kStatusReadFailed[] = "读取失败！";
inline constexpr char kStatusWriteOk[] = "写入成功！";
inline constexpr char kStatusWriteFailed[] = "写入失败！";

// Self-test line: channel A's piece followed directly by channel B's, or the whole line.
inline constexpr char kSelfTestChannelAOk[] = "通道A正常，";
inline constexpr char kSelfTestChannelAFault[] = "通道A故障，";
inline constexpr char kSelfTestChannelBOk[] = "通道B正常";
inline constexpr char kSelfTestChannelBFault[] = "通道B故障";
inline constexpr char kSelfTestNoStatus[] = "状态未返回";

// Items of both ports' baud lists, by index: item 0 is six blanks, the last one "custom".
inline constexpr std::array<std::string_view, 17> kBaudListItems = {
    "      ",  "5Kbps",   "10Kbps",  "20Kbps",   "40Kbps",  "50Kbps",
    "80Kbps",  "100Kbps", "125Kbps", "200Kbps",  "250Kbps", "400Kbps",
    "500Kbps", "666Kbps", "800Kbps", "1000Kbps", "自定义",
};

// Message boxes.
inline constexpr char kBoxPortOpenFailed[] = "串口打开失败！";
inline constexpr char kBoxBadInput[] = "输入格式错误！";

// The line under kBoxBadInput: the field ({field}, its ControlName) and the text as typed
// ({text}), quoted so that an empty or blank text still shows; for one malformed byte of a code
// or mask text, which of its groups ({group}, from 1); or the list that has no selection.
inline constexpr char kBadInputText[] = "{field}：«{text}»";
inline constexpr char kBadInputGroup[] = "{field}：«{text}»的第 {group} 组不是十六进制字节。";
inline constexpr char kBadInputNoSelection[] = "{field}：未选择任何一项。";

// The line under kBoxPortOpenFailed: which port, which device and why it would not open. FillIn
// puts in {port} ("COM3"), {device}, {error} (the system's words for the failing call),
// {program} and {pid} (the process that has the device), {lock} (the UUCP lock file that keeps
// the port, when that is what does) and {group} (the device's group). Paths, group names and
// commands stay as the system spells them.
inline constexpr char kOpenFailureNoDevice[] = "{port}：没有与此端口名对应的串口设备。";
inline constexpr char kOpenFailureMissing[] = "{port}：{device} 不存在（适配器插好了吗？）。";
inline constexpr char kOpenFailureBusy[] = "{port}：{device} 正被另一个程序占用。";
inline constexpr char kOpenFailureBusyBy[] = "{port}：{device} 正被 {program}（pid {pid}）占用。";
inline constexpr char kOpenFailureLocked[] =
    "{port}：{device} 已被锁文件 {lock} 锁定，其中没有写明程序的 pid。";
inline constexpr char kOpenFailureLockedBy[] =
    "{port}：{device} 正被 {program}（pid {pid}）占用（锁文件 {lock}）。";
// Not in the group; in it by the group file but not in this session (added after logging in);
// in it and still refused; a device that lets only its owner in, where no group helps.
inline constexpr char kOpenFailureNoPermission[] =
    "{port}：没有打开 {device} 的权限：请加入 {group} 组（sudo usermod -aG {group} $USER），"
    "然后注销并重新登录。";
inline constexpr char kOpenFailureNoPermissionYet[] =
    "{port}：没有打开 {device} 的权限：您已加入 {group} 组，但当前会话是在此之前登录的，"
    "请注销并重新登录。";
inline constexpr char kOpenFailureNoPermissionForGroup[] =
    "{port}：没有打开 {device} 的权限（设备属于 {group} 组）。";
inline constexpr char kOpenFailureOwnerOnly[] =
    "{port}：没有打开 {device} 的权限：只有它的所有者可以打开它。";
inline constexpr char kOpenFailureNotSerial[] = "{port}：{device} 不是串口设备。";
// The device opened but kept other line settings than 9600 baud, 8 data bits, no parity, one
// stop bit, raw.
inline constexpr char OPEN_FAILURE_LINE_REFUSED[] =
    "{port}：{device} 不接受所需的串口设置（9600 波特，8 位数据位，无校验，1 位停止位）。";
// {error} when the system gave no reason; else ErrorWords of its errno value.
inline constexpr char kUnknownError[] = "未知错误";
inline constexpr char kOpenFailureOther[] = "{port}：无法打开 {device}（{error}）。";

// The system's reasons for a failing call, in the window's language whatever the user's locale,
// each after its errno name, which a search or a forum post finds.
struct ErrorWording {
    int error;
    std::string_view name;
    std::string_view words;
};
extern const std::array<ErrorWording, 24> kErrorWordings;
// {name} and {error} (the number) for a value not in kErrorWordings.
inline constexpr char kOtherError[] = "系统错误 {error}";
// An errno name ({name}) and its words ({words}).
inline constexpr char kErrorNamed[] = "{name}：{words}";

// The serial-port list's tooltip: a line per port ({port}, {device}, {description}), or the
// line for no port at all.
inline constexpr char kPortListLine[] = "{port}：{device}";
inline constexpr char kPortListLineDescribed[] = "{port}：{device}（{description}）";
inline constexpr char kPortListEmpty[] = "未找到串口：COM1 到 COM8 目前都没有对应的设备。";

// The tooltip of a port's BTR fields: what the two texts ask of the 16 MHz controller, and a
// warning when they disagree with the baud list or name no timing.
inline constexpr char kBtrToolTip[] =
    "位速率：{rate} kbit/s\n采样点：{samplePoint} %\nSJW：{sjw}\n采样：{sampling}";
inline constexpr char kBtrSampledOnce[] = "每位一次";
inline constexpr char kBtrSampledThrice[] = "每位三次";
inline constexpr char kBtrOtherRate[] = "警告：波特率列表选的是 {item}。";
inline constexpr char kBtrUnreadable[] =
    "BTR0 和 BTR1 不构成位定时：每个都必须是一个十六进制字节（如 1C）。";
// Under a timing that is no item's preset, the item whose preset has its bit rate.
inline constexpr char BTR_TIP_SAME_RATE_AS[] = "位速率与 {item} 的预设相同。";
// The last line for a timing that breaks a bit-timing rule: {rules} the rules it breaks, joined
// by BTR_TIP_RULE_SEPARATOR.
inline constexpr char BTR_TIP_BREAKS_RULES[] = "注意：不符合位定时规则：{rules}。";
inline constexpr char BTR_TIP_RULE_SEPARATOR[] = "；";
inline constexpr char BTR_TIP_RULE_PHASE2[] = "TSEG2 少于 2 个时间份额";
inline constexpr char BTR_TIP_RULE_QUANTA[] = "每位少于 8 个时间份额";
inline constexpr char BTR_TIP_RULE_SJW_TSEG1[] = "SJW 长于 TSEG1";
inline constexpr char BTR_TIP_RULE_SJW_TSEG2[] = "SJW 长于 TSEG2";

// The receive-all box's label.
inline constexpr char kNoFilterLabel[] = "不滤波(即接收所有)";
// The receive-all box's tooltip: what a ticked box asks of the gateway, and when code and mask
// count.
inline constexpr char NO_FILTER_TIP[] =
    "勾选时网关接收所有帧，不看验收码和屏蔽码；验收码和屏蔽码只在取消勾选后起作用。";

// The tooltip of a port's code and mask fields: what the texts let through for the port's frame
// format and filter mode, a line per filter. {ids} is a range "0x120-0x12F" or a masked value
// "0x120/0x7FD" (value/bits compared); {bits} a data byte's "0x12/0xFF".
// The first line while the port's receive-all box ({box}, its label) is ticked; what code and
// mask would pass follows.
inline constexpr char FILTER_TIP_RECEIVE_ALL[] =
    "已勾选“{box}”：网关接收所有帧，不看验收码和屏蔽码。验收码和屏蔽码只在取消勾选后起作用，"
    "届时：";
inline constexpr char FILTER_TIP_SINGLE[] = "通过：{what}";
inline constexpr char FILTER_TIP_FIRST[] = "滤波器 1 通过：{what}";
inline constexpr char FILTER_TIP_SECOND[] = "滤波器 2 通过：{what}";
inline constexpr char FILTER_TIP_IDS[] = "标识符 {ids}（{count} 个）";
inline constexpr char FILTER_TIP_ALL_IDS[] = "所有标识符";
inline constexpr char FILTER_TIP_DATA_FRAMES_ONLY[] = "，仅数据帧";
inline constexpr char FILTER_TIP_REMOTE_FRAMES_ONLY[] = "，仅远程帧";
inline constexpr char FILTER_TIP_DATA_BYTE[] = "，数据字节 {n} 为 {bits}";
inline constexpr char FILTER_TIP_UNREADABLE[] =
    "验收码和屏蔽码不构成过滤器：每组都必须是一个十六进制字节（如 1C）。";
// A code or mask text with another number of groups than the filter mode's field takes.
inline constexpr char FILTER_TIP_GROUPS_SINGLE[] =
    "验收码和屏蔽码不构成过滤器：单滤波时每个都必须是 4 组，以空格分隔（如 00 00 00 01）。";
inline constexpr char FILTER_TIP_GROUPS_DUAL[] =
    "验收码和屏蔽码不构成过滤器：双滤波时每个都必须是 2 组，以空格分隔（如 12 34）。";
inline constexpr char FILTER_TIP_NO_FRAME_FORMAT[] =
    "帧格式既不是标准帧也不是扩展帧，无法说明过滤结果。";

// The About box and the version block.
inline constexpr char kAboutCaption[] = "关于 Oskaren";
inline constexpr char kAboutNameVersion[] = "Oskaren 1.0 版";
inline constexpr char kRightsNotice[] = "版权所有 (C) 2026 Oskaren";
inline constexpr char kAboutOk[] = "确定";
// How the window's language is chosen: the About box's tooltip and description.
inline constexpr char kAboutLanguage[] =
    "窗口语言随区域设置（LANGUAGE、LC_ALL、LC_MESSAGES、LANG）：zh、C 或 POSIX 时为中文，"
    "其他为英文。";

// IDS_ABOUT_MENU.
inline constexpr char kAboutMenu[] = "关于 Oskaren(&A)...";

// What each control is called where the window names it to the user (messages, screen
// readers): the window's own label or group title, after the port's group title, since the
// labels of port A and port B read alike.
inline constexpr char kPortA[] = "CAN Port A";
inline constexpr char kPortB[] = "CAN Port B";

struct ControlNaming {
    int id;
    std::string_view port;  // empty outside the two port groups
    std::string_view label;
};

inline constexpr ControlNaming kControlNames[] = {
    {IDC_COM_PORT, "", "串行端口"},
    {IDC_DIRECTION, "", "转换方向"},
    {IDC_STATUS, "", "状态"},
    {IDC_HW_VERSION, "", "硬件版本"},
    {IDC_FW_VERSION, "", "固件版本"},
    {IDC_SELF_TEST_RESULT, "", "Self Test 结果"},
    {IDC_BAUD_A, kPortA, "CAN总线波特率"},
    {IDC_BTR0_A, kPortA, "BTR0"},
    {IDC_BTR1_A, kPortA, "BTR1"},
    {IDC_FRAME_A, kPortA, "帧格式"},
    {IDC_FILTER_MODE_A, kPortA, "接收过滤模式"},
    {IDC_CODE_A, kPortA, "过滤验收码"},
    {IDC_CODE1_A, kPortA, "过滤验收码 1"},
    {IDC_CODE2_A, kPortA, "过滤验收码 2"},
    {IDC_MASK_A, kPortA, "过滤屏蔽码"},
    {IDC_MASK1_A, kPortA, "过滤屏蔽码 1"},
    {IDC_MASK2_A, kPortA, "过滤屏蔽码 2"},
    {IDC_NO_FILTER_A, kPortA, kNoFilterLabel},
    {IDC_BAUD_B, kPortB, "CAN总线波特率"},
    {IDC_BTR0_B, kPortB, "BTR0"},
    {IDC_BTR1_B, kPortB, "BTR1"},
    {IDC_FRAME_B, kPortB, "帧格式"},
    {IDC_FILTER_MODE_B, kPortB, "接收过滤模式"},
    {IDC_CODE_B, kPortB, "过滤验收码"},
    {IDC_CODE1_B, kPortB, "过滤验收码 1"},
    {IDC_CODE2_B, kPortB, "过滤验收码 2"},
    {IDC_MASK_B, kPortB, "过滤屏蔽码"},
    {IDC_MASK1_B, kPortB, "过滤屏蔽码 1"},
    {IDC_MASK2_B, kPortB, "过滤屏蔽码 2"},
    {IDC_NO_FILTER_B, kPortB, kNoFilterLabel},
};

// The logo's name for a screen reader.
inline constexpr char kLogoName[] = "Oskaren 标志";

// The accessible name of the status line and of the self-test line while they show a text
// ({label}, their ControlName, and {text}): a screen reader hears each new line as a change of
// name, without the focus moving there.
inline constexpr char kAnnouncedLine[] = "{label}：{text}";

// How a source text becomes the text shown: the window installs Qt's translation as it starts.
// Without one, as in tests and tools of their own, each text is its source.
using TextTranslator = std::string (*)(std::string_view source);
void SetTextTranslator(TextTranslator translator);

// source in the window's language; source itself when no translation is installed or the
// installed one does not know it.
std::string Tr(std::string_view source);

// "EIO：输入/输出错误" for EIO; the errno name and kOtherError for a value kErrorWordings does
// not word.
std::string ErrorWords(int error);

// "CAN Port A 过滤验收码" for IDC_CODE_A; empty for a control not in kControlNames (the
// buttons, whose text names them).
std::string ControlName(int id);

// The string resource with that identifier; empty when there is none.
std::string LoadString(int id);

struct TextValue {
    std::string_view name;  // without braces
    std::string_view value;
};

// text with every "{name}" of values replaced by its value; other braces stay as they are.
// Values are put in as they are, never looked into for further names.
std::string FillIn(std::string_view text, std::initializer_list<TextValue> values);

}  // namespace oskaren::res
