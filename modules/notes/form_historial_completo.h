// The whole history: every history entry of every record in one modal
// window, narrowed by module, parent record, group and the user's condition
// (history_rules.h composes the filter), with the entry editor for its
// commands and the parent's count kept after each add and delete.
#pragma once

#include <QDialog>

#include <memory>

#include "modules/notes/history_rules.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace vesora {

class TDataSet;
class TDataSource;
class TDBGrid;
class TFormEditarHistorial;
class TFormModuloDatos;

class TFormHistorialCompleto : public QDialog {
    Q_OBJECT
public:
    explicit TFormHistorialCompleto(TFormModuloDatos& data, QWidget* parent = nullptr);
    ~TFormHistorialCompleto() override;

    // Fills the combos from the open groups table and parents list; called
    // once both are open.
    void FormShow();
    void ApplyFilters();

    QComboBox* cbFiltroFuncion = nullptr;
    QComboBox* luRegPadre = nullptr;
    QComboBox* luGrupos = nullptr;
    TDBGrid* DbGrid = nullptr;
    QLabel* PanelNumReg = nullptr;
    QPushButton* AccVer = nullptr;
    QPushButton* AccEditar = nullptr;
    QPushButton* AccCrear = nullptr;
    QPushButton* AccBorrar = nullptr;
    QPushButton* AccCerrar = nullptr;

private:
    bool Listed(const Historial::TParentRef& parent) const;
    void FillParents();
    void ModuleChosen();
    void ParentChosen();
    void GroupChosen();
    void EnableCommands();
    void RunEditor(Historial::TEntryMode mode);

    TFormModuloDatos& data_;
    TDataSet& history_;
    TDataSet& parents_;
    std::unique_ptr<TDataSource> source_;
    std::unique_ptr<TFormEditarHistorial> editor_;
    Historial::TWholeHistoryFilter filter_;
    bool filling_ = false;
};

// Opens the whole history modally over the data module's history, groups
// and parents list (run anew), and closes them afterwards, also on failure.
void VerHistorialCompleto(TFormModuloDatos& data, QWidget* parent);

}  // namespace vesora
