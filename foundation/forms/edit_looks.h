// The looks of edits: read-only and editable modes for single controls and
// whole containers, the colours of a mode, the focus highlight that colours
// the edit holding the focus (and starts live spelling on text editors),
// information panels and a few container helpers.
//
// Kinds of control, as these routines tell them: edits (single-line edits,
// data-aware edits, multi-line and rich text editors), combo boxes, date
// editors, list boxes and check lists (lists whose items carry check boxes),
// grids (table views).
#pragma once

#include <string>

class QObject;
class QLabel;
class QWidget;

namespace vesora::UtilSistema {

// mode 0 read-only, 1 editable, other modes change only the enabled state of
// combo boxes (enabled in mode 1 only). flat: the border goes (mode 0) or
// comes back (mode 1).
void SetControlEditable(QWidget* control, int mode, bool flat);
void SetContainerEditable(QWidget* container, int mode, bool flat);
// Every edit, combo box, grid, list box and date editor inside takes the colour of the mode.
void ColorContainerEdits(QWidget* container, int mode);
// Enables or disables the controls inside, searching containers; labels,
// edits, grids and panels are left as they are.
void SetContainerControlsEnabled(QWidget* container, bool enabled);
// An action, menu item or control becomes visible and enabled, or hidden and disabled.
void ShowComponent(QObject* component, bool visible);
// The label fills the panel less a margin and shows the text centred, or
// left-aligned when the text is wider than the label.
void CenterLabelInPanel(const std::string& text, QWidget* panel, QLabel* label);
// Style 0 or 1 of information panels: background and text colours, bold font.
void StyleInfoPanel(QWidget* panel, int style);

// The focus highlight on every editable control inside the container, where
// the controls have no enter or exit handler of their own.
void AttachFocusHighlight(QWidget* container);
void HighlightControlOnEnter(QWidget* control);
void RestoreControlOnExit(QWidget* control);
// The control whose colour the highlight changed, until it is restored.
QWidget* HighlightedControl();

// The edit or background colour of a control, as the looks set it.
std::uint32_t ControlColor(const QWidget* control);

}  // namespace vesora::UtilSistema
