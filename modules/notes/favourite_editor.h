// The editor of one favourite (TFormEditarFavoritos): shows what a record or
// group favourite points to and edits its notes; adds, edits and deletes the
// other kinds (folders, programs, documents, numbers, addresses, user
// favourites) with their group. Telephone, web and e-mail favourites can take
// a contact's name and one of its numbers or addresses. It works on the
// favourites table's current row; what it reaches elsewhere comes through
// TFavouriteEditorServices.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/forms/base_form.h"
#include "platform/os/date_time.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QWidget;

namespace vesora {
class TDataSet;
}

namespace vesora::Favoritos {
// "Éditer favoris (Documents)" and the like, for modes 1 edit, 2 add, 3 delete.
std::string EditorCaption(int mode, int kind);
// Whether a favourite may be stored: a description and, by kind, what it
// points to (folder, document, file, or the number or address chosen).
bool CanStore(int kind, const std::string& description, const std::string& value);
// The working folder a program favourite takes when its file is chosen: the
// file's folder when the file is an executable and no folder is set yet.
std::string WorkingFolderFor(const std::string& file, const std::string& currentFolder);
}  // namespace vesora::Favoritos

namespace vesora::notes {

// A contact chosen for a favourite: its name and its numbers or addresses
// (with their labels) for the favourite's kind.
struct TContactChoice {
    std::string Name;
    std::vector<std::string> Entries;
};

struct TFavouriteEditorServices {
    // The favourite groups window, its groups filtered on the kind.
    std::function<void(int kind)> EditGroups;
    // The contact pick for kinds 5 (telephones), 6 (web) and 7 (e-mail); none
    // when the user chose nothing. Unset: the button is hidden.
    std::function<std::optional<TContactChoice>(int kind)> PickContact;
    // A folder or file chosen from a start folder; "" when cancelled.
    std::function<std::string(const std::string& title, const std::string& folder)> ChooseFolder;
    std::function<std::string(const std::string& title, const std::string& folder, const std::string& file)>
        ChooseFile;
    std::function<TDateTime()> Now;
};


class TFormEditarFavoritos : public tFormBase {
    Q_OBJECT
public:
    // favourites: the data module's TblFavoritos; groups: its TblFavGrupos.
    TFormEditarFavoritos(TDataSet& favourites, TDataSet& groups, TFavouriteEditorServices services,
                         QWidget* owner = nullptr);
    ~TFormEditarFavoritos() override;

    QStackedWidget* Pages;
    QLineEdit* edFuncionReg;
    QLineEdit* edRegistro;
    QLineEdit* edFuncionGrupo;
    QLineEdit* edGrupo;
    QLineEdit* edDescripcion;
    QComboBox* luGrupoFav;
    QPushButton* BtnBorrarGrupo;
    QPushButton* BtnGrupos;
    QPushButton* BtnSelecContacto;
    QLineEdit* mDirectorio;
    QPushButton* BtnDirectorio;
    QLineEdit* mFichero;
    QPushButton* BtnFichProg;
    QLineEdit* mDirProg;
    QPushButton* BtnDirProg;
    QLineEdit* mParamProg;
    QLineEdit* mDocumento;
    QPushButton* BtnDocumento;
    QComboBox* cbTelefono;
    QComboBox* cbWeb;
    QComboBox* cbEmail;
    QPlainTextEdit* mNotas;
    QPushButton* BtnAceptar;
    QPushButton* BtnCancelar;

    // Mode 1 edit, 2 add, 3 delete, for a favourite of kind 0..8, on the
    // table's current row (mode 2: a new row). true when a row was stored or
    // deleted.
    bool OpenInMode(int mode, int kind);

    void BtnAceptarClick();
    void BtnSelecContactoClick();

private:
    QWidget* BuildRecordPage(QLineEdit*& module, QLineEdit*& name, const QString& caption);
    QWidget* BuildOtherPage();
    void FillGroups();
    void Load();
    void UpdateButtons();
    QComboBox* ValueCombo() const;
    std::string ValueText() const;
    std::string Snapshot() const;
    bool DeleteCurrent();
    void ChooseFileInto(QLineEdit* edit);
    void ChooseFolderInto(QLineEdit* edit);
    bool eventFilter(QObject* watched, QEvent* event) override;

    TDataSet& favourites_;
    TDataSet& groups_;
    TFavouriteEditorServices services_;
    int mode_ = 0;
    int kind_ = 0;
    bool accepted_ = false;
    std::string loaded_;
};

}  // namespace vesora::notes
