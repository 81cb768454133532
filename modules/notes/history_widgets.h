// Small pieces the history windows and the entry editor share: a command
// button and the group combo over the history groups.
#pragma once

#include <vector>

class QAction;
class QComboBox;
class QKeySequence;
class QObject;
class QDialog;
class QFormLayout;
class QPushButton;
class QTableView;
class QToolBar;
class QWidget;

namespace vesora {

class TDataSet;

namespace Historial {

QPushButton* MakeCommand(QWidget* owner, const char* name, const char* caption);
// A window's action by its name, caption and shortcut.
QAction* MakeAction(QObject* owner, const char* name, const char* caption, const QKeySequence& key = {});
// The editors' layout: the form's rows over OK and Cancel on the right.
struct TEditorButtons {
    QPushButton* Ok;
    QPushButton* Cancel;
};
TEditorButtons LayOutEditor(QDialog& dialog, QFormLayout* form);
// An empty first item (no group), then each group's name with its IdGrupo.
void FillGroupCombo(QComboBox& combo, TDataSet& groups);
// The same after the groups changed, the chosen group kept while it exists.
void RefillGroupCombo(QComboBox& combo, TDataSet& groups);
// The group a new record takes when none was given, among a group combo's
// items: "Général" when it is there, the only group when there is one, none
// (0) otherwise.
int DefaultGroupOf(const QComboBox& combo);
// The remove command of a filter combo whose first item is the empty choice:
// on while something is chosen, the combo then painted in the active-filter
// colour; the command empties the choice (the combo's own change applies it).
QAction* MakeFilterRemover(QComboBox& combo, const char* name, const char* caption);
// The entry commands of a history window and their keys: Ctrl+J views,
// Enter in the grid or a double click on it edits, Ins adds, Alt+Ins copies
// and Del deletes.
struct TEntryCommands {
    QPushButton* View;
    QPushButton* Edit;
    QPushButton* Add;
    QPushButton* Copy;
    QPushButton* Delete;
};
void BindEntryKeys(QTableView& grid, const TEntryCommands& commands);
// A window's first size, in percent of the primary monitor's width and height.
void SizeToMonitor(QWidget& window, int widthPercent, int heightPercent);
// The windows' command bar `tbPrincipal`, painted with the gradient: the
// commands on the left, the closing one on the right. The add command
// ("AccCrear") gets a drop-down of add and copy ("AccCopiar").
QToolBar* MakeCommandBar(QWidget& owner, const std::vector<QPushButton*>& commands, QPushButton* close);

}  // namespace Historial
}  // namespace vesora
