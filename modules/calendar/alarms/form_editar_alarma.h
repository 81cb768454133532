// TFormEditarAlarma: the modal dialog that views, edits, adds, copies or
// deletes one alarm of the dataset its caller hands it. It never opens a
// table: it puts that dataset into edit or insert state, loads its controls
// from the record, writes them back at accept, validates and posts; closing
// without OK cancels whatever was not posted. The record rules compute the
// next activation at the post.
//
// The rules it applies (captions, the new record of each add variant, the
// checks at accept, the delete with notes and attachments) are in
// alarm_records.h; the recurrence page is the shared TRecurrEdit.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/forms/base_form.h"
#include "modules/calendar/alarms/alarm_records.h"
#include "modules/calendar/common/record_editor_parts.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QRadioButton;
class QStackedWidget;
class QTabWidget;
class QWidget;

namespace vesora {

namespace os {
class TSoundPlayer;
}

class TDataSet;
class TDataSource;
class TFormModuloDatos;
class TRichEditor;
class TRadioGroup;
class TRecurrEdit;
class tBotonFecha;

class TFormEditarAlarma : public tFormBase, public TRecordEditorServices {
    Q_OBJECT
public:
    // sound plays the "Probar" button's file (may be nullptr: the button then
    // does nothing).
    TFormEditarAlarma(TFormModuloDatos& module, os::TSoundPlayer* sound, QWidget* owner = nullptr);
    ~TFormEditarAlarma() override;

    // Binds the dataset, prepares the mode, shows the dialog modally; the
    // result is the dialog's (Accepted after OK). initialDateTime < 0: none.
    // Delete mode with the show-before-delete option off deletes at once.
    int OpenInMode(AlarmRecords::TEditorMode mode, TDataSet& dataSet, TDateTime initialDateTime, bool timeApplies,
                   bool allowBrowse);

    // ChooseContact picks the contact whose numbers or addresses the phone
    // and mail actions offer; the contacts query is open, unfiltered and
    // ordered by name meanwhile.

    // Set only by the occurrence commands around their call.
    bool RecurrenceException = false;

    AlarmRecords::TEditorMode Mode = AlarmRecords::emView;
    bool AllowBrowse = true;
    bool WasActive = false;
    bool Changed = false;
    bool Ready = false;
    std::int32_t SourceId = 0;

    QTabWidget* PageControl;
    QWidget* tsDescripcion;
    QWidget* tsAccion;
    QWidget* tsPeriodicidad;
    QWidget* tsSonido;
    QWidget* tsDocumento;
    QWidget* tsImagen;
    // The navigator of the view mode: first, prior, next, last.
    std::array<QPushButton*, 4> DBNav{};
    QCheckBox* chbSincPDA;
    QLineEdit* edDescripcion;
    QComboBox* cbPrioridad;
    QComboBox* cbEvento;
    QPushButton* BtnEventos;
    QComboBox* luContacto;
    QPushButton* BtnEditarContacto;
    QCheckBox* chbAvisoActivo;
    QCheckBox* chbNoAvisarCaducado;
    QCheckBox* chbOcultarRecurrencia;
    QLineEdit* edFechaIni;
    tBotonFecha* BtnFechaIni;
    QLineEdit* edHoraIni;
    QPlainTextEdit* mNotas;
    TRadioGroup* rgAccion;
    QStackedWidget* pcAccion;
    QPlainTextEdit* mNotasMsg;
    QLineEdit* edProgEjec;
    QPushButton* BtnBuscarProg;
    QLineEdit* edDirEjec;
    QPushButton* BtnBuscarDir;
    QLineEdit* edParamEjec;
    QLineEdit* edContacto;
    QPushButton* BtnSelecContacto;
    QComboBox* cbTelefono;
    QLineEdit* edDestinoeMail;
    QPushButton* BtnSelecDestinatario;
    QComboBox* cbMail;
    QCheckBox* chbAvisar;
    TRecurrEdit* Recurrencia = nullptr;
    QCheckBox* chbSonido;
    QRadioButton* rbBeep;
    QRadioButton* rbWav;
    QLineEdit* edFichWav;
    QPushButton* BtnFichWav;
    QPushButton* BtnProbarWav;
    TRichEditor* mDocRtf;
    QLabel* Imagen;
    QToolButton* BtnBuscarImg;
    QToolButton* BtnLimpiarImg;
    QLabel* LblNumBytesImg;
    QPushButton* BtnAceptar;
    QPushButton* BtnCancelar;

    void BtnAceptarClick();
    void UpdateOkButton();
    void rgAccionClick();
    void rbBeepClick();
    void BtnProbarWavClick();
    void BtnBuscarProgClick();
    void BtnFichWavClick();
    // Both contact search buttons: mail is the recipient's.
    void BtnSelecContactoClick(bool mail);
    void BtnBuscarDirClick();
    void BtnEventosClick();
    void BtnEditarContactoClick();
    void BtnBuscarImgClick();
    void BtnLimpiarImgClick();

private:
    void FormShow();
    void LoadControls();
    void StoreControls();
    void SetEditable();
    AlarmRecords::TAlarmEntry Entry() const;
    void Focus(const std::string& control, const std::string& page);
    void UpdatePageButtons();
    // The marks of the filled pages on their tabs.
    void MarkPages();
    bool Editing() const { return Mode == AlarmRecords::emEdit || Mode == AlarmRecords::emAdd; }

    TFormModuloDatos& module_;
    os::TSoundPlayer* sound_;
    TDataSet* ds_ = nullptr;
    TDateTime initial_ = -1;
    // The dataset's AfterScroll while the view mode browses it.
    std::function<void(TDataSet*)> savedAfterScroll_;
    bool timeApplies_ = true;
    std::unique_ptr<TRecordEditorParts> parts_;
};

// The editor the occurrence commands run: this dialog in add mode as the
// replacement of one occurrence; true when the replacement was posted.
std::function<bool(TDataSet& query, TDateTime start)> ReplacementEditor(TFormEditarAlarma& editor);

}  // namespace vesora
