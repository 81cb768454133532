// The common routines that act on windows: remembering and restoring a
// dialog's placement (restored bounds always lie on a monitor that is
// there), the information pages' captions taken from their menu and their
// look, and the hints of documents and memos.
#pragma once

class QMenu;
class QTabBar;
class QTabWidget;
class QWidget;

#include <string>

namespace vesora {

class TDataSet;
class TField;
struct TFormPlacement;

namespace Comun {

// With the remember-placement option on: a normal window stores its
// bounds; the state is stored and the placement marked valid.
void SaveFormPlacement(const QWidget& form, TFormPlacement& placement);
// With the option on and a usable placement: the stored size (sizeOnly) or
// bounds, pulled onto a present monitor, and the maximised state. With
// sizeOnly and the option off, the form's minimum size when it has one.
void RestoreFormPlacement(QWidget& form, const TFormPlacement& placement, bool sizeOnly);
// The information pages take the captions of the menu's items (without the
// hot-key mark) and lose their pictures; pages beyond the items keep their
// caption.
void CaptionInfoPages(QTabWidget& pages, const QMenu& menu);
// The information look: every edit inside the container (through nested
// containers) becomes a read-only display out of the tab order, with a
// single border, the information font and colour; single-line ones select
// their whole text on entry. A container without children takes the font
// and colour itself. The information pages ("pcInfo") given their menu also
// take its captions.
void StyleInfoPanel(QWidget& container, const QMenu* menu);
// The common look of a record's information pages, once their window is
// visible: every page but the last loses its picture and, with
// applyTabOption, shows its tab by the show-information-tabs option, the
// last one only when it holds a control. With the multi-line tabs option
// the names wrap onto as many rows as the width needs (TTabRows, over the
// pages in their box layout). The active page and the focused control stay
// as they were.
void SetupPageControl(QTabWidget& pages, bool applyTabOption);
// The multi-line tabs option on a bare tab bar over its stack of pages: with
// it the names wrap onto rows (TTabRows in the bar's place), without it the
// bar keeps one row.
void SetupTabBarRows(QTabBar& tabs);

// The deletion question ("Voulez-vous SUPPRIMER cet enregistrement?", the
// description under it), asked only when the confirm-deletion option is on
// or, for messages, when that option or the show-record-to-delete option
// is; true without asking otherwise.
bool ConfirmDeleteByOption(const std::string& description, bool forMessages);

// The hints of a record's text document and of a memo: the text and, when
// the field holds something, its size ("Document texte (%d bytes)"); empty
// when the field cannot be read.
std::string DocumentHint(const TDataSet& dataSet);
std::string MemoHint(const TField& field);

}  // namespace Comun
}  // namespace vesora
