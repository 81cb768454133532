// The common routines that act on windows: remembering and restoring a
// dialog's placement (restored bounds always lie on a monitor that is
// there), and the information pages' captions taken from their menu.
#pragma once

class QMenu;
class QTabWidget;
class QWidget;

namespace vesora {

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

}  // namespace Comun
}  // namespace vesora
