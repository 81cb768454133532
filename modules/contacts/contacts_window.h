// TFormDirecciones, the contact book's module window: the contacts query in
// a grid, the current contact in the sixteen pages of the information panel,
// the group list on the left, the filter and main toolbars. The rules it
// applies live beside it (contact_filters.h, info_pages.h, saved_state.h,
// communicate_menus.h, confidential_access.h); the window wires them to its
// widgets and to the data module.
//
// What lies outside the contacts folder or above it (the contact editor,
// the communicate dialog, the dialler, the reports, the bulk e-mail and SMS
// dialogs, the spreadsheet viewer, the opening of an address) is reached
// through TContactsWindowHooks; with a hook left empty its command is
// disabled or does nothing.
//
// The window takes over the contacts query's after-open, after-post,
// after-delete and after-scroll handlers while it lives and clears them when
// it goes.
#pragma once

#include <QPointer>
#include <QString>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/options/common_routines.h"
#include "modules/contacts/communicate_menus.h"
#include "modules/contacts/contact_filters.h"
#include "modules/contacts/info_pages.h"
#include "modules/contacts/saved_state.h"
#include "platform/ui/clock.h"
#include "platform/ui/image_list.h"
#include "shell/form_icono_ole.h"
#include "shell/form_mdi.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QScrollArea;
class QSplitter;
class QTabWidget;
class QTableWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vesora {

class TDBGrid;
class TDataSet;
class TFormModuloDatos;
class TFormPedirFiltro;
class TFormPedirFiltroCat;
class TRichEditor;
class TSpreadsheetBook;
class tGridMemo;

struct TContactsWindowHooks {
    // The contact editor on the contacts query: mode 0 view, 1 edit, 2 add
    // (a copy while the query copies on append), 3 delete; the initial group
    // of a new contact (0 none).
    std::function<void(int mode, int initialGroup)> OpenEditor;
    // The communicate dialog on the current contact: mode, page, memo row (-1 none).
    std::function<void(int mode, int page, int rowId)> ShowCommunicate;
    // Opens a web or mail address safely (never a program or a file).
    std::function<void(const std::string& address)> OpenAddress;
    // The telephone dialler; its window is closed when the contacts window closes.
    Comun::TPhoneDialler* Dialler = nullptr;
    std::function<void()> CloseDialler;
    // The report chooser on the contacts query.
    std::function<void()> ShowReports;
    // Bulk e-mail: mode 0 the listed contacts, 1 the addresses of a file.
    std::function<void(int mode)> ShowBulkEmail;
    std::function<void(const std::string& name, const std::string& mobile)> ShowSmsByWeb;
    std::function<void(const std::string& name, const std::string& mobile)> ShowSmsByPhone;
    // The read-only book of the spreadsheet page; without it the page stays
    // empty. The window loads the contact's sheet into it from TblBlobs.
    std::function<std::unique_ptr<TSpreadsheetBook>()> MakeSpreadsheetBook;
    // Without a book: the spreadsheet attached to a contact, shown in the
    // page; 0 empties it.
    std::function<void(QWidget* page, std::int32_t recordId)> ShowSpreadsheet;
    // Whether a spreadsheet is attached to the contact; none: TblBlobs is asked.
    std::function<bool(std::int32_t recordId)> HasSpreadsheet;
    // The services of the embedded-document panel (temporary copies, the
    // desktop's opener, the file dialog).
    TOleServices OleServices;
    // The general filter dialog; none: the program's.
    TFormPedirFiltro* FilterDialog = nullptr;
    // The clipboard; none: the application's.
    std::function<void(const std::string& text)> SetClipboardText;
    // The confidential guard of the protected memo cells; none: the program's.
    std::function<bool()> ConfirmConfidentialAccess;
};

class TFormDirecciones : public tFormMdi {
    Q_OBJECT
public:
    static constexpr int kModule = 2;
    static constexpr int kHelpContext = 3210;

    TFormDirecciones(QWidget* owner, TFormModuloDatos& data, TContactsWindowHooks hooks);
    ~TFormDirecciones() override;

    void ApplyAppearance() override;

    // Orders.
    void SetOrder(int code);
    void ShowOrderMark(int code);
    // Filters (where-clause rebuilt into the query) and the group filter.
    void ApplyFilters();
    void ApplyGroupFilter();
    void SelectGroup(int idGrupo);
    std::string BuildWhereClause() const { return filters_.BuildWhereClause(); }
    // The information panel.
    void SelectInfoPage(int index);
    void RefreshRecordView();
    void RecordsChanged();
    void RerunQuery();
    // The communicate menus for the current contact, when stale.
    void BuildCommunicateMenus();
    const Direcciones::TCommunicateMenus& CommunicateMenus() const { return menus_; }
    void CopyAddress(int kind);
    // The group tree shown on the left, rebuilt from the group table.
    void ReloadGroupTree();

    TDataSet& Query() const { return query_; }
    int RememberedInfoHeight() const { return panel_.RememberedHeight; }
    bool RerunPending() const { return rerunPending_; }
    // The IdRegistro of the current contact; 0 without one.
    std::int32_t CurrentId() const;
    // Rests 250 ms after a scroll before the spreadsheet page loads.
    ui::Timer& AfterScroll() const { return *AfterScrollTimer_; }

    // --- Parts (named as the base looks for them) -----------------------------------
    QToolBar* tbTitulo;
    QLabel* cxLblTitulo;
    QToolBar* tbFiltros;
    QLabel* PanelNumReg;
    QToolButton* BtnListaGrupos;
    QComboBox* DBLuGrupo;
    QComboBox* cbFiltroTipo;
    QToolBar* tbPrincipal;
    QWidget* DbNav;
    QSplitter* SplitterPrincipal;  // the group list beside the list and pages
    QWidget* PanelListaGrupos;
    QTreeWidget* lbGrupos;
    QSplitter* Splitter;
    QWidget* PanelGrid;
    TDBGrid* DbGrid;
    QWidget* PanelInfo;
    QTabWidget* pcInfo;
    QTabWidget* pcGeneral2;
    QTabWidget* pcPersonal2;
    QTabWidget* pcSeguridad;
    QTableWidget* cxVerticalGrid;
    QLineEdit* edHora;
    QLineEdit* edHoraPers;
    QLabel* Foto;
    QLabel* Imagen;
    TRichEditor* mDocRtf;
    QScrollArea* sbCategorias;
    std::vector<QCheckBox*> CategoryBoxes;  // box i holds category i + 1
    QWidget* HojaCalcPage;
    TDBGrid* DbGridHistorial;
    TFormIconoOle* FormIconoOle;
    QMenu* MenuOrden;
    QMenu* MenuInfo;
    QMenu* MenuComunicar;
    QMenu* MenuCopy;
    QMenu* MenuGrupos;
    QMenu* MenuNuevo;
    QMenu* MenuBorrar;
    QMenu* MenuGrid;
    QMenu* MenucxVerticalGrid;  // the record view's menu
    std::array<QAction*, 4> SubmenuItems{};  // OpcComLlamar .. OpcComPasswords

    QAction* Action(const char* name) const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildToolBars();
    void BuildGroupList();
    void BuildGrid();
    void BuildInfoPages();
    void BuildMenus();
    void HookQuery();
    QAction* MakeAction(const char* name, const QString& caption, const std::function<void()>& run,
                        const QString& shortcut = {});
    bool WithRecords();
    void RunEditor(int mode);
    void GroupComboClicked();
    void RemoveGroupFilter();
    void TypeComboClicked();
    void RemoveTypeFilter();
    void AskConditionFilter();
    void RemoveConditionFilter();
    void AskCategoryFilter();
    void RemoveCategoryFilter();
    void SetEmergencyFilter();
    void RemoveEmergencyFilter();
    void GroupTreeClicked(QTreeWidgetItem* item);
    void ShowPhoto();
    void ShowLocalTimes();
    void MarkPages();
    void FillPageFields();
    void FillRecordView();
    // The record view's menu at a point of its rows, and what it runs.
    void RecordViewPopup(const QPoint& at);
    // Folds or opens every category of the record view.
    void FoldRecordView(bool fold);
    // A click on a heading folds or opens it; folded headings stay folded
    // from record to record.
    void ToggleRecordViewHeading(int row);
    void ApplyRecordViewFolds();
    // Previews the record view's report; the preview prints it or writes its PDF.
    void PrintRecordView();
    // The text the record view shows for a field.
    std::string RecordViewText(const std::string& field) const;
    void AfterScrollTimer();
    void OpenValue(const std::string& value, bool dial);
    void OnCommunicationButton(const std::string& field, bool dial);
    void FillCommunicateMenu(QMenu* menu, const Direcciones::TSubmenu& submenu);
    void ApplyPanelHeight();
    // The main menu's and the grid menu's copies of the window's menus.
    QMenu* EntryMenu(const char* name) const;
    void CopyWindowMenus();
    void MirrorCommunicateMenus();
    Direcciones::TContactsWindowState CurrentState() const;

    void ShowRecordObject();
    bool ContactHasSpreadsheet();

    std::unique_ptr<ui::Timer> AfterScrollTimer_;
    std::unique_ptr<TSpreadsheetBook> book_;
    ui::ImageList groupImages_{16, 16};
    TFormModuloDatos& data_;
    TContactsWindowHooks hooks_;
    TDataSet& query_;
    TDataSet* groups_ = nullptr;
    Direcciones::TContactFilters filters_;
    int lastTypeIndex_ = -1;
    int groupId_ = -1;
    int rememberedGroupColumn_ = 0;  // 1 visible, 2 hidden while a single-group filter hides it; 0 none
    bool rerunPending_ = false;
    bool shown_ = false;
    bool treeClick_ = false;
    Direcciones::TInfoPanel panel_;
    std::int32_t pendingSheetId_ = 0;
    std::int32_t shownSheetId_ = -1;
    Direcciones::TCommunicateMenus menus_;
    // The communicate and copy entries: of the main menu, of the grid menu.
    std::array<QAction*, 2> communicateCopies_{};
    std::array<QAction*, 2> copyCopies_{};
    std::unique_ptr<Direcciones::TGroupTree> tree_;
    std::unique_ptr<TFormPedirFiltroCat> categoryDialog_;
    std::vector<std::pair<QWidget*, std::string>> pageFields_;
    std::vector<std::unique_ptr<tGridMemo>> memoGrids_;
    std::map<std::string, tGridMemo*> memoGridByField_;
    std::string copiedText_;  // the record view's value under the mouse
    std::set<QString> foldedHeadings_;  // of the record view
};


}  // namespace vesora
