#pragma once

// Where the pictures live in the program's Qt resources (target oskaren_res_images).

namespace oskaren::res {

// IDI_MAIN: 32 x 32 and 16 x 16, 16 colours each.
inline constexpr char kMainIcon32Path[] = ":/oskaren/oskaren-32.png";
inline constexpr char kMainIcon16Path[] = ":/oskaren/oskaren-16.png";
// IDB_LOGO: 184 x 81, 256 colours.
inline constexpr char kLogoPath[] = ":/oskaren/logo.png";

}  // namespace oskaren::res
