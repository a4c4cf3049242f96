#pragma once

// Where the pictures live in the program's Qt resources (target oskaren_res_images).

namespace oskaren::res {

// IDI_MAIN: 32 x 32 and 16 x 16, 16 colours each.
inline constexpr char MAIN_ICON_32_PATH[] = ":/oskaren/oskaren-32.png";
inline constexpr char MAIN_ICON_16_PATH[] = ":/oskaren/oskaren-16.png";
// The other sizes a window manager draws a window's icon at, from the desktop icon's drawings:
// ":/oskaren/oskaren-" followed by the size and ".png". Docks and switchers take the larger
// ones from the themed icon the desktop entry names.
inline constexpr int LARGER_ICON_SIZES[] = {24, 48};
inline constexpr char LARGER_ICON_PATH_START[] = ":/oskaren/oskaren-";
// IDB_LOGO: 184 x 81, 256 colours; Qt takes logo@2x.png beside it, 368 x 162, on screens
// scaled above 1.
inline constexpr char LOGO_PATH[] = ":/oskaren/logo.png";

}  // namespace oskaren::res
