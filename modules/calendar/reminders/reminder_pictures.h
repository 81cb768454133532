// The pictures the alarm dialogs borrow from the program's common image
// lists: a module's window picture for the review dialogs' headers, and the
// 24 x 24 pictures of the close-program and shut-down actions. The program
// hands them in; a missing one leaves its place empty.
#pragma once

#include <QPixmap>
#include <functional>

namespace vesora {

struct TReminderPictures {
    // The window picture of a module (3 alarms, 4 tasks).
    std::function<QPixmap(int module)> ModulePicture;
    // Picture 0 closes the program, 1 shuts the computer down.
    std::function<QPixmap(int index)> Picture24;
};

}  // namespace vesora
