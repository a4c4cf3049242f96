#pragma once

// The accessible faces of the dialogs' drop-down lists and announcements.

namespace oskaren::platform {

// Makes every drop-down list tell assistive technology its accessible name as its name and
// its current item as its text. Qt's own interface on Linux gives the current item as the
// name and leaves the name to a label relation, so two lists with alike labels, such as the
// two ports' baud lists, cannot be told apart. Gives each Announcement (announcement.h) its
// notification face too. Installs itself once; later calls do nothing.
void InstallAccessibleInterfaces();

}  // namespace oskaren::platform
