// What the lookup-list editor and the group tree editor share: their
// actions and buttons, the delete confirmation the options ask for, the key
// field of a lookup table, and the way a row that cannot be put into insert
// or edit state is reported.
#pragma once

#include <QKeySequence>
#include <QString>
#include <string>

class QAction;
class QLineEdit;
class QPushButton;
class QWidget;

namespace vesora {
class TDataSet;
class TVdbTable;
class tFormBase;
}

namespace vesora::contacts {

QAction* MakeAction(QWidget* owner, const char* name, const QString& caption, const QString& hint,
                    QKeySequence key = {});
QPushButton* MakeButton(QWidget* owner, const char* name, const QString& caption, const QString& hint = {});

// Asks before a delete only when the options say so; true to delete.
bool ConfirmDeleteByOption(const std::string& name);
// Cancels the table's pending insert or edit, if any.
void CancelPending(TDataSet& table);
// The first of IdGrupo, IdElemento and IdRegistro the table has; empty when none.
std::string KeyFieldOf(TDataSet& table);
// Opens copy as a second cursor on source's table (same session, database,
// table and index), so that the caller's cursor does not move meanwhile.
void OpenSecondCursor(TVdbTable& copy, TVdbTable& source);
// Ends an editor's run: the copy is closed, and the caller's table, when
// open, is reopened after a change so that it sees it.
void FinishEdit(TVdbTable& copy, TDataSet& table, int changed);
// The record dialogs' show and close: the focus by mode (2 deletes), leaving
// typed changes only when the user agrees, the table's pending row
// cancelled on the way out.
void BindRecordDialog(tFormBase& form, QLineEdit* edit, QPushButton* accept, TDataSet& table, const int& mode,
                      const bool& accepted);
// Shows the error of a failed insert (mode 0), edit (1) or delete (2) at once.
void ShowPrepareError(int mode);

inline constexpr const char* kAddError = "Erreur lors de l'ajout d'un enregistrement";
inline constexpr const char* kEditError = "Erreur lors de la modification d'un enregistrement";
inline constexpr const char* kDeleteError = "Erreur lors de la suppression d'un enregistrement";

}  // namespace vesora::contacts
