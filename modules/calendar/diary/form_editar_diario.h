// TFormEditarDiario: the modal dialog that views, edits, adds, copies or
// deletes one diary entry of the diary query: its date, description, event
// type, contact and notes, its document and its picture. Closing with
// changes not accepted asks first. The rules are in diary_records.h.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/forms/base_form.h"
#include "modules/calendar/common/record_editor_parts.h"
#include "platform/os/date_time.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class QWidget;

namespace vesora {

class TDataSet;
class TFormModuloDatos;
class TRichEditor;
class tBotonFecha;

class TFormEditarDiario : public tFormBase, public TRecordEditorServices {
    Q_OBJECT
public:
    explicit TFormEditarDiario(TFormModuloDatos& module, QWidget* owner = nullptr);
    ~TFormEditarDiario() override;

    // Shows the dialog modally over the current entry of diary; the initial
    // date serves the add mode (negative: today). Delete mode with the
    // show-before-delete option off deletes at once.
    int OpenInMode(int mode, TDataSet& diary, bool allowBrowse, TDateTime initialDate);

    int Mode = 0;
    bool AllowBrowse = true;
    bool Ready = false;
    std::int32_t SourceId = 0;

    QTabWidget* PageControl;
    QWidget* tsDatos;
    std::array<QPushButton*, 4> DbNav{};
    QLineEdit* edFecha;
    tBotonFecha* BtnFecha;
    QLineEdit* edDescripcion;
    QComboBox* cbEvento;
    QPushButton* BtnEventos;
    QComboBox* luContacto;
    QPushButton* BtnEditarContacto;
    QPlainTextEdit* mNotas;
    QWidget* tsDocRtf;
    TRichEditor* mDocRtf;
    QWidget* tsImagen;
    QToolButton* BtnBuscarImg;
    QToolButton* BtnLimpiarImg;
    QLabel* LblNumBytesImg;
    QLabel* Imagen;
    QPushButton* BtnAceptar;
    QPushButton* BtnCancelar;

    void BtnAceptarClick();
    void Changed();

protected:
    // The common tab look, given once the editor shows.
    void showEvent(QShowEvent* event) override;

private:
    void LoadControls();
    void StoreFields();
    void Delete();
    void UpdatePageButtons();
    bool Editing() const { return Mode == 1 || Mode == 2; }

    TFormModuloDatos& module_;
    TDataSet* ds_ = nullptr;
    std::function<void(TDataSet*)> savedAfterScroll_;
    std::unique_ptr<TRecordEditorParts> parts_;
    // The description shown above the document and the picture.
    QLabel* docTitle_;
    QLabel* imageTitle_;
    // Set by OK: the close asks nothing.
    bool accepting_ = false;
};

}  // namespace vesora
