#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "line/settings/settings_file.h"

namespace oskaren::line {

// "portA" and "baud" give "portA.baud", "portA" and "bit rate" give «portA."bit rate"»; an empty
// path stands for the document itself.
std::string FieldPath(std::string_view path, std::string_view key);

// What is wrong with a text as JSON before any of its values is looked at: a syntax error (a NUL
// byte after the document among them), placed at a line and column (counted in characters, from
// 1), or a key given twice in one object, placed at its path, or an object of more than 100
// fields, placed at its path, or objects and arrays nested deeper than a settings file's, placed
// at the deepest container kept. Nothing when the text is well-formed JSON with unique keys.
std::optional<FileProblem> ScanJsonText(std::string_view text);

}  // namespace oskaren::line
