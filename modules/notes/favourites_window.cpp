// The favourites window. The grid is read from the favourites table in the
// table's current order; the table's filter always hides network favourites
// and, when a kind is chosen, keeps that kind only. The window's block of
// the option record keeps the grid layout, the information panel's height
// and the placement.
#include "modules/notes/favourites_window.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "foundation/forms/grid_layout_qt.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "foundation/standard_questions.h"
#include "foundation/util_vdb.h"
#include "modules/notes/favourite_editor.h"
#include "modules/notes/favourite_form_parts.h"
#include "modules/notes/favourite_menu.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/formatting.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"
#include "shell/window_routines.h"

namespace vesora::notes {
namespace {

using namespace favourite_parts;
using ui::Q;

constexpr int kWindowHelp = 2510;
constexpr int kInfoMinimum = 100;
constexpr const char* kNotNetwork = "not fRed";
// The values are the grid's column numbers and kColumns their count, 5. The header labels in the
// constructor follow the same order, so a new column needs a change in both, and in Refresh.
enum TColumn { kColDescription, kColKind, kColModuleGroup, kColAccess, kColAccesses, kColumns };

// The progress of the groups' renumbering on the window's bar.
class TBarProgress final : public UtilVdb::TProgress {
public:
    // Keeps a reference only, so the bar must outlive the object; OnCloseQuery creates it on the
    // stack for the length of one renumbering.
    explicit TBarProgress(QProgressBar& bar) : bar_(bar) {}
    void SetRange(int minimum, int maximum) override { bar_.setRange(minimum, maximum); }
    void SetPosition(int position) override { bar_.setValue(position); }
    int Position() const override { return bar_.value(); }
    int Maximum() const override { return bar_.maximum(); }

private:
    QProgressBar& bar_;
};

}  // namespace

// Builds the widgets and connects them, but reads no favourites: the rows arrive with FormShow.
// The editor and the table are held by reference and must outlive the window.
TFormFavoritos::TFormFavoritos(TDataSet& favourites, TFormEditarFavoritos& editor,
                               TFavouritesWindowServices services, QWidget* owner)
    : tFormBase(owner), favourites_(favourites), editor_(editor), services_(std::move(services)) {
    setObjectName(QStringLiteral("FormFavoritos"));
    fIgnorarIdioma = true;
    HelpContext = kWindowHelp;
    setWindowTitle(QStringLiteral("Favoris"));
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QMenuBar(this);
    Pruebamenfavoritos1 = bar->addAction(QStringLiteral("&Essai du menu Favoris"));
    Pruebamenfavoritos1->setObjectName(QStringLiteral("Pruebamenfavoritos1"));
    layout->setMenuBar(bar);
    pmPrueba = new QMenu(this);
    pmPrueba->setObjectName(QStringLiteral("pmPrueba"));

    auto* tools = new QToolBar(this);
    AccEditar = Action(this, "AccEditar", QStringLiteral("&Éditer le favori"), QKeySequence(Qt::Key_Return));
    AccCrear = Action(this, "AccCrear", QStringLiteral("&Ajouter un favori"), QKeySequence(Qt::Key_Insert));
    AccCrearFavFiltro = Action(this, "AccCrearFavFiltro", QStringLiteral("Ajouter un favori du &type affiché"));
    AccEliminar = Action(this, "AccEliminar", QStringLiteral("&Supprimer le favori"), QKeySequence(Qt::Key_Delete));
    AccSuprimirFiltroTipo = Action(this, "AccSuprimirFiltroTipo", QStringLiteral("Supprimer le &filtre"));
    AccGrupos = Action(this, "AccGrupos", QStringLiteral("&Groupes de favoris"));
    AccCerrar = Action(this, "AccCerrar", QStringLiteral("&Fermer la fenêtre"), QKeySequence(Qt::Key_Escape));
    pmNuevo = new QMenu(this);
    pmNuevo->setObjectName(QStringLiteral("pmNuevo"));
    // The "new" items are the favourites menu's own.
    const auto menuTemplate = Favoritos::BuildFavouritesMenu({}, Favoritos::kWholeMenu, true);
    // Takes the second top-level item of the menu to be the sub-menu of "new" commands. Changing
    // the order of the first items in BuildFavouritesMenu changes what is offered here.
    for (const Favoritos::TFavouriteMenuItem& item : menuTemplate[1].Items) {
        if (item.Role == Favoritos::TFavouriteMenuItem::TRole::Separator) {
            pmNuevo->addSeparator();
            continue;
        }
        QAction* action = pmNuevo->addAction(Q(item.Caption));
        action->setObjectName(Q(item.Name));
        // Copied because the template is a local of the constructor, gone long before the action
        // is triggered.
        const int kind = item.Kind;
        connect(action, &QAction::triggered, this, [this, kind] { AddFavourite(kind); });
    }
    tools->addAction(AccEditar);
    BtnCrear = new QToolButton(this);
    BtnCrear->setObjectName(QStringLiteral("BtnCrear"));
    // The button's main part triggers AccCrear, which pops up the same menu as the arrow beside
    // it, so both ways end in a choice of kind.
    BtnCrear->setDefaultAction(AccCrear);
    BtnCrear->setMenu(pmNuevo);
    BtnCrear->setPopupMode(QToolButton::MenuButtonPopup);
    tools->addWidget(BtnCrear);
    tools->addAction(AccCrearFavFiltro);
    tools->addAction(AccEliminar);
    tools->addSeparator();
    tools->addAction(AccGrupos);
    layout->addWidget(tools);

    auto* filters = new QToolBar(this);
    filters->setObjectName(QStringLiteral("tbFiltro"));
    PanelNumReg = new QLabel(this);
    PanelNumReg->setObjectName(QStringLiteral("PanelNumReg"));
    cbFiltroFavoritos = new QComboBox(this);
    cbFiltroFavoritos->setObjectName(QStringLiteral("cbFiltroFavoritos"));
    // The position in the list serves directly as the kind number in FilterByKind, so the names
    // must come in the order of the kinds, 0 to 8.
    for (const std::string& kind : Comun::FavouriteKinds()) cbFiltroFavoritos->addItem(Q(kind));
    cbFiltroFavoritos->setCurrentIndex(-1);
    filters->addWidget(PanelNumReg);
    filters->addWidget(cbFiltroFavoritos);
    filters->addAction(AccSuprimirFiltroTipo);
    filters->addAction(AccCerrar);
    layout->addWidget(filters);

    Splitter = new QSplitter(Qt::Vertical, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    Splitter->setChildrenCollapsible(false);
    DbGrid = new QTableWidget(0, kColumns, Splitter);
    DbGrid->setObjectName(QStringLiteral("DbGrid"));
    DbGrid->setHorizontalHeaderLabels({QStringLiteral("Description"), QStringLiteral("Type"),
                                       QStringLiteral("Module ou groupe"), QStringLiteral("Dernier accès"),
                                       QStringLiteral("Accès")});
    DbGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    DbGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    DbGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DbGrid->horizontalHeader()->setSectionResizeMode(kColDescription, QHeaderView::Stretch);
    PanelInfo = new QTabWidget(Splitter);
    PanelInfo->setObjectName(QStringLiteral("PanelInfo"));
    PanelInfo->setMinimumHeight(kInfoMinimum);
    auto* notesPage = new QWidget(PanelInfo);
    notesPage->setObjectName(QStringLiteral("tsNotas"));
    auto* notesLayout = new QHBoxLayout(notesPage);
    mValor = new QPlainTextEdit(notesPage);
    mValor->setObjectName(QStringLiteral("mValor"));
    mNotas = new QPlainTextEdit(notesPage);
    mNotas->setObjectName(QStringLiteral("mNotas"));
    for (QPlainTextEdit* memo : {mValor, mNotas}) memo->setReadOnly(true);
    notesLayout->addWidget(mValor, 1);
    notesLayout->addWidget(mNotas, 1);
    PanelInfo->addTab(notesPage, QStringLiteral("Notes"));
    // Fixes the order in the splitter: the grid is index 0 and the panel index 1. The stretch
    // factor, the setSizes calls and KeepInfoPanel all count on it.
    Splitter->addWidget(DbGrid);
    Splitter->addWidget(PanelInfo);
    Splitter->setStretchFactor(0, 1);
    layout->addWidget(Splitter, 1);
    auto* progressRow = new QHBoxLayout;
    PanelProgreso = new QLabel(QStringLiteral("Réindexation des favoris"), this);
    PanelProgreso->setObjectName(QStringLiteral("PanelProgreso"));
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    progressRow->addWidget(PanelProgreso);
    progressRow->addWidget(ProgressBar, 1);
    layout->addLayout(progressRow);
    PanelProgreso->setVisible(false);
    ProgressBar->setVisible(false);
    resize(760, 520);
    Splitter->setSizes({400, kInfoMinimum});

    auto& options = Comun::Options();
    // 255 is the mark OnClose writes once it has filled the block; with any other value the stored
    // layout is not applied and the default columns stay.
    if (options.chbParamVentanas && options.FavouritesSaved == 255)
        UtilSistema::RestoreGridLayout(UtilSistema::LayoutOf(options.FavouritesGrid), DbGrid);

    connect(AccEditar, &QAction::triggered, this, [this] { Run(1); });
    connect(AccEliminar, &QAction::triggered, this, [this] { Run(3); });
    connect(AccCrear, &QAction::triggered, this,
            [this] { pmNuevo->popup(BtnCrear->mapToGlobal(QPoint(0, BtnCrear->height()))); });
    connect(AccCrearFavFiltro, &QAction::triggered, this, [this] {
        // kindShown_ is 0 both for no filter and for kind 0. Neither can be added from here, so
        // one comparison covers both cases.
        if (kindShown_ >= Favoritos::kKindFolders) AddFavourite(kindShown_);
    });
    connect(AccSuprimirFiltroTipo, &QAction::triggered, this, [this] { SuppressKindFilter(); });
    connect(AccGrupos, &QAction::triggered, this, [this] {
        if (services_.EditGroups) services_.EditGroups();
        Refresh();
    });
    connect(AccCerrar, &QAction::triggered, this, [this] { CloseForm(); });
    connect(DbGrid, &QTableWidget::cellDoubleClicked, this, [this] { Run(1); });
    // Moving through the grid also moves the table, because ShowInfo locates the row whose memos
    // it shows.
    connect(DbGrid, &QTableWidget::currentCellChanged, this, [this] { ShowInfo(); });
    // The activated signal comes from the user's choice only, so the setCurrentIndex calls in
    // FilterByKind and SuppressKindFilter do not come back here.
    connect(cbFiltroFavoritos, &QComboBox::activated, this, [this](int kind) { FilterByKind(kind); });
    connect(Pruebamenfavoritos1, &QAction::triggered, this, [this] {
        // Cleared first, so that repeated tests do not pile up items and the menu is empty when no
        // service fills it.
        pmPrueba->clear();
        if (services_.FillTestMenu) services_.FillTestMenu(pmPrueba);
        pmPrueba->popup(cbFiltroFavoritos->mapToGlobal(QPoint(0, 0)));
    });
    connect(Splitter, &QSplitter::splitterMoved, this, [this] { KeepInfoPanel(); });
    AccGrupos->setEnabled(static_cast<bool>(services_.EditGroups));

    // Does the pending renumbering of groups before the window closes. It leaves the bool
    // parameter alone, so it never refuses the close. With no change of groups, or no service, it
    // returns without showing the bar.
    OnCloseQuery = [this](bool&) {
        if (!groupsChanged_ || !services_.RenumberGroups) return;
        PanelProgreso->setVisible(true);
        ProgressBar->setVisible(true);
        // Keeps the user from editing favourites or closing again while the groups are being
        // renumbered.
        setEnabled(false);
        TBarProgress progress(*ProgressBar);
        services_.RenumberGroups(&progress);
        // Cleared only after the renumbering has returned, so that the next close does not repeat
        // it.
        groupsChanged_ = false;
        setEnabled(true);
        PanelProgreso->setVisible(false);
        ProgressBar->setVisible(false);
    };
    OnClose = [this](TCloseAction& action) {
        // Must come before SaveGridLayout: it shows the kind column again, which a kind filter
        // hides, so the saved layout does not carry that temporary state. It also turns the filter
        // on, so SetFiltered(false) has to follow for the table to be left unfiltered to its other
        // users.
        SuppressKindFilter();
        favourites_.SetFiltered(false);
        auto& stored = Comun::Options();
        stored.FavouritesSaved = 255;
        // currentIndex is -1 when there is no page, which would become 255 in the unsigned byte;
        // the lower bound stores 0 instead.
        stored.FavouritesPage = static_cast<std::uint8_t>(std::max(0, PanelInfo->currentIndex()));
        stored.FavouritesInfoHeight = static_cast<std::uint16_t>(std::max(kInfoMinimum, PanelInfo->height()));
        UtilSistema::SaveGridLayout(DbGrid, UtilSistema::LayoutOf(stored.FavouritesGrid));
        Comun::SaveFormPlacement(*this, stored.FavouritesPlacement);
        // The window is hidden rather than destroyed, so its widgets keep their state and FormShow
        // has to reset the filter at the next opening.
        action = caHide;
    };
}

TFormFavoritos::~TFormFavoritos() = default;

// FormShow comes first so that the rows, the layout and the placement are ready when the modal
// loop starts.
void TFormFavoritos::ShowFavourites() {
    FormShow();
    ui::CurrentDialogs().ExecModal(*this);
}

void TFormFavoritos::FormShow() {
    auto& options = Comun::Options();
    const bool saved = options.chbParamVentanas && options.FavouritesSaved == 255;
    if (saved) {
        // A stored page beyond the existing tabs becomes the last one: with a single tab, a stored
        // 3 gives 0.
        PanelInfo->setCurrentIndex(std::min<int>(options.FavouritesPage, PanelInfo->count() - 1));
        const int height = std::max<int>(kInfoMinimum, options.FavouritesInfoHeight);
        // The grid gets what the panel leaves, but at least 100. With a splitter 400 high and a
        // stored height of 150, the sizes are 250 and 150.
        Splitter->setSizes({std::max(kInfoMinimum, Splitter->height() - height), height});
    }
    // Goes by the saved mark alone; unlike the page and the height above, it does not test
    // chbParamVentanas here.
    if (options.FavouritesSaved == 255) Comun::RestoreFormPlacement(*this, options.FavouritesPlacement, true);
    // The order shown is the menu's: its column's title is bold.
    std::string order;
    // A table that is not an indexed set leaves the name empty, and the description column is then
    // marked, as it is for IndTipo.
    if (auto* indexed = dynamic_cast<UtilVdb::TIndexedDataSet*>(&favourites_)) order = indexed->IndexName();
    const int orderColumn = order == "IndFecha" ? kColAccess : order == "IndAccesos" ? kColAccesses : kColDescription;
    for (int column = 0; column < kColumns; ++column) {
        QTableWidgetItem* header = DbGrid->horizontalHeaderItem(column);
        QFont font = header->font();
        font.setBold(column == orderColumn);
        header->setFont(font);
    }
    // Has to precede SuppressKindFilter, whose Refresh does nothing on a closed table.
    if (!favourites_.Active()) favourites_.Open();
    SuppressKindFilter();
}

// Shows one kind only; a number outside 0 to 8 changes nothing. For kind 3 the filter reads "Tipo
// = 3 and not fRed".
void TFormFavoritos::FilterByKind(int kind) {
    if (kind < 0 || kind > Favoritos::kKindUser) return;
    cbFiltroFavoritos->setCurrentIndex(kind);
    kindShown_ = kind;
    favourites_.SetFilter("Tipo = " + std::to_string(kind) + " and " + kNotNetwork);
    favourites_.SetFiltered(true);
    cbFiltroFavoritos->setBackgroundRole(QPalette::Highlight);
    // Every row has the same kind under the filter, so the column would say nothing.
    DbGrid->setColumnHidden(kColKind, true);
    AccSuprimirFiltroTipo->setEnabled(true);
    // Records and groups, kinds 0 and 1, can be filtered but not added from this window.
    const bool addsKind = kind >= Favoritos::kKindFolders;
    AccCrearFavFiltro->setEnabled(addsKind);
    // The Insert key belongs to one action at a time, since Qt treats a shortcut shared by two
    // enabled actions as ambiguous and triggers neither. With kind 6 shown, Insert adds a web
    // address at once; with kind 1 it still opens the menu of kinds.
    AccCrearFavFiltro->setShortcut(addsKind ? QKeySequence(Qt::Key_Insert) : QKeySequence());
    AccCrear->setShortcut(addsKind ? QKeySequence() : QKeySequence(Qt::Key_Insert));
    Refresh();
}

// Returns to all kinds but keeps the filter on, because network favourites stay hidden in this
// window. Undoes each step of FilterByKind, the move of the Insert key included; FormShow and
// OnClose use it as their common starting state.
void TFormFavoritos::SuppressKindFilter() {
    kindShown_ = 0;
    favourites_.SetFilter(kNotNetwork);
    favourites_.SetFiltered(true);
    cbFiltroFavoritos->setCurrentIndex(-1);
    cbFiltroFavoritos->setBackgroundRole(QPalette::Base);
    DbGrid->setColumnHidden(kColKind, false);
    AccSuprimirFiltroTipo->setEnabled(false);
    AccCrearFavFiltro->setEnabled(false);
    AccCrearFavFiltro->setShortcut(QKeySequence());
    AccCrear->setShortcut(QKeySequence(Qt::Key_Insert));
    Refresh();
}

void TFormFavoritos::Refresh() {
    if (!favourites_.Active()) return;
    // Taken before the loop, which moves the table off its row. The value -1 stands for an empty
    // table and leaves the choice to the first row.
    const std::int32_t current = favourites_.IsEmpty() ? -1 : Number(favourites_, "IdRegistro");
    DbGrid->setRowCount(0);
    int selected = -1;
    for (favourites_.First(); !favourites_.Eof(); favourites_.Next()) {
        const int row = DbGrid->rowCount();
        DbGrid->insertRow(row);
        const std::int32_t id = Number(favourites_, "IdRegistro");
        auto* description = new QTableWidgetItem(Q(Text(favourites_, "sDescripcion")));
        // The id travels with the description cell; LocateSelected reads it back to find the
        // table's row, so the grid's row number never has to match a record number.
        description->setData(Qt::UserRole, id);
        DbGrid->setItem(row, kColDescription, description);
        DbGrid->setItem(row, kColKind, new QTableWidgetItem(Q(Text(favourites_, "sTipo"))));
        DbGrid->setItem(row, kColModuleGroup, new QTableWidgetItem(Q(Text(favourites_, "sFuncionGrupo"))));
        const TField* access = favourites_.FindField("FechaAcceso");
        DbGrid->setItem(row, kColAccess,
                        new QTableWidgetItem(access != nullptr && !access->IsNull()
                                                 ? Q(DateTimeToStr(access->AsDateTime()))
                                                 : QString()));
        DbGrid->setItem(row, kColAccesses, new QTableWidgetItem(QString::number(Number(favourites_, "NumAccesos"))));
        if (id == current) selected = row;
    }
    // When the former row is gone, deleted or hidden by the filter, the first row is selected
    // instead.
    if (DbGrid->rowCount() > 0) DbGrid->selectRow(selected >= 0 ? selected : 0);
    const bool rows = DbGrid->rowCount() > 0;
    AccEditar->setEnabled(rows);
    AccEliminar->setEnabled(rows);
    PanelNumReg->setText(QStringLiteral("%1 enregistrement(s)").arg(DbGrid->rowCount()));
    // Needed even though selecting a row can call it: on an empty grid it clears the memos, and
    // otherwise it brings the table back from its end to the selected row.
    ShowInfo();
}

// Puts the table on the record of the grid's current row. Returns false with no current row, with
// a row that has no description cell yet, or when the id is no longer found; callers must then not
// read the fields.
bool TFormFavoritos::LocateSelected() {
    const int row = DbGrid->currentRow();
    if (row < 0 || DbGrid->item(row, kColDescription) == nullptr) return false;
    return favourites_.Locate("IdRegistro", Variant(DbGrid->item(row, kColDescription)->data(Qt::UserRole).toInt()),
                              {});
}

void TFormFavoritos::ShowInfo() {
    const bool found = LocateSelected();
    mValor->setPlainText(found ? Q(Text(favourites_, "mValor")) : QString());
    mNotas->setPlainText(found ? Q(Text(favourites_, "mNotas")) : QString());
}

// Mode 1 edits and mode 3 deletes. The editor receives only the mode and the kind, so the table
// has to stand on the selected record before the call. Refresh afterwards rereads the rows,
// whatever the editor did.
void TFormFavoritos::Run(int mode) {
    if (!UtilSistema::HasRecords(&favourites_) || !LocateSelected()) return;
    editor_.OpenInMode(mode, Number(favourites_, "Tipo"));
    Refresh();
}

// Mode 2 adds. No row needs to be selected, so this works on an empty table too. Under a kind
// filter, a new favourite of another kind does not appear until the filter is removed.
void TFormFavoritos::AddFavourite(int kind) {
    if (kind < Favoritos::kKindFolders || kind > Favoritos::kKindUser) return;
    editor_.OpenInMode(2, kind);
    Refresh();
}

// Gives the panel back its minimum at the grid's expense, keeping the sum. Sizes of 450 and 70
// become 420 and 100; the grid's share stops at 0 when the two together are under 100.
void TFormFavoritos::KeepInfoPanel() {
    const QList<int> sizes = Splitter->sizes();
    if (sizes.size() == 2 && sizes[1] < kInfoMinimum)
        Splitter->setSizes({std::max(0, sizes[0] + sizes[1] - kInfoMinimum), kInfoMinimum});
}

}  // namespace vesora::notes
