/*
 * Turns platform results about serial ports into words for the user. Both functions take a text
 * from res, translate it with res::Tr and only then fill its named fields, because translation
 * works on the text with its placeholders still in it.
 */
#include "ui/port_words.h"

#include "res/open_failure_texts.h"
#include "res/texts.h"

namespace oskaren {

std::string DescribeComPorts(const std::vector<platform::ComPortEntry>& ports) {
    if (ports.empty()) {
        return res::Tr(res::kPortListEmpty);
    }
    std::string text;
    for (const platform::ComPortEntry& port : ports) {
        // The break goes before each line but the first, so the result has no trailing newline.
        if (!text.empty()) {
            text += '\n';
        }
        const std::string name = platform::ComName(port.number);
        text +=
            port.description.empty()
                ? res::FillIn(res::Tr(res::kPortListLine),
                              {{"port", name}, {"device", port.device}})
                : res::FillIn(
                      res::Tr(res::kPortListLineDescribed),
                      {{"port", name}, {"device", port.device}, {"description", port.description}});
    }
    return text;
}

std::string DescribePortOpenFailure(int portNumber, const platform::SerialOpenResult& failure) {
    const char* text = res::OpenFailureText(platform::ClassifyOpenFailure(failure));
    // An error of 0 means no system error was recorded, so general words stand in for it.
    const std::string error =
        failure.error != 0 ? res::ErrorWords(failure.error) : res::Tr(res::kUnknownError);
    // A program whose name cannot be read is still named by its pid.
    const std::string program = failure.holder.program.empty() ? "?" : failure.holder.program;
    const std::string group = platform::GroupToJoin(failure.group);
    // All seven values are passed whichever text the classification chose, so a text may name any
    // of them.
    return res::FillIn(res::Tr(text), {{"port", platform::ComName(portNumber)},
                                       {"device", failure.device},
                                       {"error", error},
                                       {"program", program},
                                       {"pid", std::to_string(failure.holder.pid)},
                                       {"lock", failure.lockFile},
                                       {"group", group}});
}

}  // namespace oskaren
