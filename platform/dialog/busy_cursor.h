#pragma once

namespace oskaren::platform {

// Shows the pointer as busy over the program's windows for the object's life, for a handler
// that holds the thread: the window cannot repaint or answer meanwhile, and a pointer that
// looks ready would invite clicks that are then dropped. Nests; each one restores what was
// shown before it when it goes, on whatever path the handler leaves.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// Shows the ordinary pointer for the object's life where a busy one is shown, as over a
// message box that waits for the user in the middle of a handler; does nothing otherwise.
class ReadyCursor {
public:
    ReadyCursor();
    ~ReadyCursor();
    ReadyCursor(const ReadyCursor&) = delete;
    ReadyCursor& operator=(const ReadyCursor&) = delete;

private:
    bool m_overBusy;
};

}  // namespace oskaren::platform
