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
    void ShowFormatError(FormText field, int group) override {
        ++formatErrors;
        fields.push_back(field);
        groups.push_back(group);
        if (onFormatError) {
            onFormatError();
        }
    }
    void ShowNoSelection(FormIndex list) override { lists.push_back(list); }

    int pulls = 0;
    int formatErrors = 0;
    std::vector<FormText> fields;  // the field of each format message, in order
    std::vector<int> groups;       // and the group it names (WHOLE_TEXT for the whole text)
    std::vector<FormIndex> lists;  // each list reported as showing nothing, in order
    std::function<void()> onPull;
    std::function<void()> onFormatError;
};

}  // namespace oskaren
