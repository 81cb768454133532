// TFormEditarDiario: the modal dialog that views, edits, adds, copies or
// deletes one diary entry of the diary query. The rules are in
// diary_records.h.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "foundation/forms/base_form.h"
#include "platform/os/date_time.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace vesora {

class TDataSet;
class TFormModuloDatos;

class TFormEditarDiario : public tFormBase {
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
    QLineEdit* edDescripcion;
    QComboBox* cbEvento;
    QPlainTextEdit* mNotas;
    QPushButton* BtnAceptar;
    QPushButton* BtnCancelar;

    void BtnAceptarClick();
    void Changed();

private:
    void LoadControls();
    void StoreFields();
    void Delete();

    TFormModuloDatos& module_;
    TDataSet* ds_ = nullptr;
    std::function<void(TDataSet*)> savedAfterScroll_;
    // The event entry shown at load: pEvento changes only when the user picks another.
    int loadedEvent_ = -1;
};

}  // namespace vesora
