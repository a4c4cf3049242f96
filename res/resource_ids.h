/*
 * Gives the numbers by which the window's controls and the string resource are looked up.
 * ControlName returns the first row with a matching number, so two controls must not share one.
 * The numbers have gaps and follow no pattern that code could count on.
 */
#pragma once

// Identifiers of the program's resources: dialogs, controls, icon, bitmap, strings, commands.

namespace oskaren::res {

inline constexpr int IDD_ABOUT = 100;
// The one identifier LoadString has a text for; any other gives an empty string.
inline constexpr int IDS_ABOUT_MENU = 101;
inline constexpr int IDD_CONFIG = 102;
inline constexpr int IDI_MAIN = 128;
inline constexpr int IDB_LOGO = 130;

// System-menu command of the About item; the low four bits are free for the platform.
inline constexpr unsigned IDM_ABOUT = 0x0010;

// IDD_CONFIG's controls.
inline constexpr int IDC_CONNECT = 1000;
inline constexpr int IDC_DEFAULTS = 1001;
inline constexpr int IDC_READ = 1002;
inline constexpr int IDC_WRITE = 1003;
inline constexpr int IDC_BAUD_A = 1004;
inline constexpr int IDC_COM_PORT = 1005;
inline constexpr int IDC_SELF_TEST = 1006;
inline constexpr int IDC_NO_FILTER_A = 1007;
inline constexpr int IDC_DIRECTION = 1008;
inline constexpr int IDC_BTR0_A = 1009;
inline constexpr int IDC_BTR1_A = 1011;
inline constexpr int IDC_FILTER_MODE_A = 1012;
// Four above IDC_BTR0_A, while IDC_CODE_B is five above IDC_CODE_A, so a port B number cannot be
// computed from its port A twin.
inline constexpr int IDC_BTR0_B = 1013;
inline constexpr int IDC_BTR1_B = 1014;
inline constexpr int IDC_FRAME_A = 1015;
inline constexpr int IDC_CODE_A = 1016;
inline constexpr int IDC_MASK_A = 1017;
inline constexpr int IDC_NO_FILTER_B = 1018;
inline constexpr int IDC_HW_VERSION = 1019;
inline constexpr int IDC_FW_VERSION = 1020;
inline constexpr int IDC_CODE_B = 1021;
inline constexpr int IDC_MASK_B = 1022;
inline constexpr int IDC_BAUD_B = 1023;
inline constexpr int IDC_FILTER_MODE_B = 1024;
inline constexpr int IDC_SELF_TEST_RESULT = 1025;
inline constexpr int IDC_DISCONNECT = 1026;
inline constexpr int IDC_STATUS = 1027;
inline constexpr int IDC_FRAME_B = 1028;
inline constexpr int IDC_CODE1_A = 1031;
inline constexpr int IDC_CODE1_B = 1032;
inline constexpr int IDC_CODE2_A = 1033;
inline constexpr int IDC_MASK1_A = 1034;
inline constexpr int IDC_MASK2_A = 1035;
inline constexpr int IDC_CODE2_B = 1036;
inline constexpr int IDC_MASK1_B = 1037;
inline constexpr int IDC_MASK2_B = 1038;

}  // namespace oskaren::res
