#pragma once

#include <functional>
#include <vector>

#include "model/hex_text.h"

namespace oskaren {

// Stands in for the window: counts pulls and format messages, and can run a step on each pull
// (a control the user changed) or on each message (to see how far the conversion had come).
class RecordingHooks : public HexConversionHooks {
public:
    void PullControls() override {
        ++pulls;
        if (onPull) {
            onPull();
        }
    }
    void ShowFormatError() override {
        ++formatErrors;
        if (onFormatError) {
            onFormatError();
        }
    }

    int pulls = 0;
    int formatErrors = 0;
    std::function<void()> onPull;
    std::function<void()> onFormatError;
};

}  // namespace oskaren
