#pragma once

// Every message box of the program goes through here, so tests can read and close them.

#include <functional>
#include <string>

class QMessageBox;
class QWidget;

namespace oskaren::platform {

// Called while the real modal box is open (after it is shown); it may read the box and close
// it. With no observer the box waits for the user.
using MessageBoxObserver = std::function<void(QMessageBox& box)>;

// Returns the observer that was in place; an empty function removes it.
MessageBoxObserver SetMessageBoxObserver(MessageBoxObserver observer);

// One OK button, no icon; caption empty = the application's name. Returns IDOK.
int ShowMessageBox(QWidget* parent, const std::string& text, const std::string& caption = {});

}  // namespace oskaren::platform
