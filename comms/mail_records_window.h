// The window that sends the records of a module window through the user's
// mail program (TFormEnviarEmail): the mode chooses what goes (the current
// record's information, the current record or all listed records as an
// export archive or as delimited text), the pages gather subject, body,
// recipients, text format and file name, and TSendRecords writes the
// attachments and hands the message over.
//
// The window borrows the module's query: it opens it when it was closed and
// closes it again at the end, and otherwise puts it back on the record it was
// on. While a file is being written the window cannot be closed.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "comms/mail_merge_wildcards.h"
#include "comms/mail_records.h"
#include "foundation/forms/base_form.h"
#include "shell/form_icono_ole.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;

namespace vesora {

class TDBGrid;
class TDataSet;
class TDataSource;
class TFormModuloDatos;

// What the window needs of the program. Everything is borrowed.
struct TSendRecordsSource {
    TDataSet* Query = nullptr;
    std::string ModuleName;  // the module's plural name
    std::string TitleField;
    std::string NotesField;  // empty: the body takes no field at first
    std::vector<TMergeField> Fields;
    bool AccessPassword = false;  // an access password protects the program
    std::string ProgramTitle;
    std::string ComputerName;
    std::string TempFolder;  // where each run makes its folder
    TMailProgram* Program = nullptr;
    TArchiveWriter WriteArchive;
    // Whether the current record holds an embedded document, and how to save
    // it; empty: no document.
    std::function<bool()> HasDocument;
    TDocumentSaver SaveDocument;
    // What the document viewer needs to show it (opening it is not offered here).
    TOleServices OleServices;
    // The contact search: the chosen contact's name and its addresses, each
    // "label: address"; false when none was chosen. Empty: no search.
    std::function<bool(std::string& name, std::vector<std::string>& addresses)> SelectRecipient;
};

class TFormEnviarEmail : public tFormBase {
    Q_OBJECT
public:
    TFormEnviarEmail(int mode, TSendRecordsSource source, QWidget* owner = nullptr);
    ~TFormEnviarEmail() override;

    QLabel* LblInfo;
    QStackedWidget* PageControl;
    QWidget *tsDatos, *tsInfoBasica, *tsDestino, *tsFormatoTexto, *tsDirectorio;
    // tsDatos
    // The listed records by their title field; its row is the query's.
    TDBGrid* GridDatos;
    // tsInfoBasica
    QLineEdit* edDescripcion;
    QCheckBox* chbAsunto;
    QComboBox* cbCampoAsunto;
    QLineEdit* edAsunto;
    QCheckBox* chbCuerpo;
    QComboBox* cbCampoCuerpo;
    QPlainTextEdit* mCuerpo;
    QGroupBox* GroupOle;
    // The record's embedded document as its icon, and its size.
    QWidget* PanelOle;
    TFormIconoOle* FormIconoOle;
    QLabel* LblNumBytesOle;
    QCheckBox* chbAdjuntarOle;
    QLineEdit* edNombreDocIncrustado;
    // tsDestino
    QLineEdit* edDestinoEmail;
    QPushButton* BtnSelecDestinatario;
    QComboBox* cbMail;
    QPushButton *BtnTo, *BtnCc, *BtnBcc;
    QListWidget *lbTo, *lbCc, *lbBcc;
    QCheckBox* chbIncluirNombres;
    // tsFormatoTexto
    QRadioButton *rbPuntoComa, *rbTabulador, *rbOtro;
    QLineEdit* edSeparador;
    QCheckBox* cbDelimTexto;
    QLineEdit* edDelimTexto;
    QCheckBox* chbNombresCampos;
    QListWidget* lbCampos;
    QPushButton *BtnTodos, *BtnNinguno;
    QLabel* LblNumCampos;
    // tsDirectorio
    QLineEdit* edFich;
    QCheckBox *chbEncriptarDatos, *chbExportarHistorial;
    QProgressBar* ProgressBar;
    // buttons
    QPushButton *BtnAnterior, *BtnSiguiente, *BtnAceptar, *BtnCancelar;

    void BtnSiguienteClick();
    void BtnAnteriorClick();
    void BtnAceptarClick();
    // Adds the address of cbMail to list kind (rcTo, rcCc, rcBcc).
    void AddRecipient(int kind);
    // Removes the selected line of the list.
    void RemoveRecipient(QListWidget* list);
    const TRecipientLists& Recipients() const { return recipients_; }
    bool Busy() const { return busy_; }

private:
    std::vector<QWidget*> Pages() const;
    void GoTo(int index);
    void UpdateButtons();
    bool LeavePage(QWidget* page);
    bool AddressPending() const;
    void FieldChosen(QComboBox* combo, QCheckBox* box, bool subject);
    std::string FieldText(const QString& displayName) const;
    void FillGrid();
    void CountFields();
    void RestoreQuery();

    int mode_;
    TSendRecordsSource source_;
    std::unique_ptr<TMailProgram> ownProgram_;
    TRecipientLists recipients_;
    bool busy_ = false;
    bool openedQuery_ = false;
    std::vector<std::uint8_t> bookmark_;
    bool hasBookmark_ = false;
    bool restored_ = false;
    std::unique_ptr<TDataSource> gridSource_;
};

// Creates the window for the module's query and shows it modally.
void EnviarRegistrosEmail(int mode, const TSendRecordsSource& source);

// The source over the data module: the module's query, names and fields,
// the access password of the options, the contacts' record locator. The
// archive writer comes from the caller (the exchange layer).
TSendRecordsSource DataModuleSendRecordsSource(TFormModuloDatos& module, int moduleNumber,
                                               const std::string& titleField, TArchiveWriter writeArchive);

}  // namespace vesora
