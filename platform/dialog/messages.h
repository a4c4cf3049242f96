#pragma once

// The Win32 message numbers, key codes and notifications that the dialog layer passes to the
// window's code, so that its handlers read as the original platform's do.

namespace oskaren::platform {

// Message numbers the key filter sees; wParam is the virtual-key code for the key messages and
// the character code for the character messages.
inline constexpr unsigned WM_KEYDOWN = 0x0100;
inline constexpr unsigned WM_KEYUP = 0x0101;
inline constexpr unsigned WM_CHAR = 0x0102;
inline constexpr unsigned WM_DEADCHAR = 0x0103;
inline constexpr unsigned WM_SYSKEYDOWN = 0x0104;
inline constexpr unsigned WM_SYSKEYUP = 0x0105;
inline constexpr unsigned WM_SYSCHAR = 0x0106;
inline constexpr unsigned WM_SYSDEADCHAR = 0x0107;

inline constexpr unsigned VK_BACK = 0x08;
inline constexpr unsigned VK_TAB = 0x09;
inline constexpr unsigned VK_RETURN = 0x0D;
inline constexpr unsigned VK_ESCAPE = 0x1B;
inline constexpr unsigned VK_SPACE = 0x20;

struct MSG {
    unsigned message;
    unsigned wParam;
};

inline constexpr unsigned SC_CLOSE = 0xF060;

enum class Notification { Clicked, SelChange };

}  // namespace oskaren::platform
