#pragma once

// How the problems of a settings file are shown: values as the reader can trust them, problems in
// the order of the file.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "line/settings/settings_file.h"

namespace oskaren::line {

// The value as JSON, with every character outside printable ASCII escaped in a text ("1C\u00A0"
// for a no-break space), so that a text never looks valid when it is not.
std::string ShownValue(const nlohmann::ordered_json& value);

// Free text (such as the parser's words, which quote the file) with every character outside
// printable ASCII escaped the same way; text is well-formed UTF-8.
std::string EscapedCharacters(const std::string& text);

// Orders problems by their places ("portA.code[1]" by the position of portA, then of code within
// it, then the index), so a missing field comes after its object's present ones; problems of one
// place keep their order. Past MAX_LISTED_PROBLEMS the rest become one "and N more problems",
// so that a file of many thousand wrong fields is not reported line by line.
void SortInFileOrder(std::vector<FileProblem>& problems);

}  // namespace oskaren::line
