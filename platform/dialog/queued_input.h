#pragma once

class QWidget;

namespace oskaren::platform {

// Delivers what waits for the thread and drops, among it, the input aimed at window that would
// make it act: presses, releases and double clicks on its buttons, check boxes and lists,
// wheel turns outside its edit fields, and keys that a focused control other than an edit
// field would take (Space or Enter on a button, arrows in a list). Keys aimed at an edit
// field, and clicks that put the caret in one (their release too, wherever it was dragged),
// go through as typed. Called when a handler
// that held the thread returns: what the user did meanwhile queued up behind it (on X11
// unread in the display connection) and would otherwise run as if done afterwards, such as a
// second click on the button that was already being handled.
void DiscardQueuedInput(QWidget* window);

}  // namespace oskaren::platform
