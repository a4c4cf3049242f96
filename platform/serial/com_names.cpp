/*
 * Turns a "COMn" name into its number by strict parsing, and a number back into such a name.
 */
#include "platform/serial/com_names.h"

#include "platform/serial/small_files.h"

namespace oskaren::platform {

std::optional<int> ComNumber(std::string_view name) {
    constexpr std::string_view PREFIX = "COM";
    if (name.substr(0, PREFIX.size()) != PREFIX) {
        return std::nullopt;
    }
    const std::string_view digits = name.substr(PREFIX.size());
    // "COM01" stops here; a lone "0" gets past this test and is refused below.
    if (digits.size() > 1 && digits.front() == '0') {
        return std::nullopt;
    }
    const std::optional<int> number = ParseDigits(digits);
    if (!number || *number < 1) {
        return std::nullopt;
    }
    return number;
}

std::string ComName(int number) {
    return "COM" + std::to_string(number);
}

}  // namespace oskaren::platform
