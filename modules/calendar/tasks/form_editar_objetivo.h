// TFormEditarObjetivo: the modal dialog that views, edits, adds, copies or
// deletes one task of the dataset its caller hands it. It puts the dataset
// into edit or insert state, loads its controls from the record, writes
// them back at accept, validates and posts; closing without OK cancels what
// was not posted. Finishing or cancelling the current task of a series
// creates the next one in the same step.
//
// The rules are in task_editor_rules.h and task_records.h; the recurrence
// page is the shared TRecurrEdit.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "foundation/forms/base_form.h"
#include "modules/calendar/common/series_occurrences.h"
#include "modules/calendar/tasks/task_editor_rules.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QWidget;

namespace vesora {

class TDataSet;
class TFormModuloDatos;
class TRecurrEdit;

class TFormEditarObjetivo : public tFormBase {
    Q_OBJECT
public:
    explicit TFormEditarObjetivo(TFormModuloDatos& module, QWidget* owner = nullptr);
    ~TFormEditarObjetivo() override;

    // Binds the dataset, prepares the mode, shows the dialog modally; the
    // result is the dialog's (Accepted after OK). start and end are proposed
    // for a new task's planned dates (negative: none). Delete mode with the
    // show-before-delete option off deletes at once.
    int OpenInMode(int mode, TDataSet& dataSet, TDateTime start, TDateTime end, bool allowBrowse);

    // Set only by the occurrence commands around their call.
    bool RecurrenceException = false;

    int Mode = TaskEditor::emView;
    bool AllowBrowse = true;
    bool Ready = false;
    std::int32_t SourceId = 0;

    QTabWidget* PageControl;
    QWidget* tsDescripcion;
    QWidget* tsPlanificacion;
    QWidget* tsPeriodicidad;
    QWidget* tsResponsables;
    std::array<QPushButton*, 4> DbNav{};
    QCheckBox* chbSincPDA;
    QLineEdit* edFechaAnotacion;
    QLineEdit* edDescripcion;
    QComboBox* cbPrioridad;
    QComboBox* cbEvento;
    QCheckBox* chbOcultarRecurrencia;
    QPlainTextEdit* mNotas;
    QLineEdit* edFechaEspIni;
    QLineEdit* edHoraEspIni;
    QLineEdit* edFechaEspFin;
    QLineEdit* edHoraEspFin;
    QRadioButton* rbPendiente;
    QRadioButton* rbSuspendida;
    QRadioButton* rbAnulada;
    QRadioButton* rbIniciada;
    QRadioButton* rbTerminada;
    QWidget* PanelIniciada;
    QWidget* PanelTerminada;
    QLineEdit* edFechaIni;
    QLineEdit* edHoraIni;
    QSpinBox* edPorcHecho;
    QLineEdit* edFechaFin;
    QLineEdit* edHoraFin;
    TRecurrEdit* Recurrencia = nullptr;
    QPlainTextEdit* mResponsables;
    QPushButton* BtnAceptar;
    QPushButton* BtnCancelar;

    void BtnAceptarClick();
    // Every state radio.
    void rbPendienteClick();
    void Changed();

private:
    void LoadControls();
    void ShowDates();
    void ReadDates();
    void StoreFields();
    void SetEditable();
    int SelectedState() const;
    void Focus(const std::string& control, const std::string& page);
    bool Editing() const { return Mode == TaskEditor::emEdit || Mode == TaskEditor::emAdd; }
    void Delete();

    TFormModuloDatos& module_;
    TDataSet* ds_ = nullptr;
    TaskEditor::TTaskControls controls_;
    std::function<void(TDataSet*)> savedAfterScroll_;
};

// The editor the occurrence commands run: this dialog in add mode as the
// replacement of one occurrence; true when the replacement was posted.
SeriesOccurrences::TReplacementEditor ReplacementEditor(TFormEditarObjetivo& editor);

}  // namespace vesora
