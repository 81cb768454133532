/*
 * Supplies the pieces the editors share: it builds their actions and buttons and runs a second
 * cursor on the caller's table from OpenSecondCursor to FinishEdit. A dialog wired by
 * BindRecordDialog drops its unfinished row through CancelPending as it closes, and FinishEdit
 * does the same for the copy. No state is kept here; it sits in the tables, the form and the
 * caller's mode and accepted variables.
 */
#include "modules/contacts/lookup_form_parts.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>

#include "engine/components/table_component.h"
#include "foundation/error_log.h"
#include "foundation/forms/base_form.h"
#include "foundation/options/comun.h"
#include "foundation/standard_questions.h"
#include "platform/db/dataset.h"

namespace vesora::contacts {

QAction* MakeAction(QWidget* owner, const char* name, const QString& caption, const QString& hint, QKeySequence key) {
    auto* action = new QAction(caption, owner);
    action->setObjectName(QString::fromUtf8(name));
    action->setToolTip(hint);
    action->setStatusTip(hint);
    if (!key.isEmpty()) action->setShortcut(key);
    // Adding the action to the owner lets its shortcut work there even when no menu or toolbar
    // shows it.
    owner->addAction(action);
    return action;
}

QPushButton* MakeButton(QWidget* owner, const char* name, const QString& caption, const QString& hint) {
    auto* button = new QPushButton(caption, owner);
    button->setObjectName(QString::fromUtf8(name));
    if (!hint.isEmpty()) button->setToolTip(hint);
    return button;
}

bool ConfirmDeleteByOption(const std::string& name) {
    return !Comun::Options().chbConfirmarBorrar || UtilSistema::ConfirmDeleteRecord(name);
}

void CancelPending(TDataSet& table) {
    if (table.Active() && (table.State() == dsInsert || table.State() == dsEdit)) table.Cancel();
}

std::string KeyFieldOf(TDataSet& table) {
    for (const char* name : {"IdGrupo", "IdElemento", "IdRegistro"})
        if (table.FindField(name) != nullptr) return name;
    return {};
}

void OpenSecondCursor(TVdbTable& copy, TVdbTable& source) {
    // The names must be set before Open; the shared index gives both cursors the same row order.
    copy.SetSessionName(source.SessionName());
    copy.SetDatabaseName(source.DatabaseName());
    copy.SetTableName(source.TableName());
    copy.SetIndexName(source.IndexName());
    copy.Open();
}

void FinishEdit(TVdbTable& copy, TDataSet& table, int changed) {
    if (copy.Active()) {
        CancelPending(copy);
        copy.Close();
    }
    if (changed != 0 && table.Active()) {
        table.Close();
        table.Open();
    }
}

// The handlers keep references to table, mode and accepted, so these must outlive the form; mode
// and accepted are read when the event fires, not when bound.
void BindRecordDialog(tFormBase& form, QLineEdit* edit, QPushButton* accept, TDataSet& table, const int& mode,
                      const bool& accepted) {
    form.OnShow = [edit, accept, &mode] {
        if (mode == 2) accept->setFocus();
        else edit->setFocus();
    };
    form.OnCloseQuery = [edit, accept, &mode, &accepted](bool& canClose) {
        // The question appears only for an unaccepted add or edit whose accept button is enabled;
        // refusing it keeps the dialog open.
        canClose = accepted || mode == 2 || !accept->isEnabled() || UtilSistema::ConfirmCancelChanges();
        if (!canClose) edit->setFocus();
    };
    form.OnClose = [&table](TCloseAction&) { CancelPending(table); };
}

void ShowPrepareError(int mode) {
    // Must run inside a catch block, since current_exception is null elsewhere.
    Excepciones::tExcepcion& errors = Excepciones::ExcepcionGlobal();
    errors.RecordException(std::current_exception(), mode == 0 ? kAddError : mode == 1 ? kEditError : kDeleteError);
    errors.ShowError();
    errors.Clear();
}

}  // namespace vesora::contacts
