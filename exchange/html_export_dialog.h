// The HTML table export wizard of a module window: the records, then the
// fields and the table's look with a live preview of its first rows (in the
// dialog or in an enlarged window), then the folder, file, header and footer.
// Its settings live per module in the option record's HTML block.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "exchange/html_table.h"
#include "foundation/forms/base_form.h"
#include "platform/db/dataset.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTextBrowser;

namespace vesora {

class TDBGrid;
class TDataSource;
class TField;
class TFormModuloDatos;

namespace Avisos {
class TMessageBoxes;
}

// The enlarged preview.
class TFormVerTablaHtml : public tFormBase {
    Q_OBJECT
public:
    explicit TFormVerTablaHtml(QWidget* owner = nullptr);

    QTextBrowser* Web;
    QAction* AccCerrar;
    // Runs as the window hides, before its placement is stored.
    std::function<void()> OnHidden;

    // Opens at the stored placement when window placements are kept, else
    // along the top of its monitor, a quarter of its height high.
    void ShowPlaced();

protected:
    void hideEvent(QHideEvent* event) override;
};

class TFormExportarHtml : public tFormBase {
    Q_OBJECT
public:
    // block: the option record's HTML settings block (10,285 bytes), read at
    // opening and written back after an export.
    TFormExportarHtml(TDataSet& query, std::string titleFieldName, std::string titleDisplayName,
                      TFormModuloDatos& data, Avisos::TMessageBoxes& boxes, std::string& block,
                      QWidget* owner = nullptr);
    ~TFormExportarHtml() override;

    QStackedWidget* PageControl;
    QWidget* tsDatos;
    QWidget* tsHtml;
    QWidget* tsFichero;
    TDBGrid* GridDatos;
    QListWidget* lbCampos;
    QTabWidget* PageControlConfig;
    QComboBox* cbAlineacion;
    QLineEdit* edBorde;
    QComboBox* cbBgColor;
    QPushButton* BtnBgColor;
    QLineEdit* edRelleno;
    QLineEdit* edEspacio;
    QLineEdit* edAnchura;
    QComboBox* cbColHorizAlign;
    QComboBox* cbColBgColor;
    QPushButton* BtnColBgColor;
    QComboBox* cbColVertAlign;
    QPushButton* BtnActualizar;
    QPushButton* BtnVentana;
    QAction* AccSubir;
    QAction* AccBajar;
    QAction* AccOrdenDefecto;
    QTextBrowser* Web;
    QLineEdit* edDir;
    QPushButton* BtnDir;
    QLineEdit* edFich;
    QPlainTextEdit* mCabecera;
    QPlainTextEdit* mPie;
    QProgressBar* ProgressBar;
    QPushButton* BtnCancelar;
    QPushButton* BtnAnterior;
    QPushButton* BtnSiguiente;
    QPushButton* BtnAceptar;
    QLabel* LblInfo;
    TFormVerTablaHtml* Preview;

    void BtnSiguienteClick();
    void BtnAnteriorClick();
    void BtnAceptarClick();
    // Reads the controls into the settings, rebuilds the columns and, while
    // the dialog shows, the preview.
    void Refresh();
    // The colour dialog's choice for a colour combo.
    void ChooseColour(QComboBox* combo);
    void ToggleEnlargedPreview();
    bool Busy() const { return busy_; }
    bool Written() const { return written_; }
    const Exchange::THtmlSettings& Settings() const { return settings_; }
    // The preview's text last written.
    const std::string& PreviewText() const { return preview_; }
    // How long a refresh waits for the preview's copy "Test.htm" in the
    // temporary folder while another program holds it; past it the preview
    // is shown without refreshing the copy.
    std::chrono::milliseconds CopyWaitLimit{10000};

private:
    void FormCreate();
    void FormShow();
    void FormCloseQuery(bool& canClose);
    void FormClose(TCloseAction& action);
    void ApplySettings(bool keep);
    void ReadSettings();
    void UpdateButtons();
    void MoveField(int delta);
    void RestoreDefaultOrder();
    std::vector<Exchange::THtmlColumn> Columns() const;

    TDataSet& query_;
    std::string titleFieldName_, titleDisplayName_, moduleName_;
    TFormModuloDatos& data_;
    Avisos::TMessageBoxes& boxes_;
    std::string& block_;
    int module_;
    Exchange::THtmlSettings settings_;
    std::vector<std::pair<std::string, const TField*>> fields_;
    std::unique_ptr<TDataSource> source_;
    TBookmark bookmark_;
    std::string preview_;
    bool previewBuilt_ = false;
    bool controlsDisabled_ = false;
    bool busy_ = false;
    bool written_ = false;
    bool enlarged_ = false;
    bool waitingForCopy_ = false;
    bool refreshAgain_ = false;
};

namespace ExportarHtml {
// Opens the dialog over the module query; true when a file was written (the
// settings then went back into the option record).
bool ShowHtmlExportDialog(TDataSet& query, const std::string& titleFieldName,
                          const std::string& titleDisplayName, TFormModuloDatos& data,
                          Avisos::TMessageBoxes& boxes);
}  // namespace ExportarHtml

}  // namespace vesora
