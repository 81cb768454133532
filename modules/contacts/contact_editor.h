// The contact editor: the modal dialog through which one contact of the
// data module's contacts query is viewed, edited, added, copied or deleted.
// It never opens the contacts table itself: it puts the query into the
// state its mode asks, shows the record in its pages, lists, pictures,
// categories, user fields and document, and accepts (posts, or deletes in
// delete mode) or cancels. Its rules live in contact_editor_rules.h and its
// record work in contact_editor_records.h; this class is the Qt layer.
//
// The window shares the contacts query with its caller. In view mode it
// borrows the query's AfterScroll while it is shown (so browsing refreshes
// its pages) and gives it back on every way out.
#pragma once

#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/forms/base_form.h"
#include "modules/contacts/communicate_dialog.h"
#include "modules/contacts/contact_editor_records.h"
#include "platform/db/db_types.h"
#include "shell/common_routine_rules.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QTabWidget;
class QToolButton;
class QLineEdit;
class QWidget;

namespace vesora {

class TDataSet;
class TDataSource;
class TDBEdit;
class TFormBotoneraWpTools;
class TFormModuloDatos;
class TRichEditor;
class tGridMemo;
class TQtCategoryChecks;

// What the editor reaches outside the contacts module, given by the program.
struct TContactEditorHooks {
    TContactCommunication Communication;
    // The document editor on the contact's document; true when an edit was accepted.
    std::function<bool(int mode, TDataSource& source, const std::string& field)> OpenDocumentEditor;
    // The common edit-groups command; none leaves the button disabled.
    std::function<void()> EditGroups;
    // The common find, find again and locate commands of view mode.
    std::function<void()> Find, FindAgain, Locate;
    // Chooses a picture file (dialog title, folder to start in); "" when cancelled.
    std::function<std::string(const std::string& title, const std::string& folder)> ChoosePicture;
    // The communicate dialog; by default MostrarContactar over the editor.
    std::function<int(int mode, int page, int rowId)> Communicate;
};

class TFormEditarDireccion : public tFormBase {
    Q_OBJECT
public:
    // The module and its contacts query outlive the editor.
    TFormEditarDireccion(QWidget* owner, TFormModuloDatos& module, TContactEditorHooks hooks);
    ~TFormEditarDireccion() override;

    // Runs the dialog once in a mode (0 view, 1 edit, 2 add or copy, 3
    // delete) on the query's current record. groupId: the group of a new
    // contact (0 none). The modal result: QDialog::Accepted after an accept.
    int OpenInMode(int mode, int groupId, bool allowNavigation);

    int Mode() const { return mode_; }
    bool Ready() const { return ready_; }
    // The key of the contact saved by the last accept.
    std::int32_t SavedId() const { return records_.SavedId(); }

    // --- Components --------------------------------------------------------------------------------
    QToolButton *DbNavFirst{}, *DbNavPrior{}, *DbNavNext{}, *DbNavLast{}, *BtnBuscar{}, *BtnRepBuscar{}, *ToolButton2{};
    QCheckBox* chbSincPDA{};
    TDBEdit* edNombreCompleto{};
    QTabWidget *PageControl{}, *pcGeneral{}, *pcPersonal{};
    QRadioButton *rbNombreCompuesto{}, *rbNombreSimple{};
    TDBEdit *edNombrePropio{}, *edApellido1{}, *edApellido2{};
    QComboBox *luSaludo{}, *luSufijo{}, *cbOrdenNombre{}, *luGrupo{}, *cbTipoContacto{}, *luPais{};
    QComboBox *luPaisPers{}, *cbSexo{};
    QComboBox *cbDesfaseHora{}, *cbDesfaseHoraPers{};
    QLineEdit* edNombreSimple{};
    QToolButton* BtnEditarGrupos{};
    QCheckBox *chbEmergencia{}, *chbEmergencia2{}, *chbAvisoNacim{}, *chbAvisoAniv{};
    TDBEdit *edFechaNacim{}, *edFechaAniv{};
    QLineEdit *edHora{}, *edHoraPers{};
    QPlainTextEdit *mFoto{}, *MemoNOTAS{}, *MemoNotasMini{};
    QLabel* Foto{};
    QToolButton* BtnSelecFoto{};
    QWidget* PanelCamposUsr{};
    std::array<QLabel*, 10> LblCampoUsr{};
    std::array<QPlainTextEdit*, 10> mCampoUsuario{};
    QWidget* sbCategorias{};
    std::array<QCheckBox*, 256> cbCat{};
    TRichEditor* mDocRtf{};
    QWidget* PanelBotonera{};
    QLabel *Imagen{}, *LblNumBytesImg{};
    QToolButton *BtnBuscarImg{}, *BtnLimpiarImg{};
    QPushButton *BtnAceptar{}, *BtnCancelar{};

    // The nine lists, by memo field ("mTelefonos").
    tGridMemo* List(const std::string& field) const;
    // A communicate or list button by name.
    QToolButton* Tool(const char* name) const;
    // The mark of a tab: whether it shows that the page holds data.
    static bool TabMarked(const QTabWidget& tabs, int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    // The user fields, moved from their design places as the page grows.
    void ArrangeUserFieldPage();
    QWidget* BuildGeneral();
    QWidget* BuildPersonal();
    QWidget* BuildListPanel(const char* field, std::initializer_list<std::pair<const char*, const char*>> buttons);
    TDBEdit* Edit(QWidget* parent, const char* name, const char* field);
    QPlainTextEdit* Memo(QWidget* parent, const char* name, const char* field);
    QCheckBox* Check(QWidget* parent, const char* name, const char* caption, const char* field);
    QComboBox* Lookup(QWidget* parent, const char* name, const char* table, const char* key, const char* text,
                      const char* field);
    QToolButton* CommunicateButton(QWidget* parent, const char* name, const char* hint);
    void ConnectButtons();

    void FormShow();
    void FormCloseQuery(bool& canClose);
    void FormClose();
    void ShowRecord();
    void LoadBoundControls();
    void FillLookups();
    void UpdateNameAndAccept();
    void NameKindClicked();
    void TypeChanged();
    void SetEditable(bool editable);
    void PaintForMode(int colourMode);
    void UpdatePageButtons();
    void MarkFilledPages();
    void ShowPhoto();
    void ShowImage();
    void ShowLocalTimes();
    void Accept();
    // Writes the edits' values into the record; false when the focused one refused its value.
    bool CommitFocusedControl();
    void CreateLists();
    void ReloadLists();
    void SaveLists();
    void EditListInDialog(const char* field, int page);
    void Dial(const std::string& number);
    void OpenAddress(const std::string& text, bool mail);
    bool Editing() const;
    void SelectIndex(QComboBox* combo, int index);
    void WriteCombo(QComboBox* combo);

    TFormModuloDatos& module_;
    TDataSet& query_;
    TDataSource& source_;
    TContactEditorHooks hooks_;
    Direcciones::TContactRecords records_;
    std::unique_ptr<TQtCategoryChecks> categories_;
    std::vector<std::unique_ptr<tGridMemo>> lists_;
    std::vector<std::pair<QWidget*, const char*>> panels_;
    std::vector<TDBEdit*> edits_;
    std::vector<std::pair<QPlainTextEdit*, std::string>> memos_;
    std::vector<std::pair<QCheckBox*, std::string>> checks_;
    std::vector<std::pair<QComboBox*, std::string>> lookups_;
    std::unique_ptr<TFormBotoneraWpTools> toolbar_;
    TDataSetNotifyEvent savedAfterScroll_;
    bool afterScrollTaken_ = false;
    std::uint8_t mode_ = 0;
    bool allowNavigation_ = true;
    bool ready_ = false;
    bool typeChangedByUser_ = false;
    bool loading_ = false;
    TUserFieldLayout userFieldLayout_;
    bool accepting_ = false;
    // Small monitors: the lists are made at every show and freed at every close.
    bool listsPerShow_ = false;
    // Whether the user changed something since the show, and whether the
    // record counted as modified already then (a new one's defaults).
    bool changed_ = false;
    bool modifiedAtShow_ = false;
    int companyShown_ = -1;
};

// The entry of the contacts window and the main window's new-contact
// command: the editor in a mode on the contacts query. Returns the modal result.
int EditContact(QWidget* owner, TFormModuloDatos& module, const TContactEditorHooks& hooks, int mode, int groupId,
                bool allowNavigation);

}  // namespace vesora
