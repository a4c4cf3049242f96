#pragma once

// Identifiers of the main window's bound controls, shared by the window's binding and its
// dialog template. Plain integers so that neither side needs the other's headers.
namespace oskaren {

inline constexpr int IDC_STATUS = 1027;
inline constexpr int IDC_NO_FILTER_A = 1007;
inline constexpr int IDC_NO_FILTER_B = 1018;
inline constexpr int IDC_BAUD_A = 1004;
inline constexpr int IDC_BAUD_B = 1023;
inline constexpr int IDC_FILTER_MODE_A = 1012;
inline constexpr int IDC_FILTER_MODE_B = 1024;
inline constexpr int IDC_COM_PORT = 1005;
inline constexpr int IDC_DIRECTION = 1008;
inline constexpr int IDC_BTR0_A = 1009;
inline constexpr int IDC_BTR1_A = 1011;
inline constexpr int IDC_BTR0_B = 1013;
inline constexpr int IDC_BTR1_B = 1014;
inline constexpr int IDC_CODE_A = 1016;
inline constexpr int IDC_CODE1_A = 1031;
inline constexpr int IDC_CODE2_A = 1033;
inline constexpr int IDC_CODE_B = 1021;
inline constexpr int IDC_CODE1_B = 1032;
inline constexpr int IDC_CODE2_B = 1036;
inline constexpr int IDC_MASK_A = 1017;
inline constexpr int IDC_MASK1_A = 1034;
inline constexpr int IDC_MASK2_A = 1035;
inline constexpr int IDC_MASK_B = 1022;
inline constexpr int IDC_MASK1_B = 1037;
inline constexpr int IDC_MASK2_B = 1038;
inline constexpr int IDC_FW_VERSION = 1020;
inline constexpr int IDC_HW_VERSION = 1019;
inline constexpr int IDC_FRAME_A = 1015;
inline constexpr int IDC_FRAME_B = 1028;

}  // namespace oskaren
