#include "ui/port_words.h"

#include "res/texts.h"

namespace oskaren {

std::string DescribeComPorts(const std::vector<platform::ComPortEntry>& ports) {
    if (ports.empty()) {
        return res::kPortListEmpty;
    }
    std::string text;
    for (const platform::ComPortEntry& port : ports) {
        if (!text.empty()) {
            text += '\n';
        }
        const std::string name = platform::ComName(port.number);
        text += port.description.empty()
                    ? res::FillIn(res::kPortListLine, {{"port", name}, {"device", port.device}})
                    : res::FillIn(res::kPortListLineDescribed, {{"port", name},
                                                                {"device", port.device},
                                                                {"description", port.description}});
    }
    return text;
}

namespace {

const char* PermissionText(const platform::DeviceGroup& group) {
    if (!group.letsGroupIn) {
        return res::kOpenFailureOwnerOnly;
    }
    if (!group.isMember) {
        return res::kOpenFailureNoPermission;
    }
    return group.inSession ? res::kOpenFailureNoPermissionForGroup
                           : res::kOpenFailureNoPermissionYet;
}

}  // namespace

std::string DescribePortOpenFailure(int portNumber, const platform::SerialOpenResult& failure) {
    using platform::OpenFailure;
    const char* text = res::kOpenFailureOther;
    if (failure.device.empty()) {
        text = res::kOpenFailureNoDevice;
    } else if (failure.failure == OpenFailure::NoSuchDevice) {
        text = res::kOpenFailureMissing;
    } else if (failure.failure == OpenFailure::Busy && !failure.lockFile.empty()) {
        text = failure.holder.pid > 0 ? res::kOpenFailureLockedBy : res::kOpenFailureLocked;
    } else if (failure.failure == OpenFailure::Busy) {
        text = failure.holder.pid > 0 ? res::kOpenFailureBusyBy : res::kOpenFailureBusy;
    } else if (failure.failure == OpenFailure::AccessDenied) {
        text = PermissionText(failure.group);
    } else if (failure.failure == OpenFailure::NotATerminal) {
        text = res::kOpenFailureNotSerial;
    } else if (failure.failure == OpenFailure::LineRefused) {
        text = res::OPEN_FAILURE_LINE_REFUSED;
    }
    const std::string error =
        failure.error != 0 ? res::ErrorWords(failure.error) : std::string(res::kUnknownError);
    // A program whose name cannot be read is still named by its pid.
    const std::string program = failure.holder.program.empty() ? "?" : failure.holder.program;
    // A device whose group is unknown is still most likely the usual one.
    const std::string group = failure.group.name.empty() ? "dialout" : failure.group.name;
    return res::FillIn(text, {{"port", platform::ComName(portNumber)},
                              {"device", failure.device},
                              {"error", error},
                              {"program", program},
                              {"pid", std::to_string(failure.holder.pid)},
                              {"lock", failure.lockFile},
                              {"group", group}});
}

}  // namespace oskaren
