// The bulk e-mail wizard: one message, with wildcards and attachments, to
// the listed contacts or to the addresses of a text file, through the
// user's SMTP server; one message to all in blind copy, or one each.
//
// The window walks its pages and keeps the settings in the option record;
// the run itself is TBulkMailRun. Each SMTP exchange runs on a worker thread
// while the window's event loop keeps running, so Cancel and closing reach
// the run through its sending flag; the window closes only once the run has
// stopped. The contacts query is read on the window's thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "comms/mail_address_list.h"
#include "comms/mail_bulk_run.h"
#include "comms/mail_merge_wildcards.h"
#include "foundation/forms/base_form.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QCheckBox;
class QAction;
class QCloseEvent;

namespace vesora {

class TDataSet;
class TDataSource;
class TFormModuloDatos;

// What the wizard needs of the data: the contacts query with its module
// name, title field and address reader, the wildcard table and the
// admissible fields. All borrowed.
struct TBulkMailSource {
    TDataSet* Query = nullptr;
    std::function<std::string(TDataSet&)> AddressOf;
    std::string ModuleName;
    std::string TitleField;
    std::string TitleLabel;
    TWildcardTable* Wildcards = nullptr;
    std::vector<TMergeField> Fields;
    // Shows the wildcard list window; empty leaves "Editar comodines" disabled.
    std::function<void()> EditWildcards;
    // Makes the SMTP transport of a run (libcurl unless a test sets another).
    std::function<std::unique_ptr<TSmtpTransport>(const TSmtpSettings&)> MakeTransport;
};

// The source over the data module: contacts query (module 2), its title
// field, GetContactMainEmail, TblComodines and the export field list.
// keepTable receives the wildcard table's reader, which must outlive the source.
TBulkMailSource DataModuleBulkMailSource(TFormModuloDatos& module, std::unique_ptr<TWildcardTable>& keepTable);

class TFormEnviarEmailContactos : public tFormBase {
    Q_OBJECT
public:
    // mode 0 contacts, 1 address list.
    TFormEnviarEmailContactos(int mode, TBulkMailSource source, QWidget* owner = nullptr);
    ~TFormEnviarEmailContactos() override;

    QStackedWidget* PageControl;
    QWidget *tsDatos, *tsFichTxt, *tsComodines, *tsMensaje, *tsConfig;
    QLabel* LblInfo;
    // tsDatos
    class TDBGrid* GridDatos;
    // tsFichTxt
    QRadioButton *rbSoloDirecciones, *rbNombresDirecciones;
    QLineEdit* edSeparador;
    QPushButton* BtnFich;
    QLineEdit* edFich;
    QPlainTextEdit* mFichTxt;
    QLabel* LblNumDirecciones;
    // tsComodines
    QRadioButton *rbMismoMensaje, *rbPersonalizado;
    QLabel* LblExplicacion;
    // tsMensaje
    QLabel* LblTipo;
    QLineEdit* edAsunto;
    QPlainTextEdit* mCuerpo;
    QListWidget* lbAttach;
    QAction *AccComodines, *AccLeerFich, *AccGrabarFich, *AccMensajeEjemplo, *AccVerMensaje, *AccNuevoAttach,
        *AccEliminarAttach;
    // tsConfig
    QLineEdit *edHost, *edPuerto, *edUsuario, *edPassword, *edNombre, *edEmail, *edReplyTo, *edTimeout, *edNumRegIni;
    QLabel* LblNumRegIni;
    QCheckBox *chbVerPassword, *chbIgnorarErrores;
    QLabel* ImagenTipo;  // the message type's picture beside the progress
    QProgressBar* ProgressBar;
    QLabel* LblAccion;
    // buttons
    QPushButton *BtnAnterior, *BtnSiguiente, *BtnAceptar, *BtnCancelar;

    // Reads an address file into the list memo.
    void LoadAddressFile(const std::string& path);
    bool Sending() const { return run_ != nullptr; }
    // The result of the last run.
    const TBulkMailResult& LastResult() const { return lastResult_; }

    void BtnSiguienteClick();
    void BtnAnteriorClick();
    void BtnAceptarClick();
    void BtnCancelarClick();

private:
    void FormShow();
    void FormCloseQuery(bool& canClose);
    void UpdateButtons();
    void GoTo(QWidget* page);
    int MessageKind() const;
    int Planned() const;
    int CheckLevel() const;
    std::vector<std::string> BodyLines() const;
    bool LeaveMessagePage();
    void OfferResume();
    void SaveSettings();
    TBulkMailResume& ResumeRecord();
    void ShowSampleLetter();
    void PreviewMessage();

    int mode_;
    TBulkMailSource source_;
    std::unique_ptr<TWildcardTable> ownTable_;
    std::unique_ptr<TMailMerge> merge_;
    TAddressList list_;
    TBulkMailRun* run_ = nullptr;
    TBulkMailResult lastResult_;
    bool closeAfterRun_ = false;
    std::unique_ptr<TDataSource> gridSource_;
    std::vector<std::uint8_t> bookmark_;
    bool hasBookmark_ = false;
};

// Creates the wizard for mode 0 (contacts) or 1 (address list) and shows it
// modally.
void ShowBulkEmailDialog(int mode, const TBulkMailSource& source);

}  // namespace vesora
