// The buttons of a module window's toolbars that are not the window's own:
// the record navigator and the common commands (history, favourites,
// embedded document, e-mail, import and export, close the window).
//
// A common button shows the common form's action itself, so it carries the
// action's caption, picture and enabled state and runs it. Where the action
// has a menu, the button's arrow drops that menu down; the action's body
// asks the active module window, which drops the same button's menu down
// by the button's name (BtnFav, BtnOle, BtnEmail, BtnImpExp) or, for the
// history, opens the record's history.
#pragma once

class QComboBox;
class QLabel;
class QToolBar;
class QToolButton;
class QWidget;

namespace vesora {

class TDataSet;
class tComboUpDn;

namespace ModuleToolBar {

// The module's picture "ImgTitulo" (its picture of the main window's
// window menu), first on the title bar.
QLabel* AddTitleImage(QToolBar& title, int module);

// The navigator "DbNav": first, prior, next and last record of `dataSet`.
QWidget* AddNavigator(QToolBar& toolbar, TDataSet& dataSet);

// The up and down arrows named `name` that step a filter combo through its
// items, each step choosing the item as a choice from the list would.
tComboUpDn* AddComboStepper(QToolBar& toolbar, QComboBox& combo, const char* name);

// A button named `button` for the common action `action`, with the common
// menu `menu` behind its arrow when one is named; none without the common
// form or the action.
QToolButton* AddCommonButton(QToolBar& toolbar, const char* button, const char* action,
                             const char* menu = nullptr);

// The history, add-to-favourites, embedded-document and e-mail buttons, in
// that order.
void AddRecordButtons(QToolBar& toolbar);
// The import and export button.
QToolButton* AddImportExportButton(QToolBar& toolbar);
// The button that closes the active module window.
QToolButton* AddCloseButton(QToolBar& toolbar);

}  // namespace ModuleToolBar
}  // namespace vesora
