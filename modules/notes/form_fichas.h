// The cards module window: the cards of QryFichas on the module-window base,
// narrowed by a group of the tree (with its subgroups when the tree option is
// on) and by a free condition, listed in one of three orders, with the
// current card in the information panel under the list and the card editor
// and report dialog for its commands.
//
// The group filter is the dataset's filter and the free condition the
// query's where part, so both apply together. The confidential cells of the
// information panel open only through the access guard. The window owns the
// query's AfterOpen, AfterPost, AfterDelete and AfterScroll handlers from
// its creation to its destruction; the data module's own still run first.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "modules/notes/cards_rules.h"
#include "modules/notes/history_rules.h"
#include "modules/notes/info_panel_pages.h"
#include "platform/db/dataset.h"
#include "platform/ui/image_list.h"
#include "shell/form_icono_ole.h"
#include "shell/form_mdi.h"
#include "shell/record_window_parts.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QStackedWidget;
class QTabBar;
class QToolBar;
class QTextEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace vesora {

namespace ui {
class Timer;
}
namespace grid {
class TRecordView;
}

class TDBGrid;
class TFormBuscarTexto;
class TFormEditarFichas;
class TFormModuloDatos;
class TFormSelecInformeFichas;
class TSpreadsheetBook;
class tGridMemo;

// What the window reaches through other parts of the program: the services
// of the embedded-document panel and the desktop's opener, which gets the
// link as a URI (see Fichas::LinkUri) and never starts a program.
struct TCardsWindowServices {
    TOleServices OleServices;
    std::function<bool(const std::string& uri)> OpenLink;
};

class TFormFichas : public tFormMdi, public TRecordWindowParts, public InfoPages::TPanelParts {
    Q_OBJECT
public:
    TFormFichas(QWidget* owner, TFormModuloDatos& data, TCardsWindowServices services = {});
    ~TFormFichas() override;

    // The group chosen in the combo (none: no group filter) as the dataset's filter.
    void ApplyGroupFilter();
    // Rebuilds the query in another order, keeping the current card; nothing
    // when that order is already current.
    void SetOrder(int order);
    // Sets the free condition (empty: none) and rebuilds the query.
    void SetFreeFilter(const std::string& where);
    // Shows an information page (menu index); "&Ninguna" collapses the panel.
    void ShowInfoPage(int page);
    // The current card into the information panel.
    void UpdateRecordInfo();
    // Asked before a protected cell is shown, copied or pasted.
    bool CheckConfidentialAccess();
    // Writes the window's settings into the option record.
    void SaveSettings();

    const std::string& FreeFilter() const { return freeFilter_; }
    const Historial::TInfoPanel& InfoPanel() const { return panel_; }
    Fichas::TConfidentialAccessGuard& AccessGuard() { return guard_; }
    TFormEditarFichas& Editor() { return *editor_; }
    tGridMemo* ConfidentialGrid() const { return memoGrid_.get(); }

    QComboBox* luFichasGrupos = nullptr;
    QTreeWidget* lbGrupos = nullptr;
    QWidget* PanelListaGrupos = nullptr;
    QLabel* edVinculo = nullptr;
    QLabel* LblValor = nullptr;
    QWidget* PanelConfidencial = nullptr;
    TDBGrid* DbGridHistorial = nullptr;
    QLabel* LblNumBytesOle = nullptr;
    TFormIconoOle* FormIconoOle = nullptr;
    QMenu* MenuOrden = nullptr;
    QMenu* MenuNuevo = nullptr;
    QMenu* MenuBorrar = nullptr;
    // The window's entry of the main menu (MainMenuEntry) holds its
    // commands; its order and information items are copies of MenuOrden and
    // MenuInfo, made when the window shows.
    QMenu* OpcOrden = nullptr;
    QMenu* OpcVentanaInfo = nullptr;

    QAction* AccSuprimirGrupo = nullptr;
    QAction* AccOrden = nullptr;
    QAction* AccEditarFichasGrupos = nullptr;
    QAction* BtnAccion = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // The base's look, then the group combo's filter colour, the
    // confidential panel in the information colour and the notes caption.
    void ApplyAppearance() override;

private:
    void BuildActions();
    void BuildMenus(QToolBar& tools);
    void EnableDeleteShown();
    void TickMenuCopies();
    void BuildInfoPanel(QSplitter* splitter);
    void BuildRecordView();
    void BuildGroupList(QSplitter* splitter);
    void ReloadGroupTree();
    void GroupNodeChosen(QTreeWidgetItem* item);
    void SelectGroupNode(int group);
    void ShowOrder();
    void PaintGroupCombo();
    void ShowCount();
    void RunEditor(int mode, bool copying = false);
    void Find(bool repeat);
    void Locate();
    void GroupsChanged();
    Historial::TDelayedSheetLoad::TState SheetState() const;
    bool HasRecords();
    bool ProgramMinimised() const;

    TFormModuloDatos& data_;
    TDataSet& query_;
    TCardsWindowServices services_;
    std::unique_ptr<TFormEditarFichas> editor_;
    std::unique_ptr<TFormBuscarTexto> finder_;
    std::unique_ptr<tGridMemo> memoGrid_;
    std::unique_ptr<TSpreadsheetBook> book_;
    std::unique_ptr<ui::Timer> sheetTimer_;
    ui::ImageList groupImages_;
    Fichas::TConfidentialAccessGuard guard_;
    Historial::TInfoPanel panel_{.Pages = Fichas::kCardInfoPages};
    std::string freeFilter_;
    // The group filter takes the chosen group's subgroups along.
    bool groupFilterTree_ = true;
    Historial::TDelayedSheetLoad sheet_;
    bool rebuildAfterEdit_ = false;
    bool treeClick_ = false;
    bool guardStarted_ = false;
    std::array<TDataSetNotifyEvent, 4> savedHandlers_;
};

}  // namespace vesora
