#pragma once

// Where the pictures live in the program's Qt resources (target oskaren_res_images).

namespace oskaren::res {

// IDI_MAIN: 32 x 32 and 16 x 16, 16 colours each.
inline constexpr char kMainIcon32Path[] = ":/oskaren/oskaren-32.png";
inline constexpr char kMainIcon16Path[] = ":/oskaren/oskaren-16.png";
// The desktop icon's larger sizes, which the window's icon carries too: ":/oskaren/oskaren-"
// followed by the size and ".png".
inline constexpr int kLargerIconSizes[] = {24, 48, 64, 128, 256};
inline constexpr char kLargerIconPathStart[] = ":/oskaren/oskaren-";
// IDB_LOGO: 184 x 81, 256 colours; Qt takes logo@2x.png beside it, 368 x 162, on screens
// scaled above 1.
inline constexpr char kLogoPath[] = ":/oskaren/logo.png";

}  // namespace oskaren::res
