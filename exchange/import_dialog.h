// The import wizard of a module window: the file, then what it holds (the
// archive's records, or the text with its column mapping), then the import
// itself, which the user validates after its summary.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "exchange/own_format_import.h"
#include "foundation/forms/base_form.h"

class QAction;
class QCheckBox;
class QObject;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace vesora {

class TDBGrid;
class TDataSource;
class TFormModuloDatos;
class TRadioGroup;
class TVdbTable;

namespace Exchange {
class TColumnMapping;
}

class TFormImportarDatos : public tFormBase {
    Q_OBJECT
public:
    // format: 0 export archive, 1 delimited text.
    TFormImportarDatos(int format, int module, std::string titleDisplayName, std::string titleFieldName,
                       TFormModuloDatos& data, Avisos::TMessageBoxes& boxes, QWidget* owner = nullptr);
    ~TFormImportarDatos() override;

    QStackedWidget* PageControl;
    QWidget* tsIntro;
    QWidget* tsDatosPropios;
    QWidget* tsDatosTexto;
    QWidget* tsFormatoTexto;
    QWidget* tsImportar;
    QLabel* LblInfo;
    QLineEdit* edFich;
    QPushButton* BtnFich;
    QLabel* LblInfoQel;
    TDBGrid* GridDatos;
    QPlainTextEdit* reFicheroTexto;
    QLabel* LblContenidoTxt;
    QListWidget* SrcList;
    QListWidget* DstList;
    QPushButton* IncludeBtn;
    QPushButton* ExcludeBtn;
    QPushButton* IncAllBtn;
    QPushButton* ExAllBtn;
    QPushButton* BtnSubir;
    QPushButton* BtnBajar;
    QAction* AccInclude;
    QAction* AccExclude;
    QAction* AccSubir;
    QAction* AccBajar;
    QLineEdit* edFicheroTexto;
    QCheckBox* chbNombresCampos;
    TRadioGroup* rgSeparador;
    QLineEdit* edSeparador;
    QCheckBox* cbDelimTexto;
    QLineEdit* edDelimTexto;
    QProgressBar* ProgressBar;
    QCheckBox* chbModificarRegistros;
    QLabel* LblInfoModificar;
    QGroupBox* gbGrupoImpTxt;
    QComboBox* luGrupo;
    QPushButton* BtnNinguno;
    QPushButton* BtnCancelar;
    QPushButton* BtnAnterior;
    QPushButton* BtnSiguiente;
    QPushButton* BtnAceptar;

    // The access password and the access-code question (the program's by default).
    void SetSecurity(const Exchange::TAccessSecurity& security, TAccessCodePrompt askCode);
    // After a committed import: what the module's windows must hear (the
    // program posts its messages: categories, groups, calendar refresh).
    std::function<void(int module, bool groupsAdded)> OnImported;

    void BtnSiguienteClick();
    void BtnAnteriorClick();
    void BtnAceptarClick();
    bool Busy() const { return busy_; }
    bool Imported() const { return imported_; }
    // The group chosen for a text import (-1: none).
    int ChosenGroup() const;

private:
    void FormCreate();
    void FormShow();
    void FormCloseQuery(bool& canClose);
    void FormClose(TCloseAction& action);
    void UpdateButtons();
    void ShowMapping(QListWidget* select, int index);
    void MoveEntries(const std::function<int(Exchange::TColumnMapping&)>& move, QListWidget* select);
    // The names of the file's first line, when it is to be skipped as names
    // and names at least one field offered; else nothing.
    std::vector<std::string> HeaderColumns() const;
    // ">>" on an empty mapping: the columns of the first line's names, else
    // those the program's own export writes.
    void IncludeAllColumns(Exchange::TColumnMapping& mapping) const;
    bool LoadTextFile(const std::string& path);
    bool OpenArchive(const std::string& path);
    void PostImport(bool groupsAdded);
    void SetButtonsEnabled(bool enabled);

    int format_, module_;
    std::string titleDisplayName_, titleFieldName_, moduleName_;
    TFormModuloDatos& data_;
    Avisos::TMessageBoxes& boxes_;
    TDataSet* query_;
    std::unique_ptr<Exchange::TAccessSecurity> security_;
    TAccessCodePrompt askCode_;
    std::unique_ptr<Exchange::TColumnMapping> mapping_;
    std::vector<std::string> importFieldNames_, importDisplayNames_, exportDisplayNames_;
    std::unique_ptr<TVdbTable> viewing_;
    std::unique_ptr<TDataSource> viewingSource_;
    std::string loadedText_, openedArchive_, firstLine_;
    int lineCount_ = 0;
    bool busy_ = false;
    bool imported_ = false;
};

namespace ImportarDatos {
// Creates the dialog, shows it modally through the dialog service and frees
// it; true when an import was committed.
bool ShowImportDialog(int format, int module, const std::string& titleDisplayName,
                      const std::string& titleFieldName, TFormModuloDatos& data, Avisos::TMessageBoxes& boxes,
                      const std::function<void(int module, bool groupsAdded)>& onImported = {});

// The windows that hear of a committed import: the open window of a module
// (nullptr when it is closed; module 1 is the calendar) and the main window.
struct TImportMessageTargets {
    std::function<QObject*(int module)> ModuleWindow;
    QObject* MainWindow = nullptr;
};
// Posts what the module's windows must redo after an import into module:
// the calendar for tasks, the category boxes for contacts, and when groups
// were added the module's group list and the main window's options (whose
// caption then says the groups want sorting).
void PostImportMessages(const TImportMessageTargets& targets, int module, bool groupsAdded);
}  // namespace ImportarDatos

}  // namespace vesora
