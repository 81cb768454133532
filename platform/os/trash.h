// The desktop's trash (the freedesktop.org trash layout under
// $XDG_DATA_HOME/Trash): a trashed file or folder keeps its contents under
// files/ and an info/ entry records where it came from and when, so the
// desktop's file manager can restore it.
#pragma once

#include <string>

namespace vesora::os {

// Moves path (a file or a folder) to the user's trash. false, with the reason
// in error, when it could not be moved; path is then left as it was.
bool MoveToTrash(const std::string& path, std::string* error = nullptr);

// The trash folder of the user: $XDG_DATA_HOME/Trash, or ~/.local/share/Trash.
std::string UserTrashFolder();

}  // namespace vesora::os
