// TFormEditarObjetivo: the modal dialog that views, edits, adds, copies or
// deletes one task of the dataset its caller hands it. It puts the dataset
// into edit or insert state, loads its controls from the record, writes
// them back at accept, validates and posts; closing without OK cancels what
// was not posted. Finishing or cancelling the current task of a series
// creates the next one in the same step.
//
// The rules are in task_editor_rules.h and task_records.h; the recurrence
// page is the shared TRecurrEdit, the event, contact, document and picture
// parts are the calendar editors' shared ones. Closing with changes not
// accepted asks first.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/forms/base_form.h"
#include "modules/calendar/common/record_editor_parts.h"
#include "modules/calendar/common/series_occurrences.h"
#include "modules/calendar/tasks/task_editor_rules.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QWidget;

namespace vesora {

class TDataSet;
class TFormModuloDatos;
class TRecurrEdit;
class TRichEditor;
class tBotonFecha;

class TFormEditarObjetivo : public tFormBase, public TRecordEditorServices {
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
    QWidget* tsDocumento;
    QWidget* tsImagen;
    std::array<QPushButton*, 4> DbNav{};
    QCheckBox* chbSincPDA;
    QLineEdit* edFechaAnotacion;
    QLineEdit* edDescripcion;
    QComboBox* cbPrioridad;
    QComboBox* cbEvento;
    QPushButton* BtnEventos;
    QComboBox* luContacto;
    QPushButton* BtnEditarContacto;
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
    QPushButton* BtnSelecContacto;
    TRichEditor* mDocRtf;
    QToolButton* BtnBuscarImg;
    QToolButton* BtnLimpiarImg;
    QLabel* LblNumBytesImg;
    QLabel* Imagen;
    // The date buttons of edFechaAnotacion, edFechaEspIni, edFechaEspFin,
    // edFechaIni and edFechaFin.
    tBotonFecha* BtnFechaAnotacion;
    tBotonFecha* BtnFechaEspIni;
    tBotonFecha* BtnFechaEspFin;
    tBotonFecha* BtnFechaIni;
    tBotonFecha* BtnFechaFin;
    QPushButton* BtnAceptar;
    QPushButton* BtnCancelar;

    void BtnAceptarClick();
    // Every state radio.
    void rbPendienteClick();
    void Changed();
    // Adds a contact chosen among the contacts to the responsibles, once.
    void BtnSelecContactoClick();

protected:
    // The common tab look, given once the editor shows.
    void showEvent(QShowEvent* event) override;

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
    void UpdatePageButtons();

    TFormModuloDatos& module_;
    TDataSet* ds_ = nullptr;
    TaskEditor::TTaskControls controls_;
    std::function<void(TDataSet*)> savedAfterScroll_;
    std::unique_ptr<TRecordEditorParts> parts_;
    // The description shown at the top of every page but the first.
    std::vector<QLabel*> titles_;
    // Set by OK: the close asks nothing.
    bool accepting_ = false;
};

// The editor the occurrence commands run: this dialog in add mode as the
// replacement of one occurrence; true when the replacement was posted.
SeriesOccurrences::TReplacementEditor ReplacementEditor(TFormEditarObjetivo& editor);

}  // namespace vesora
