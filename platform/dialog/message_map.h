#pragma once

// Message maps: the table that routes a control's notification to a member handler.

#include <cstddef>

#include "platform/dialog/messages.h"

namespace oskaren::platform {

// A message-map entry: a notification code from a control identifier to a member handler.
template <class T>
struct MessageMapEntry {
    Notification code;
    int id;
    void (T::*handler)();
};

// Runs the first handler of the map that matches; false when none does.
template <class T, std::size_t N>
bool DispatchCommand(T* self, const MessageMapEntry<T> (&map)[N], int id, Notification code) {
    for (const MessageMapEntry<T>& entry : map) {
        if (entry.code == code && entry.id == id) {
            (self->*entry.handler)();
            return true;
        }
    }
    return false;
}

}  // namespace oskaren::platform
