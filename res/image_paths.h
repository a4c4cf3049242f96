#pragma once

// Where the pictures live in the program's Qt resources (target oskaren_res_images).

namespace oskaren::res {

// IDI_MAIN: 32 x 32 and 16 x 16, 16 colours each.
inline constexpr char kMainIcon32Path[] = ":/oskaren/main_icon_32.xpm";
inline constexpr char kMainIcon16Path[] = ":/oskaren/main_icon_16.xpm";
// IDB_LOGO: 184 x 81, 256 colours.
inline constexpr char kLogoPath[] = ":/oskaren/logo.xpm";

}  // namespace oskaren::res
