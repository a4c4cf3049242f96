#pragma once

class QWidget;

namespace oskaren::platform {

// Delivers what waits for the thread and drops the clicks, keys and wheel turns aimed at window
// among it. Called when a handler that held the thread returns: what the user did meanwhile
// queued up behind it (on X11 unread in the display connection) and would otherwise run as if
// done afterwards, such as a second click on the button that was already being handled.
void DiscardQueuedInput(QWidget* window);

}  // namespace oskaren::platform
