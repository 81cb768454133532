// The common unit's helpers that work on controls: the folder browser that
// fills an edit, and the check mark of the popup items that choose a page.
#pragma once

#include <string>

class QMenu;
class QLineEdit;
class QTabWidget;

namespace vesora::Comun {

// The common folder browser, run through the dialog service (its object name
// is "FolderBrowser"), parented to the active window, on the initial folder
// expanded; true and the chosen folder when the user confirmed.
bool BrowseFolder(const std::string& title, const std::string& initialFolder, std::string& chosen);

// The common folder browser (through the dialog service), parented to the
// active window, titled, on the initial folder expanded; when confirmed the
// chosen folder goes into the edit (into its field when it is a data-bound
// edit). The edit gets the focus in every case.
void BrowseFolderInto(const std::string& title, const std::string& initialFolder, QLineEdit* edit);

// Checks the popup item whose index is the active page's, and the item of the
// same index under the given menu when there is one.
void CheckActivePageItem(QMenu* popup, QMenu* menuItem, const QTabWidget* pages);

}  // namespace vesora::Comun
