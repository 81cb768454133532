// The export wizard of a module window: the records the module query shows,
// then (text only) the fields, separator and delimiter, then the folder and
// file; it writes an export archive or a delimited text file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/forms/base_form.h"
#include "platform/db/dataset.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace vesora {

class TDBGrid;
class TField;
class TFormModuloDatos;
class TRadioGroup;

namespace Avisos {
class TMessageBoxes;
}

namespace Exchange {
struct TAccessSecurity;
}

class TFormExportarDatos : public tFormBase {
    Q_OBJECT
public:
    // format: 0 own archive, 1 delimited text.
    TFormExportarDatos(int format, int module, std::string titleDisplayName, std::string titleFieldName,
                       TFormModuloDatos& data, Avisos::TMessageBoxes& boxes, QWidget* owner = nullptr);
    ~TFormExportarDatos() override;

    QStackedWidget* PageControl;
    QWidget* tsDatos;
    QWidget* tsFormatoTexto;
    QWidget* tsDirectorio;
    QLabel* LblInfo;
    TDBGrid* GridDatos;
    QListWidget* lbCampos;
    QPushButton* BtnTodos;
    QPushButton* BtnNinguno;
    QLabel* PanelNumCampos;
    QCheckBox* chbNombresCampos;
    TRadioGroup* rgSeparador;
    QLineEdit* edSeparador;
    QCheckBox* cbDelimTexto;
    QLineEdit* edDelimTexto;
    QLineEdit* edDir;
    QPushButton* BtnDir;
    QLineEdit* edFich;
    QProgressBar* ProgressBar;
    QCheckBox* chbEncriptarDatos;
    QCheckBox* chbExportarHistorial;
    QPushButton* BtnCancelar;
    QPushButton* BtnAnterior;
    QPushButton* BtnSiguiente;
    QPushButton* BtnAceptar;

    // The access password as the export sees it (the program's by default).
    void SetSecurity(const Exchange::TAccessSecurity& security);
    // Fills the pages from the module query; the show handler runs it.
    void Prepare();
    void BtnSiguienteClick();
    void BtnAnteriorClick();
    void BtnAceptarClick();
    bool Busy() const { return busy_; }
    // The path of the last file written ("" when none).
    const std::string& WrittenPath() const { return written_; }

private:
    void FormCreate();
    void FormShow();
    void FormCloseQuery(bool& canClose);
    void FormClose(TCloseAction& action);
    void UpdateButtons();
    void UpdateFieldCount();
    bool ExportArchive(const std::string& path);
    bool ExportText(const std::string& path);

    int format_, module_;
    std::string titleDisplayName_, titleFieldName_, moduleName_;
    TFormModuloDatos& data_;
    Avisos::TMessageBoxes& boxes_;
    TDataSet* query_;
    std::unique_ptr<Exchange::TAccessSecurity> security_;
    bool wasOpen_ = false;
    bool prepared_ = false;
    bool busy_ = false;
    TBookmark bookmark_;
    std::vector<const TField*> fields_;
    std::string written_;
    Qt::CheckState pressedState_ = Qt::Unchecked;
};

namespace ExportarDatos {
// Creates the dialog, shows it modally through the dialog service and frees
// it; true when a file was written.
bool ShowExportDialog(int format, int module, const std::string& titleDisplayName,
                      const std::string& titleFieldName, TFormModuloDatos& data,
                      Avisos::TMessageBoxes& boxes);
}  // namespace ExportarDatos

}  // namespace vesora
