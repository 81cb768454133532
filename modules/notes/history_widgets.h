// Small pieces the history windows and the entry editor share: a command
// button and the group combo over the history groups.
#pragma once

class QComboBox;
class QDialog;
class QFormLayout;
class QPushButton;
class QWidget;

namespace vesora {

class TDataSet;

namespace Historial {

QPushButton* MakeCommand(QWidget* owner, const char* name, const char* caption);
// The editors' layout: the form's rows over OK and Cancel on the right.
struct TEditorButtons {
    QPushButton* Ok;
    QPushButton* Cancel;
};
TEditorButtons LayOutEditor(QDialog& dialog, QFormLayout* form);
// An empty first item (no group), then each group's name with its IdGrupo.
void FillGroupCombo(QComboBox& combo, TDataSet& groups);

}  // namespace Historial
}  // namespace vesora
