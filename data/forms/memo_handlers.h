// The common behaviour of the memo controls of the record windows: the
// program's memo pop-up menu, and the memo viewer on a double click when the
// user asked for it (the option to enlarge memos, or the menu's "&Maximizar"
// command, which sets Comun::Globals().MemoMaximizing while it runs the
// control's double-click handler).
//
// A memo control is a plain-text edit whose window shows field DataField of
// a data source; the window's own data link writes what is typed into the
// field, and the viewer hands its edits back to the control. The handlers
// live in a small object owned by the control, so they go with it.
//
// When the menu pops up over a control, the control is recorded on the menu
// as its "PopupComponent" property, the memo the menu's commands act on.
#pragma once

#include <string>

class QPlainTextEdit;
class QWidget;

namespace vesora {

class TDataSource;
class TFormModuloDatos;

// The control's double-click handler becomes OpenMemoViewer, its pop-up
// menu the program's memo menu (when the program has one); its cursor is the
// arrow while its dataset is browsed, or it is read-only or disabled.
void AttachMemoHandlers(TFormModuloDatos& module, QPlainTextEdit& control, TDataSource* dataSource,
                        const std::string& dataField);

// Shows the control's field in the memo viewer, titled by the record's
// title field, when memos are to be enlarged on a double click or the menu
// asks for it; nothing otherwise, or for a control without handlers.
void OpenMemoViewer(QPlainTextEdit& control);

// Runs the double-click handler attached to a control, as the memo menu's
// "&Maximizar" command does; false when the control has none.
bool RunMemoDoubleClick(QWidget& control);

// The data source of a control with handlers; nullptr for any other control.
TDataSource* MemoDataSource(QWidget& control);

}  // namespace vesora
