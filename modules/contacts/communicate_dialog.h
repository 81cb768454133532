// The communicate dialog over the current contact of the contacts query:
// its phones, e-mail addresses, web pages, company contacts and protected
// pages. In view mode its action button calls, mails or opens what the
// current row of the visible list holds, and closes afterwards when
// "Cerrar" is ticked; in edit and add mode (the contact editor's record in
// edit or insert state) it edits the same data, writes the lists back on
// "Valider" and puts every field back as it found it on "Cancelar".
#pragma once

#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/forms/base_form.h"
#include "foundation/windows/memo_grid.h"

class QCheckBox;
class QPushButton;
class QTabWidget;
class QToolButton;
class QWidget;

namespace vesora {

class TDataSet;
class TDataSource;
class TDBEdit;

namespace Comun {
class TPhoneDialler;
}
namespace Direcciones {
class TContactAddresses;
struct TContactList;
}

// How a contact is reached from its windows, given by the program.
struct TContactCommunication {
    // The telephone dialler of the window.
    Comun::TPhoneDialler* Dialler = nullptr;
    // Opens web and mail addresses.
    Direcciones::TContactAddresses* Addresses = nullptr;
    // The guard of protected cells (the contacts window's confirmation of
    // confidential access). Without it protected cells stay closed.
    std::function<bool()> ConfirmConfidentialAccess;
};

class TFormContactar : public tFormBase {
    Q_OBJECT
public:
    // The contacts data source must stay open on the contact while the dialog lives.
    TFormContactar(QWidget* owner, TDataSource& source, const TContactCommunication& communication, int mode,
                   int page, int rowId);
    ~TFormContactar() override;

    QTabWidget* PageControl;
    QTabWidget *pcTelefonos, *pcEmails, *pcWebs;
    QCheckBox* chbCerrar;
    QPushButton *BtnAceptar, *BtnCancelar;
    QToolButton* BtnOculto;
    TDBEdit *edTelefono, *edExtTfno1, *edTelefono2, *edExtTfno2, *edFax, *edMovil;
    TDBEdit *edTfno1Pers, *edTfno2Pers, *edFaxPers, *edMovilPers;
    TDBEdit *edEmailPpal, *edEmailPpalPers, *edWebPpal, *edWebPpalPers;
    QToolButton *BtnTfno1, *BtnTfno2, *BtnFax, *BtnMovil, *BtnTfno1Pers, *BtnTfno2Pers, *BtnFaxPers, *BtnMovilPers;
    QToolButton *BtnEmailPpal, *BtnEmailPpalPers, *BtnWebPpal, *BtnWebPpalPers;

    // The list of a page number (0..7).
    tGridMemo* List(int page) const;
    // The page number shown (0..7).
    int VisiblePage() const;
    void UpdateActionButton();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateLists();
    void BuildPages();
    QWidget* BuildPhonesPage(bool personal);
    QWidget* BuildAddressPage(bool mail, bool personal);
    QWidget* ListPage(int page, const char* title);
    void FormShow();
    void BtnAceptarClick(QObject* sender);
    void ActOnRow();
    void Dial(const std::string& number);
    void OpenAddress(const std::string& text, bool mail);
    // After a communication: close when asked, else the focus back.
    void AfterCommunicating(QWidget* focusBack);
    void FocusActiveGrid();
    void CommitEdits();
    void RestoreFields();
    std::string ContactName() const;

    TDataSource& source_;
    TDataSet& dataSet_;
    TContactCommunication communication_;
    int mode_, page_, rowId_;
    std::array<std::unique_ptr<tGridMemo>, 8> lists_;
    std::array<QWidget*, 8> panels_{};
    std::vector<TDBEdit*> edits_;
    // The fields as the dialog found them, for a cancel in edit and add mode.
    std::vector<std::pair<std::string, std::string>> savedFields_;
    std::vector<std::string> nullFields_;
    bool closing_ = false;
};

// The list editor's settings of one of a contact's lists: its columns, the
// guard of its protected cells, the edit font and its saved layout.
tGridMemo::TOptions ListOptions(const Direcciones::TContactList& list, const TContactCommunication& communication,
                                TGridColumnsLayout* layout);

// Names each label of the form that has none, so that the translation rows
// reach it: "Lbl" and its buddy's name, else "Lbl" and the letters of its text.
void NameLabels(QWidget& form);

// Shows the dialog modally for the contact the data source stands on.
// mode 0 communicates, 1 and 2 edit; page 0..7 and the list row to select
// first (-1: none). The modal result.
int MostrarContactar(QWidget* owner, TDataSource& source, const TContactCommunication& communication, int mode,
                     int page, int rowId);

}  // namespace vesora
