#pragma once

// The window's words for each way a port would not open (texts.h), by the serial layer's case.

#include "platform/serial/open_failure_case.h"

namespace oskaren::res {

// The line's template, for FillIn as texts.h describes it.
const char* OpenFailureText(platform::OpenFailureCase failure);

}  // namespace oskaren::res
