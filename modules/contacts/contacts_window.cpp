// The contacts window: widgets, their wiring to the rules beside it, and the
// hooks of the contacts query.
#include "modules/contacts/contacts_window.h"

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

#include "controls/db_grid.h"
#include "controls/grid_printing.h"
#include "controls/spreadsheet_book.h"
#include "controls/util_dev_express.h"
#include "data/data_module.h"
#include "engine/components/vdb_dataset.h"
#include "data/forms/form_control_adapters.h"
#include "foundation/error_log.h"
#include "foundation/forms/grid_layout_qt.h"
#include "foundation/message_boxes.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "foundation/standard_questions.h"
#include "foundation/windows/find_text.h"
#include "controls/locate_record.h"
#include "foundation/windows/memo_grid.h"
#include "foundation/windows/rich_text_toolbar.h"
#include "foundation/windows/shell_services.h"
#include "modules/calendar/common/stored_document.h"
#include "modules/contacts/confidential_access.h"
#include "modules/contacts/contact_record.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/string_list.h"
#include "platform/os/text_case.h"
#include "platform/grid/dataset_model.h"
#include "platform/report/quick_report.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"
#include "shell/app_messages.h"
#include "shell/common_images.h"
#include "shell/comun_forms.h"
#include "shell/form_comun.h"
#include "shell/record_routines.h"
#include "shell/form_pedir_filtro.h"

namespace vesora {

namespace {

using namespace Direcciones;

// The least height in pixels that the information panel keeps while a page is chosen, and that the
// list keeps when the panel grows over it.
constexpr int kSplitterMinimum = 70;
constexpr int kGroupListWidth = 175;
// These three are places in kListColumns below. A column put in before them moves them, and also
// the numbers 37 and 39 that BuildGrid uses directly.
constexpr int kTypeColumn = 1;
constexpr int kNameColumn = 2;
constexpr int kGroupColumn = 0;
// By the byte order beside it this is blue 255, green 218 and red 255, a light pink. It colours
// the group combo while a single group is shown without its subgroups.
constexpr int kSingleGroupColour = 0xFFDAFF;  // 0x00BBGGRR
constexpr int kMarkImage = 0;

// Indexed by the stored contact type, and by the row of the type filter combo, which is filled in
// this order. RefreshRecordView treats a contact without a type as type 3, the last name.
const char* const kTypeNames[kTypeCount] = {"Entreprise", "Professionnel", "Particulier", "Indéterminé"};

// The list's columns in design order; a column's id is its place here.
struct TListColumn {
    const char* Field;
    const char* Title;  // empty: the field's display label
};
constexpr TListColumn kListColumns[] = {
    {"sGrupo", ""},        {"pTipoContacto", "Type"}, {"NOMBRE", ""},       {"OCUPACION", ""},
    {"Empresa", ""},       {"sSaludo", ""},           {"sNombrePropio", ""}, {"sApellido1", ""},
    {"sApellido2", ""},    {"sSufijo", ""},           {"sCodigo", ""},      {"sDireccion", ""},
    {"POBLACION", ""},     {"PROVINCIA", ""},         {"CODIGO", ""},       {"sPais", ""},
    {"TELEFONO", ""},      {"TELEFONO2", ""},         {"MOVIL", ""},        {"FAX", ""},
    {"sEmailPpal", ""},    {"sWebPpal", ""},          {"sIdEmpresa", ""},   {"CONTACTO", ""},
    {"Puesto", ""},        {"Cargo", ""},             {"Departamento", ""}, {"sJefe", ""},
    {"sApodo", ""},        {"Conyuge", ""},           {"DNI", ""},          {"SegSocial", ""},
    {"sTfnoPers", ""},     {"sMovilPers", ""},        {"sFaxPers", ""},     {"sEmailPpalPers", ""},
    {"sWebPpalPers", ""},  {"NumHistoriales", ""},    {"FechaModif", ""},   {"fBlobOle", ""},
};
// Widths of the first 16 columns in the order of kListColumns. BuildGrid sets columns 37 and 39 by
// hand, and the others keep the grid's default width.
constexpr int kListWidths[] = {150, 30, 220, 120, 130, 50, 100, 105, 105, 35, 70, 150, 120, 120, 85, 100};

// The window's own captions of the fields that carry no label of their own
// (their display label is their name); the others speak through their label.
std::string FieldCaption(const TDataSet& dataSet, const std::string& name) {
    static const std::pair<const char*, const char*> captions[] = {
        {"sGrupo", "Groupe"},         {"Empresa", "Entreprise"},  {"Cargo", "Fonction"}, {"Departamento", "Service"},
        {"FAX", "Fax"},               {"sSaludo", "Civilité"},    {"sSufijo", "Suffixe"}, {"sDireccion", "Adresse"},
        {"sPais", "Pays"},            {"sPaisPers", "Pays personnel"}, {"sSexo", "Sexe"},
    };
    const TField* field = dataSet.FindField(name);
    const std::string label = field != nullptr ? field->DisplayLabel() : name;
    // A label equal to the field's name means that no label was set, and only then is the table
    // above asked. "Cargo" without a label becomes "Fonction", while a field with a label of its
    // own keeps it. A field that the data set does not have goes the same way as one without a
    // label.
    if (!SameText(label, name)) return label;
    for (const auto& [fieldName, caption] : captions)
        if (SameText(fieldName, name)) return caption;
    return label;
}

// The type icons of the list and the type combo: the common list of contact kinds.
QIcon TypeIcon(int type) { return CommonImages().ilTipoContacto.Icon(type); }

QIcon MarkIcon() {
    QPixmap pixmap(10, 10);
    // A new pixmap holds undefined pixels, so it is cleared to transparent before the dot is drawn
    // on it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x2e, 0x8b, 0x57));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(1, 1, 8, 8);
    return QIcon(pixmap);
}

// Draws the type icon of a row, for the types 0..3 only: an imported or empty
// value shows no icon.
class TTypeIconDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        // The cell is first drawn by the style without its text, so the selection and focus
        // colours stay as in the other columns and the type number does not show behind the icon.
        plain.text.clear();
        plain.features &= ~QStyleOptionViewItem::HasDisplay;
        const QWidget* view = option.widget;
        QStyle* style = view != nullptr ? view->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, view);
        int type = 0;
        if (!HasTypeIcon(index.data(Qt::DisplayRole).toString().trimmed().toStdString(), &type)) return;
        const QSize size(16, 16);
        const QRect cell = option.rect;
        // A cell 30 pixels wide puts the 16 pixel icon 7 pixels in. In a cell only 10 wide the sum
        // would be -3, and the max keeps the icon at the cell's left edge instead of over its
        // neighbour.
        const int left = std::max(cell.left(), cell.left() + (cell.width() - size.width()) / 2);
        const int top = cell.top() + (cell.height() - size.height()) / 2;
        TypeIcon(type).paint(painter, QRect(QPoint(left, top), size));
    }
};

// A header whose section of the current order shows its title in bold.
class TOrderHeader : public QHeaderView {
public:
    explicit TOrderHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}
    // A logical section number, so the bold title goes along when the user drags the column
    // elsewhere. -1 makes no title bold.
    int BoldSection = -1;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        // The header paints its sections with the same painter, so the changed font is put back
        // after each one; otherwise the bold would spread to the next titles.
        painter->save();
        QFont font = painter->font();
        font.setBold(logicalIndex == BoldSection);
        painter->setFont(font);
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
    }
};

// A picture from a file the user named: only a regular file, within the
// image reader's allocation limit; a null image otherwise.
QImage ReadPicture(const std::string& path) {
    const QFileInfo info(QString::fromStdString(path));
    if (path.empty() || !info.isFile()) return {};
    QImageReader reader(info.filePath());
    // Applies the rotation stored in the file, so photos taken sideways show upright. A file that
    // cannot be decoded gives a null image, which the callers that show it test for.
    reader.setAutoTransform(true);
    return reader.read();
}

std::string StringOf(const QString& text) { return text.toStdString(); }

}  // namespace

// --- Construction -----------------------------------------------------------------------------------

TFormDirecciones::TFormDirecciones(QWidget* owner, TFormModuloDatos& data, TContactsWindowHooks hooks)
    : tFormMdi(owner, kModule), data_(data), hooks_(std::move(hooks)), query_(data.Dataset("QryDireccion")) {
    setObjectName("FormDirecciones");
    setMinimumSize(500, 350);
    setProperty("HelpContext", kHelpContext);
    groups_ = data_.DataSet("TblGrupos");
    AnswerMessage(WM::kApplyAppearance, [this] { ApplyAppearance(); });
    AnswerMessage(WM::kContactGroups, [this] {
        // A rebuild would disturb a record being edited or added. In that case the rerun is only
        // noted, and RunEditor carries it out when the editor has returned.
        if (query_.State() == dsBrowse)
            RerunQuery();
        else
            rerunPending_ = true;
        ReloadGroupTree();
        // The subtree of the chosen group may have changed with the groups, so choosing it again
        // builds the filter text from the new tree.
        if (Comun::Options().chbFiltroGruposJerarquico && groupId_ >= 0) SelectGroup(groupId_);
    });
    AnswerMessage(WM::kCategories, [this] {
        TQtCategoryChecks checks(*sbCategorias->widget());
        data_.ShowCategoryControls(checks);
        // The boxes were just set up again from the category table, so the ticks of the current
        // contact have to be loaded into them once more.
        if (query_.Active() && !query_.IsEmpty()) data_.LoadCategoryChecks(query_, checks);
    });
    AnswerMessage(WM::kUserFields, [this] {
        TQtUserFieldControls userFields(*this);
        data_.ApplyUserFieldNames(userFields, true);
    });
    AnswerMessage(WM::kRecordsReloaded, [this] { RefreshRecordView(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The menus come first because they create the actions, and the tool bars fetch those actions
    // by name and use them at once.
    BuildMenus();
    BuildToolBars();
    layout->addWidget(tbTitulo);
    layout->addWidget(tbPrincipal);
    layout->addWidget(tbFiltros);

    SplitterPrincipal = new QSplitter(Qt::Horizontal, this);
    SplitterPrincipal->setObjectName("SplitterPrincipal");
    BuildGroupList();
    Splitter = new QSplitter(Qt::Vertical, SplitterPrincipal);
    Splitter->setObjectName("Splitter");
    Splitter->setChildrenCollapsible(false);
    BuildGrid();
    BuildInfoPages();
    // The group list must be pane 0 and the rest pane 1: the stretch factor, the widths restored
    // in showEvent and the handle named below all count on these places.
    SplitterPrincipal->addWidget(PanelListaGrupos);
    SplitterPrincipal->addWidget(Splitter);
    SplitterPrincipal->setStretchFactor(1, 1);
    SplitterPrincipal->setSizes({kGroupListWidth, 800});
    // The bar between the group list and the list is the splitter the base
    // shows and hides with the group list.
    SplitterPrincipal->handle(1)->setObjectName("SplitterListaGrupos");
    layout->addWidget(SplitterPrincipal, 1);
    PanelListaGrupos->hide();

    AfterScrollTimer_ = ui::CurrentClock().CreateTimer();
    // The selection has to rest this many milliseconds before the spreadsheet of a contact is
    // loaded, so running through the list does not load one for each row passed.
    AfterScrollTimer_->SetInterval(250);
    AfterScrollTimer_->OnTimer = [this] { AfterScrollTimer(); };

    // The hooks are set before the query is opened, so the first opening already reports its
    // record count. The record view stays untouched until then, because RefreshRecordView returns
    // while shown_ is false.
    HookQuery();
    const TContactsWindowState saved = ReadSavedState(Comun::Options());
    // The query belongs to the data module and outlives this window, so a filter left on it is
    // removed before the list is built with the saved order and no conditions.
    query_.SetFiltered(false);
    query_.SetFilter("");
    data_.RebuildContactsQuery(query_, saved.Order, "", true);
    // The group table must be open before ReloadGroupTree below, which reads rows only from an
    // active table. Tables the data module does not have are passed over.
    for (const char* name : {"TblDireccCampos", "TblPaises", "TblCategorias", "TblGrupos"})
        if (TDataSet* table = data_.DataSet(name); table != nullptr && !table->Active()) table->Open();
    if (!query_.Active()) query_.Open();
    filters_ = {};
    DbGrid->SetDataSource(data_.DataSource("DsDireccion"));
    // The saved layout is applied after the columns have been defined and the data is attached,
    // and only when the options ask for window settings to be remembered.
    if (Comun::Options().chbParamVentanas)
        UtilSistema::RestoreGridLayout(UtilSistema::LayoutOf(Comun::Options().ContactsGrid), DbGrid);
    ReloadGroupTree();
    // The look is applied as the window first shows.
    TQtUserFieldControls userFields(*this);
    data_.ApplyUserFieldNames(userFields, true);
    DataModule = &data_;
    cxSSBook = book_.get();
    ilGrupos = &groupImages_;
    RebuildGroupTree = [this] { ReloadGroupTree(); };
    // A favourite group reached from the history or favourites menu: the
    // group table stands on it.
    OnGroupClick = [this] {
        if (groups_ != nullptr && groups_->Active() && !groups_->IsEmpty())
            SelectGroup(groups_->FieldByName("IdGrupo")->AsInteger());
    };
    // The printer of the record view and the spreadsheet page, on Letter
    // paper; the header and footer stand in the margins' outer half.
    AddPrinter(report::TQRPaperSize::Letter);
    SetupModuleWindow();
    // The list's columns are also moved by dragging their titles; the
    // order clicks follow a column wherever it went.
    DbGrid->horizontalHeader()->setSectionsMovable(true);
    // Shows the count and refreshes the lookup once more, whether the query was opened here or was
    // already open after the rebuild.
    RecordsChanged();
}

TFormDirecciones::~TFormDirecciones() {
    // The timer goes first, since its handler uses the pages, the query and the book that are
    // taken apart below.
    AfterScrollTimer_.reset();
    // The panel and the history grid let go of the query before it is
    // closed below.
    if (FormIconoOle != nullptr) FormIconoOle->DataSet = nullptr;
    // Qt deletes the children of a page together with the page. Taking the book's widget out first
    // keeps it from being deleted there while the book still refers to it.
    if (cxSSBook != nullptr && cxSSBook->Widget() != nullptr) cxSSBook->Widget()->setParent(nullptr);
    cxSSBook = nullptr;
    // These handlers hold a pointer to this window, while the query lives on in the data module.
    // They must be gone before the Close calls below and before anyone else opens the query.
    query_.AfterOpen = nullptr;
    query_.AfterPost = nullptr;
    query_.AfterDelete = nullptr;
    query_.AfterScroll = nullptr;
    // The memo grids work on the query by reference, so they are destroyed before it is closed.
    memoGrids_.clear();
    for (const char* name : {"QryDireccion", "TblGrupos", "TblCategorias", "TblPaises", "TblDireccCampos",
                             "TblDireccSaludos", "TblDireccSufijos"})
        if (TDataSet* table = data_.DataSet(name)) {
            // Each table is closed on its own, so a failure in one does not leave the rest open.
            // An exception leaving a destructor would also end the program.
            try {
                table->Close();
            } catch (...) {  // a table that cannot close is left to the data module
            }
        }
}

// Actions are found by object name anywhere below this window, and an unknown name gives null.
// Many callers use the result directly, so a renamed action must be renamed at each place that
// asks for it.
QAction* TFormDirecciones::Action(const char* name) const { return findChild<QAction*>(QString::fromLatin1(name)); }

// The shortcut answers only while the focus is inside this window, so other open module windows
// can use the same keys. Adding the action to the window itself makes the shortcut work even when
// no visible menu or bar contains it. An empty run makes an action that only carries a menu, as
// AccCopy does.
QAction* TFormDirecciones::MakeAction(const char* name, const QString& caption, const std::function<void()>& run,
                                      const QString& shortcut) {
    auto* action = new QAction(caption, this);
    action->setObjectName(name);
    if (!shortcut.isEmpty()) {
        action->setShortcut(QKeySequence(shortcut));
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    if (run) connect(action, &QAction::triggered, this, [run] { run(); });
    addAction(action);
    return action;
}

// The order inside this method matters: the actions are made first, then the smaller menus, then
// the grid and main menus, which collect earlier actions by name. An action used above its
// MakeAction call would be null.
void TFormDirecciones::BuildMenus() {
    MenuOrden = new QMenu(this);
    MenuOrden->setObjectName("MenuOrden");
    auto* orders = new QActionGroup(this);
    // The place of an item in the menu is its order code, and ShowOrderMark picks the item by that
    // place. The action group keeps a single item ticked at a time.
    for (int code = 0; code < kOrderCount; ++code) {
        QAction* item = MenuOrden->addAction(QString::fromStdString(OrderMenuCaption(code)));
        item->setObjectName(QString("OpcOrden%1").arg(code));
        item->setCheckable(true);
        orders->addAction(item);
        connect(item, &QAction::triggered, this, [this, code] { SetOrder(code); });
    }
    MenuInfo = new QMenu(this);
    MenuInfo->setObjectName("MenuInfo");
    auto* pages = new QActionGroup(this);
    // As with the orders, the place of an item is the page number; showEvent copies the tab texts
    // to the items by that number.
    for (int page = 0; page < kInfoPageCount; ++page) {
        QAction* item = MenuInfo->addAction(QString::fromStdString(InfoPageCaption(page)));
        item->setObjectName(QString("OpcInfo%1").arg(page));
        item->setCheckable(true);
        pages->addAction(item);
        connect(item, &QAction::triggered, this, [this, page] { SelectInfoPage(page); });
    }

    MakeAction("AccOrden", "&Orden", [this] { SetOrder(NextOrder(data_.CurrentContactOrder)); });
    MakeAction("AccVentanaInfo", "Ventana de In&formación", [this] { SelectInfoPage(-1); });
    // The numbers are the modes of RunEditor: 0 view, 1 edit, 2 add, 3 delete and 4 add as a copy
    // of the current contact.
    MakeAction("AccVer", "&Ver direcciones", [this] { RunEditor(0); }, "Ctrl+J");
    MakeAction("AccEditar", "&Editar dirección", [this] { RunEditor(1); }, "Return");
    MakeAction("AccCrear", "&Añadir dirección", [this] { RunEditor(2); }, "Ins");
    MakeAction("AccCopiar", "Copiar la dirección actual", [this] { RunEditor(4); }, "Alt+Ins");
    MakeAction("AccEliminar", "E&liminar dirección", [this] { RunEditor(3); }, "Del");
    MakeAction("AccInformes", "&Informes", [this] {
        if (WithRecords() && hooks_.ShowReports) hooks_.ShowReports();
    }, "Ctrl+P")->setEnabled(static_cast<bool>(hooks_.ShowReports));
    MakeAction("AccBuscar", "&Buscar registro", [this] {
        if (!WithRecords()) return;
        FocusGrid();
        // The pointer is shared by all windows of this class, but the dialog is a child of the
        // window that made it. When that window is destroyed the QPointer turns null by itself,
        // and the next search makes a new dialog.
        static QPointer<TFormBuscarTexto> dialog;
        if (!dialog) dialog = new TFormBuscarTexto(this);
        dialog->ShowSearch(&query_, false, nullptr, ModuleName(kModule));
        Action("AccRepBuscar")->setEnabled(!dialog->cbTextoBuscado->currentText().isEmpty());
        RefreshRecordView();
    }, "Ctrl+F");
    MakeAction("AccRepBuscar", "&Repetir última búsqueda", [this] {
        if (!WithRecords()) return;
        FocusGrid();
        // Before the first search there is no dialog to find and nothing happens. The true repeats
        // the last search instead of asking for a text.
        if (auto* dialog = findChild<TFormBuscarTexto*>()) dialog->ShowSearch(&query_, true, nullptr, ModuleName(kModule));
        RefreshRecordView();
    }, "Ctrl+R")->setEnabled(false);
    MakeAction("AccLocalizar", "&Localiser un enregistrement", [this] {
        if (!WithRecords()) return;
        FocusGrid();
        const TField* name = query_.FindField("NOMBRE");
        // The where clause and the group filter of the list are passed along, so the search works
        // under the same conditions as the list. A result of 0 or less leaves the current record
        // where it is.
        const int key = LocalizarRegistro::LocateRecord(
            data_.DbVesoraBds, ModuleName(kModule), "BdDirecc", "IdRegistro", "Nombre",
            name != nullptr ? name->DisplayLabel() : "Nombre", BuildWhereClause(), query_.Filtered(), query_.Filter(),
            true);
        if (key > 0) query_.Locate("IdRegistro", Variant(static_cast<std::int32_t>(key)), {});
    }, "Ctrl+L");

    // Filters.
    MakeAction("AccSuprimirGrupo", "Suprimir filtro de &grupo", [this] { RemoveGroupFilter(); })->setEnabled(false);
    // The enabled state of the "remove filter" actions also serves as the sign that the filter is
    // on. AskConditionFilter, AskCategoryFilter and SetEmergencyFilter read it to decide how the
    // filter button stands.
    MakeAction("AccSupFiltroTipo", "Suprimir filtro de tipo", [this] { RemoveTypeFilter(); })->setEnabled(false);
    QAction* filter = MakeAction("AccFiltrar", "&Filtrar por condiciones", [this] { AskConditionFilter(); }, "Ctrl+T");
    // Qt flips the tick of a checkable action before its handler runs. Each of these handlers
    // therefore sets the tick again at its end, according to the filter that is really in force.
    filter->setCheckable(true);
    MakeAction("AccSuprimirFiltro", "&Suprimir filtro por contenido", [this] { RemoveConditionFilter(); })
        ->setEnabled(false);
    MakeAction("AccFiltrarCat", "Filtrar por &Categorías", [this] { AskCategoryFilter(); })->setCheckable(true);
    MakeAction("AccSuprimirCat", "Supri&mir filtro categorías", [this] { RemoveCategoryFilter(); })->setEnabled(false);
    MakeAction("AccFiltrarEmer", "Filtrar &Emergencia", [this] { SetEmergencyFilter(); })->setCheckable(true);
    MakeAction("AccSupFiltroEmer", "S&uprimir Filtro Emergencia", [this] { RemoveEmergencyFilter(); })
        ->setEnabled(false);

    // The group list's menu item; the base keeps its check with the panel.
    QAction* listItem = MakeAction("OpcListaGrupos", "Lista de grupos", [this] {
        SendAppMessage(this, WM::kToggleGroupList, 0, 0);
    });
    listItem->setCheckable(true);

    // Lookup lists, through the main window.
    const auto toMain = [this](int message) { return [this, message] { SendAppMessage(MainWindow, message, 0, 0); }; };
    MenuGrupos = new QMenu(this);
    MenuGrupos->setObjectName("MenuGrupos");
    MenuGrupos->addAction(MakeAction("AccEditarGrupos", "Editar g&rupos", toMain(WM::kContactGroups)));
    MenuGrupos->addAction(MakeAction("AccEditarCategorias", "Editar &categorías", toMain(WM::kCategories)));
    MenuGrupos->addAction(MakeAction("AccEditarDireccCampos", "Editar campos de &usuario", toMain(WM::kUserFields)));
    MenuGrupos->addAction(MakeAction("AccEditarPaises", "Editar &países", toMain(WM::kEditCountries)));
    MakeAction("AccGrupos", "Grupos", [this] { MenuGrupos->popup(QCursor::pos()); });

    // Communicate.
    MenuComunicar = new QMenu(this);
    MenuComunicar->setObjectName("MenuComunicar");
    QAction* contact = MakeAction("AccContactar", "Comunicar con el contacto", [this] {
        if (WithRecords() && hooks_.ShowCommunicate) hooks_.ShowCommunicate(0, 0, -1);
    });
    contact->setEnabled(static_cast<bool>(hooks_.ShowCommunicate));
    MenuComunicar->addAction(contact);
    MenuComunicar->addSeparator();
    const char* submenuNames[4] = {"OpcComLlamar", "OpcComEmail", "OpcComWeb", "OpcComPasswords"};
    // The index is the same as in menus_.Submenus: 0 calls, 1 email, 2 web and 3 protected pages.
    // BuildCommunicateMenus fills and enables each item by it.
    for (int kind = 0; kind < 4; ++kind) {
        // Items of the menu itself, so that its copies get copies of them.
        auto* item = new QAction(QString::fromStdString(SubmenuCaption(kind)), MenuComunicar);
        item->setObjectName(submenuNames[kind]);
        item->setMenu(new QMenu(MenuComunicar));
        MenuComunicar->addAction(item);
        SubmenuItems[kind] = item;
    }
    MenuComunicar->addSeparator();
    // The hook is copied into the command when the menu is built, and the name and mobile number
    // are read when it runs, so it acts on the contact that is current at that moment. Without a
    // hook or a record it does nothing.
    const auto sms = [this](const std::function<void(const std::string&, const std::string&)>& show) {
        return [this, show] {
            if (show && !query_.IsEmpty())
                show(TDataSetContact(query_).Text("NOMBRE"), TDataSetContact(query_).Text("MOVIL"));
        };
    };
    MenuComunicar->addAction(MakeAction("AccEnviarSmsWeb", "Enviar mensaje SMS por Internet", sms(hooks_.ShowSmsByWeb)));
    MenuComunicar->addAction(MakeAction("AccEnviarSms", "Enviar mensaje SMS desde el móvil", sms(hooks_.ShowSmsByPhone)));
    MenuComunicar->addSeparator();
    // Mode 0 writes to the listed contacts and so needs records. The next command passes 1, takes
    // its addresses from a file and works with an empty list too.
    MenuComunicar->addAction(MakeAction("AccEnviarEmailReg", "Enviar email a los contactos disponibles", [this] {
        if (WithRecords() && hooks_.ShowBulkEmail) hooks_.ShowBulkEmail(0);
    }));
    MenuComunicar->addAction(MakeAction("AccEnviarEmailFichTxt", "Enviar email a los contactos de un fichero", [this] {
        if (hooks_.ShowBulkEmail) hooks_.ShowBulkEmail(1);
    }));
    connect(MenuComunicar, &QMenu::aboutToShow, this, [this] {
        // The submenus are rebuilt only when they no longer fit. menus_.Tag holds the contact they
        // were built for, and setting it to 0, as RunEditor and RefreshRecordView do, forces a
        // rebuild at the next opening. With no contacts, submenus that are still enabled are the
        // sign of an old build.
        const bool stale = query_.IsEmpty() ? SubmenuItems[0]->isEnabled() : menus_.Tag != CurrentId();
        if (stale) BuildCommunicateMenus();
    });
    MakeAction("AccComunicar", "Comunicar", [this] { BuildCommunicateMenus(); })->setToolTip("Comunicar con el contacto actual");

    // Copies.
    MenuCopy = new QMenu(this);
    MenuCopy->setObjectName("MenuCopy");
    MenuCopy->addAction(MakeAction("AccCopyDireccion", "Copiar la dirección postal", [this] { CopyAddress(0); }));
    MenuCopy->addAction(
        MakeAction("AccCopyDireccionCompleta", "Copiar la dirección postal completa", [this] { CopyAddress(1); }));
    MenuCopy->addSeparator();
    MenuCopy->addAction(
        MakeAction("AccCopyDireccionPers", "Copiar la dirección postal personal", [this] { CopyAddress(2); }));
    Action("AccCopyDireccion")->setStatusTip("Copiar al portapeles la dirección postal del contacto seleccionado");
    Action("AccCopyDireccionCompleta")
        ->setStatusTip("Copiar al portapeles la dirección postal completa del contacto seleccionado");
    Action("AccCopyDireccionPers")
        ->setStatusTip("Copiar al portapapeles la dirección postal personal del contacto seleccionado");
    connect(MenuCopy, &QMenu::aboutToShow, this, [this] {
        const char* names[3] = {"AccCopyDireccion", "AccCopyDireccionCompleta", "AccCopyDireccionPers"};
        // The three kinds are those CopyAddress takes: 0 postal, 1 complete postal and 2 personal.
        // Each command is enabled only if the current contact has that address.
        for (int kind = 0; kind < 3; ++kind)
            Action(names[kind])->setEnabled(query_.Active() && !query_.IsEmpty() && data_.HasAddress(kind, query_));
    });
    QAction* copy = MakeAction("AccCopy", "Copiar al portapapeles", {});
    copy->setMenu(MenuCopy);

    MenuNuevo = new QMenu(this);
    MenuNuevo->addAction(Action("AccCrear"));
    MenuNuevo->addAction(Action("AccCopiar"));
    connect(MenuNuevo, &QMenu::aboutToShow, this, [this] { Action("AccCopiar")->setEnabled(!query_.IsEmpty()); });

    // Items that the show fills with copies of the window's menus, and those
    // the base fills with copies of the common form's menus.
    const auto entry = [](QMenu* menu, const char* name, const QString& caption, bool withMenu) {
        auto* item = new QAction(caption, menu);
        item->setObjectName(name);
        if (withMenu) item->setMenu(new QMenu(menu));
        menu->addAction(item);
        return item;
    };
    const auto closeModule = [this](QMenu* menu, const char* name) {
        QAction* item = menu->addAction("Cerrar la ventana");
        item->setObjectName(name);
        connect(item, &QAction::triggered, this, [this] {
            // The common close command is preferred. Without it the MDI frame around the form is
            // closed, since closing only the form would leave an empty frame, and a form outside
            // an MDI area closes itself.
            QAction* common = FormComun() != nullptr ? FormComun()->Action("AccCerrarFuncion") : nullptr;
            if (common != nullptr)
                common->trigger();
            else if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
                sub->close();
            else
                close();
        });
    };
    const auto commonEntries = [&](QMenu* menu, const char* suffix) {
        // The suffix keeps the object names of the two menus apart, "OpcFav" in the main menu and
        // "OpcFavGrid" in the grid menu. Action finds by name, so equal names would hide one of
        // them.
        const std::pair<const char*, const char*> items[] = {
            {"OpcHistorial", "Historial"}, {"OpcFav", "Favoritos"}, {"OpcDocOle", "Documento incrustado"},
            {"OpcEmail", "Email"}};
        for (const auto& [name, caption] : items) entry(menu, (std::string(name) + suffix).c_str(), caption, false);
    };

    // The record commands, communicate and copy, the common entries, delete
    // and reports: the grid menu and the main menu have them alike.
    const auto recordEntries = [&](QMenu* menu, int copy, const char* suffix) {
        for (const char* name : {"AccVer", "AccEditar", "AccCrear", "AccCopiar"}) menu->addAction(Action(name));
        menu->addSeparator();
        // Place 0 belongs to the main menu and 1 to the grid menu. CopyWindowMenus and
        // MirrorCommunicateMenus run through both places, so recordEntries has to be called for
        // each of them.
        communicateCopies_[copy] = entry(menu, (std::string("OpcComunicar") + suffix).c_str(), "Comunicar", true);
        copyCopies_[copy] = entry(menu, (std::string("OpcCopy") + suffix).c_str(), "Copiar al portapapeles", true);
        menu->addSeparator();
        commonEntries(menu, suffix);
        menu->addSeparator();
        menu->addAction(Action("AccEliminar"));
        menu->addSeparator();
        menu->addAction(Action("AccInformes"));
        menu->addSeparator();
    };

    MenuGrid = new QMenu(this);
    MenuGrid->setObjectName("MenuGrid");
    recordEntries(MenuGrid, 1, "Grid");
    MenuGrid->setDefaultAction(Action("AccEditar"));
    closeModule(MenuGrid, "OpcCerrarGrid");

    // The module's entry of the main menu.
    MainMenuEntry = new QMenu("&Direcciones", this);
    MainMenuEntry->setObjectName("MenuDirecciones");
    QMenu* main = MainMenuEntry;
    // Until the show gives them their copies, these entries run their actions.
    for (const auto& [name, caption, action] :
         {std::tuple{"OpcOrden", "&Orden", "AccOrden"}, std::tuple{"OpcVentanaInfo", "Ventana de In&formación", "AccVentanaInfo"}}) {
        QAction* item = entry(main, name, caption, false);
        connect(item, &QAction::triggered, Action(action), &QAction::trigger);
    }
    main->addSeparator();
    recordEntries(main, 0, "");
    connect(entry(main, "OpcGrupos", "Grupos", false), &QAction::triggered, Action("AccGrupos"), &QAction::trigger);
    main->addSeparator();
    entry(main, "OpcImpExp", "E&xportar/Importar datos", false);
    main->addSeparator();
    QMenu* filters = entry(main, "OpcFiltros", "Fil&tros", true)->menu();
    QAction* groupList = Action("OpcListaGrupos");
    filters->addAction(groupList);
    for (const char* name : {"AccSuprimirGrupo", "AccSupFiltroTipo", "-", "AccFiltrarCat", "AccSuprimirCat", "-",
                             "AccFiltrarEmer", "AccSupFiltroEmer", "-", "AccFiltrar", "AccSuprimirFiltro", "-",
                             "AccBuscar", "AccRepBuscar", "AccLocalizar"}) {
        if (std::string_view(name) == "-")
            filters->addSeparator();
        else
            filters->addAction(Action(name));
    }
    main->addSeparator();
    closeModule(main, "OpcCerrar");

    // Opening a communicate entry builds the menus for the current contact;
    // opening a copy entry runs the copy menu's rules.
    for (QAction* item : communicateCopies_)
        connect(item->menu(), &QMenu::aboutToShow, this, [this] { BuildCommunicateMenus(); });
    for (QAction* item : copyCopies_)
        connect(item->menu(), &QMenu::aboutToShow, MenuCopy, [this] { emit MenuCopy->aboutToShow(); });
}

void TFormDirecciones::BuildToolBars() {
    tbTitulo = new QToolBar(this);
    tbTitulo->setObjectName("tbTitulo");
    cxLblTitulo = new QLabel(" Gestion d'adresses", tbTitulo);
    cxLblTitulo->setObjectName("cxLblTitulo");
    QFont titleFont = cxLblTitulo->font();
    titleFont.setBold(true);
    titleFont.setPointSize(titleFont.pointSize() + 3);
    cxLblTitulo->setFont(titleFont);
    tbTitulo->addWidget(cxLblTitulo);

    tbPrincipal = new QToolBar(this);
    tbPrincipal->setObjectName("tbPrincipal");
    DbNav = new QWidget(tbPrincipal);
    DbNav->setObjectName("DbNav");
    auto* navigation = new QHBoxLayout(DbNav);
    navigation->setContentsMargins(0, 0, 0, 0);
    const struct {
        const char* Name;
        const char* Text;
        std::function<void()> Move;
    } moves[] = {{"BtnPrimero", "|◀", [this] { query_.First(); }}, {"BtnAnterior", "◀", [this] { query_.Prior(); }},
                 {"BtnSiguiente", "▶", [this] { query_.Next(); }}, {"BtnUltimo", "▶|", [this] { query_.Last(); }}};
    for (const auto& move : moves) {
        auto* button = new QToolButton(DbNav);
        button->setObjectName(move.Name);
        button->setText(QString::fromUtf8(move.Text));
        button->setAutoRaise(true);
        // The move function is copied into the handler because the moves array ends with this
        // method. A closed query is left alone.
        connect(button, &QToolButton::clicked, this, [this, run = move.Move] {
            if (query_.Active()) run();
        });
        navigation->addWidget(button);
    }
    tbPrincipal->addWidget(DbNav);
    DbNavDataSet = &query_;
    Action("AccOrden")->setMenu(MenuOrden);
    Action("AccVentanaInfo")->setMenu(MenuInfo);
    tbPrincipal->addAction(Action("AccOrden"));
    tbPrincipal->addAction(Action("AccVentanaInfo"));
    tbPrincipal->addSeparator();
    for (const char* name : {"AccVer", "AccEditar", "AccCrear"}) tbPrincipal->addAction(Action(name));
    // The add button drops the add and copy menu; the action itself gets no
    // menu, since that menu holds it.
    if (auto* add = qobject_cast<QToolButton*>(tbPrincipal->widgetForAction(Action("AccCrear")))) {
        add->setMenu(MenuNuevo);
        add->setPopupMode(QToolButton::MenuButtonPopup);
    }
    auto* communicate = new QToolButton(tbPrincipal);
    communicate->setObjectName("BtnComunicar");
    communicate->setDefaultAction(Action("AccContactar"));
    // Set after the default action, because taking that action puts its own longer text on the
    // button.
    communicate->setText("Comunicar");
    communicate->setMenu(MenuComunicar);
    communicate->setPopupMode(QToolButton::MenuButtonPopup);
    tbPrincipal->addWidget(communicate);
    // Delete, with the common deletion of the listed contacts beside it.
    MenuBorrar = new QMenu(this);
    MenuBorrar->setObjectName("MenuBorrar");
    MenuBorrar->addAction(Action("AccEliminar"));
    // This action belongs to the common form, which may be destroyed before this window. The
    // QPointer then turns null, and the handler below tests it before each use.
    QPointer<QAction> listed = FormComun() != nullptr ? FormComun()->Action("AccBorrarDisponibles") : nullptr;
    if (listed) MenuBorrar->addAction(listed);
    connect(MenuBorrar, &QMenu::aboutToShow, this, [this, listed] {
        // Offered only while a filter hides some contacts.
        if (!listed) return;
        const bool records = query_.Active() && !query_.IsEmpty();
        // With 40 of 100 contacts listed the command is enabled; with all 100 listed, or none, it
        // is not.
        listed->setEnabled(records && query_.RecordCount() < data_.GetModuleRecordCount(kModule));
    });
    auto* remove = new QToolButton(tbPrincipal);
    remove->setObjectName("BtnEliminar");
    remove->setDefaultAction(Action("AccEliminar"));
    remove->setMenu(MenuBorrar);
    remove->setPopupMode(QToolButton::MenuButtonPopup);
    tbPrincipal->addWidget(remove);
    tbPrincipal->addAction(Action("AccInformes"));
    Action("AccGrupos")->setMenu(MenuGrupos);
    tbPrincipal->addAction(Action("AccGrupos"));

    tbFiltros = new QToolBar(this);
    tbFiltros->setObjectName("tbFiltros");
    PanelNumReg = new QLabel("0", tbFiltros);
    PanelNumReg->setObjectName("PanelNumReg");
    PanelNumReg->setMinimumWidth(60);
    PanelNumReg->setAlignment(Qt::AlignCenter);
    tbFiltros->addWidget(PanelNumReg);
    BtnListaGrupos = new QToolButton(tbFiltros);
    BtnListaGrupos->setObjectName("BtnListaGrupos");
    BtnListaGrupos->setCheckable(true);
    BtnListaGrupos->setText("Groupes");
    BtnListaGrupos->setToolTip("Liste des groupes");
    // The clicked signal comes from the user only, so setting the button's check from code to
    // match the panel does not send the toggle message again.
    connect(BtnListaGrupos, &QToolButton::clicked, this, [this] {
        SendAppMessage(this, WM::kToggleGroupList, 0, 0);
    });
    tbFiltros->addWidget(BtnListaGrupos);

    DBLuGrupo = new QComboBox(tbFiltros);
    DBLuGrupo->setObjectName("DBLuGrupo");
    DBLuGrupo->setToolTip("Seleccionar un grupo de registros");
    DBLuGrupo->setMaxVisibleItems(15);
    DBLuGrupo->setMinimumWidth(150);
    // The activated signal is sent for a choice by the user and not for setCurrentIndex. That lets
    // ReloadGroupTree change the combo without filtering, and it is why SelectGroup calls
    // GroupComboClicked itself.
    connect(DBLuGrupo, &QComboBox::activated, this, [this](int) { GroupComboClicked(); });
    tbFiltros->addWidget(DBLuGrupo);
    tbFiltros->addAction(Action("AccSuprimirGrupo"));
    tbFiltros->addSeparator();

    cbFiltroTipo = new QComboBox(tbFiltros);
    cbFiltroTipo->setObjectName("cbFiltroTipo");
    cbFiltroTipo->setToolTip("Filtre de type de contact");
    for (int type = 0; type < kTypeCount; ++type) cbFiltroTipo->addItem(TypeIcon(type), kTypeNames[type]);
    // Adding items selects the first one, so the combo is put back to "nothing chosen", which
    // stands for no type filter.
    cbFiltroTipo->setCurrentIndex(-1);
    connect(cbFiltroTipo, &QComboBox::activated, this, [this](int) { TypeComboClicked(); });
    tbFiltros->addWidget(cbFiltroTipo);
    tbFiltros->addAction(Action("AccSupFiltroTipo"));
    tbFiltros->addSeparator();
    for (const char* name : {"AccFiltrarCat", "AccSuprimirCat", "AccFiltrarEmer", "AccSupFiltroEmer", "AccFiltrar",
                             "AccSuprimirFiltro"})
        tbFiltros->addAction(Action(name));
    tbFiltros->addSeparator();
    for (const char* name : {"AccBuscar", "AccRepBuscar", "AccLocalizar"}) tbFiltros->addAction(Action(name));
}

void TFormDirecciones::BuildGroupList() {
    PanelListaGrupos = new QWidget(SplitterPrincipal);
    PanelListaGrupos->setObjectName("PanelListaGrupos");
    auto* layout = new QVBoxLayout(PanelListaGrupos);
    layout->setContentsMargins(0, 0, 0, 0);
    lbGrupos = new QTreeWidget(PanelListaGrupos);
    lbGrupos->setObjectName("lbGrupos");
    lbGrupos->setHeaderHidden(true);
    lbGrupos->setIndentation(19);
    lbGrupos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lbGrupos->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The filter is installed twice because Qt delivers mouse events to the viewport and key
    // events to the tree itself. eventFilter tells them apart by the watched object.
    lbGrupos->viewport()->installEventFilter(this);
    lbGrupos->installEventFilter(this);
    // This signal alone does not choose a group: GroupTreeClicked acts only if eventFilter has
    // seen a proper press on the item before.
    connect(lbGrupos, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) { GroupTreeClicked(item); });
    layout->addWidget(lbGrupos);
}

void TFormDirecciones::BuildGrid() {
    PanelGrid = new QWidget(Splitter);
    PanelGrid->setObjectName("PanelGrid");
    auto* layout = new QVBoxLayout(PanelGrid);
    layout->setContentsMargins(0, 0, 0, 0);
    DbGrid = new TDBGrid(PanelGrid);
    DbGrid->setObjectName("DbGrid");
    auto* header = new TOrderHeader(DbGrid);
    DbGrid->setHorizontalHeader(header);
    // A plain header view can be neither moved nor clicked by default, unlike the one it replaces.
    // Without clickable sections sectionClicked below is never sent and the order could not be
    // chosen from the titles.
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    DbGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    DbGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(DbGrid, &QAbstractItemView::doubleClicked, this, [this] { RunEditor(1); });
    std::vector<TDBGrid::TColumn> columns;
    for (const TListColumn& column : kListColumns) {
        std::string title = column.Title;
        if (title.empty()) title = FieldCaption(query_, column.Field);
        columns.push_back({.FieldName = column.Field, .Title = title});
    }
    // 37 and, further down, 39 are places in kListColumns: NumHistoriales and fBlobOle. They have
    // to follow when columns are added before them.
    columns[37].Alignment = Qt::AlignCenter;  // NumHistoriales
    DbGrid->SetColumns(columns);
    for (int column = 0; column < static_cast<int>(std::size(kListWidths)); ++column)
        DbGrid->setColumnWidth(column, kListWidths[column]);
    DbGrid->setColumnWidth(37, 55);
    DbGrid->setColumnWidth(39, 70);
    DbGrid->setItemDelegateForColumn(kTypeColumn, new TTypeIconDelegate(DbGrid));
    // The name stands out when the options ask for it.
    DbGrid->DataModel()->SetCellReader([grid = DbGrid](const TField* field, int column, int role) -> QVariant {
        if (role == Qt::TextAlignmentRole) return int(grid->Column(column).Alignment);
        if (field == nullptr) return {};
        if (role == Qt::DisplayRole) return QString::fromStdString(field->DisplayText());
        // From here on only the name column is treated specially, and only while the option is on.
        // The options are read at each call, so a change shows at the next repaint without
        // building the grid again.
        if (column != kNameColumn || !Comun::Options().chbGridsBold) return {};
        if (role == Qt::ForegroundRole) return ui::ColorValueToQColor(Comun::Options().edColorTextoResaltado);
        if (role != Qt::FontRole) return {};
        QFont bold = grid->font();
        bold.setBold(true);
        return bold;
    });
    connect(header, &QHeaderView::sectionClicked, this, [this](int logical) {
        // A negative order marks a column that the list cannot be sorted by; clicking its title
        // changes nothing.
        const int order = OrderOfColumn(logical);
        if (order >= 0) SetOrder(order);
    });
    layout->addWidget(DbGrid);
}


namespace {

// A read-only line for a field of the pages.
QLineEdit* FieldEdit(QWidget* parent, QGridLayout* grid, int row, int column, const QString& caption,
                     const QString& labelName = {}) {
    // A column here is a pair of layout columns, label and edit. Column 0 takes layout columns 0
    // and 1, and column 3 takes 6 and 7, which is why the pages stretch columns 1 and 7.
    auto* label = new QLabel(caption, parent);
    label->setObjectName(labelName);
    grid->addWidget(label, row, column * 2);
    auto* edit = new QLineEdit(parent);
    edit->setReadOnly(true);
    // The edits only show the record, so they take no focus and the keyboard stays where it was.
    edit->setFocusPolicy(Qt::NoFocus);
    grid->addWidget(edit, row, column * 2 + 1);
    return edit;
}

QPlainTextEdit* MemoEdit(QWidget* parent) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setReadOnly(true);
    return memo;
}

QWidget* Page(QTabWidget* tabs, const std::string& caption) {
    auto* page = new QWidget(tabs);
    tabs->addTab(page, QString::fromStdString(caption));
    return page;
}

// Describes one memo grid. Columns is the number of cells in a row, and Titles and Widths need one
// entry for each; the widths are percentages that add up to 100. Protected and KeyColumn count
// columns from 1. Layout points to the place in the option record where this grid's column layout
// is kept.
struct TMemoGridDesign {
    const char* Field;
    int Columns;
    std::vector<std::string> Titles;
    std::vector<int> Widths;
    std::vector<int> Protected;
    int KeyColumn;
    bool Guard;
    TGridColumnsLayout TOptionRecord::*Layout;
};

}  // namespace

// The ip constants are used as tab indexes, so the calls that add pages to pcInfo must stay in
// their numeric order, from ipTodos to ipNinguna. The same holds for the inner tab sets with their
// gp, pp and sp constants. Widgets that show a field are entered in pageFields_, which
// FillPageFields fills for each record.
void TFormDirecciones::BuildInfoPages() {
    PanelInfo = new QWidget(Splitter);
    PanelInfo->setObjectName("PanelInfo");
    auto* layout = new QVBoxLayout(PanelInfo);
    layout->setContentsMargins(0, 0, 0, 0);
    pcInfo = new QTabWidget(PanelInfo);
    pcInfo->setObjectName("pcInfo");
    layout->addWidget(pcInfo);
    // The list is pane 0 and the information panel pane 1. The sizes read and written elsewhere,
    // and handle(1), depend on this order.
    Splitter->addWidget(PanelGrid);
    Splitter->addWidget(PanelInfo);
    Splitter->setChildrenCollapsible(true);
    Splitter->setCollapsible(0, false);
    connect(Splitter, &QSplitter::splitterMoved, this, [this] {
        // A panel dragged below the minimum springs back unless the empty page is chosen. In a
        // splitter 600 high a panel dragged to 40 is set to 530 and 70. The height reached is then
        // noted in panel_ for SelectInfoPage and for saving.
        if (PanelInfo->height() < kSplitterMinimum && pcInfo->currentIndex() != ipNinguna)
            Splitter->setSizes({Splitter->height() - kSplitterMinimum, kSplitterMinimum});
        panel_.Height = Splitter->sizes().value(1);
    });

    // Adds a labelled edit for a field and enters it in pageFields_. The name "ed" plus the field
    // is relied on elsewhere: OnCommunicationButton, ShowPhoto and ShowLocalTimes find their edits
    // by it.
    const auto line = [this](QWidget* page, QGridLayout* grid, int row, int column, const QString& caption,
                             const char* field) {
        // A field shown on two pages gets a second label name.
        QString labelName = QString("Lbl") + field;
        if (findChild<QLabel*>(labelName) != nullptr) labelName += "2";
        QLineEdit* edit = FieldEdit(page, grid, row, column, caption, labelName);
        edit->setObjectName(QString("ed") + field);
        pageFields_.emplace_back(edit, field);
        return edit;
    };
    const auto button = [this](QWidget* parent, QGridLayout* grid, int row, int column, const char* name,
                               const char* field, bool dial, const char* hint) {
        auto* btn = new QToolButton(parent);
        btn->setObjectName(name);
        // The hint holds two texts parted by a bar, the tool tip before it and the longer status
        // bar text after it.
        const QString text = QString::fromUtf8(hint);
        btn->setText(dial ? "☎" : "@");
        btn->setToolTip(text.section('|', 0, 0));
        btn->setStatusTip(text.section('|', 1));
        // The handler keeps the field name, not its value, and reads the edit at the click. The
        // button therefore needs no refresh when the record changes.
        connect(btn, &QToolButton::clicked, this, [this, field, dial] { OnCommunicationButton(field, dial); });
        grid->addWidget(btn, row, column);
    };
    const char* phoneHint = "Appeler le contact|Appeler le numéro sélectionné";
    const char* mobileHint = "Appeler le contact|Appeler le Nº de portable sélectionné";
    const char* faxHint = "Envoyer un fax au contact|Envoyer un fax au contact sélectionné";
    const char* mailHint = "Envoyer un e-mail au contact|Envoyer un e-mail à l'adresse sélectionnée";
    const char* webHint = "Visiter la page web du contact|Visiter la page web sélectionnée";
    const char* passwordHint = "Visiter la page web protégée du contact|Visiter la page web protégée sélectionnée";

    // 0: every field.
    QWidget* all = Page(pcInfo, InfoPageCaption(ipTodos));
    cxVerticalGrid = new QTableWidget(0, 2, all);
    cxVerticalGrid->setObjectName("cxVerticalGrid");
    cxVerticalGrid->horizontalHeader()->hide();
    cxVerticalGrid->verticalHeader()->hide();
    cxVerticalGrid->setColumnWidth(0, 220);
    cxVerticalGrid->horizontalHeader()->setStretchLastSection(true);
    cxVerticalGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    (new QVBoxLayout(all))->addWidget(cxVerticalGrid);
    MenucxVerticalGrid = new QMenu(this);
    MenucxVerticalGrid->setObjectName("MenucxVerticalGrid");
    QAction* report = MakeAction("OpcInforme", "Rapport de l'enregistrement actuel", [this] { PrintRecordView(); });
    report->setToolTip("Afficher le rapport avec information de l'enregistrement actuel");
    MenucxVerticalGrid->addAction(report);
    MenucxVerticalGrid->addSeparator();
    MenucxVerticalGrid->addAction(MakeAction("OpcExpandir", "Allonger tous les groupes", [this] { FoldRecordView(false); }));
    MenucxVerticalGrid->addAction(MakeAction("OpcContraer", "Contracter tous les groupes", [this] { FoldRecordView(true); }));
    MenucxVerticalGrid->addSeparator();
    MenucxVerticalGrid->addAction(MakeAction("OpcCopiar", "Copier", [this] {
        // The text was taken by RecordViewPopup when the context menu was opened, so it belongs to
        // the cell under the mouse and not to a selected one.
        if (copiedText_.empty()) return;
        if (hooks_.SetClipboardText)
            hooks_.SetClipboardText(copiedText_);
        else
            QApplication::clipboard()->setText(QString::fromStdString(copiedText_));
    }));
    connect(cxVerticalGrid, &QTableWidget::cellClicked, this, [this](int row, int) { ToggleRecordViewHeading(row); });
    cxVerticalGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(cxVerticalGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // Runs before the menu opens, because it sets the text to copy and enables the commands
        // the menu is about to show.
        RecordViewPopup(at);
        MenucxVerticalGrid->popup(cxVerticalGrid->viewport()->mapToGlobal(at));
    });

    // 1 and 3: general and personal communication and address.
    const auto communication = [&](int index, bool personal) {
        // Builds both communication pages with the same layout; personal only switches the field
        // names and the widget names. A row added here appears on both pages and needs a field for
        // each.
        QWidget* page = Page(pcInfo, InfoPageCaption(index));
        auto* grid = new QGridLayout(page);
        const struct {
            const char* Caption;
            const char* Field;
            const char* Field2;
            const char* Button;
            bool Dial;
            const char* Hint;
        } rows[] = {
            {"Teléfono 1", personal ? "sTfnoPers" : "TELEFONO", personal ? nullptr : "ExtTelefono",
             personal ? "BtnTfno1Pers" : "BtnTfno1", true, phoneHint},
            {"Teléfono 2", personal ? "sTfno2Pers" : "TELEFONO2", personal ? nullptr : "ExtTelefono2",
             personal ? "BtnTfno2Pers" : "BtnTfno2", true, phoneHint},
            {"Móvil", personal ? "sMovilPers" : "MOVIL", nullptr, personal ? "BtnMovilPers" : "BtnMovil", true,
             mobileHint},
            {"FAX", personal ? "sFaxPers" : "FAX", nullptr, personal ? "BtnFaxPers" : "BtnFax", true, faxHint},
            {"Email", personal ? "sEmailPpalPers" : "sEmailPpal", nullptr,
             personal ? "BtnEmailPpalPers" : "BtnEmailPpal", false, mailHint},
            {"Web", personal ? "sWebPpalPers" : "sWebPpal", nullptr, personal ? "BtnWebPpalPers" : "BtnWebPpal",
             false, webHint},
        };
        int row = 0;
        for (const auto& r : rows) {
            line(page, grid, row, 0, r.Caption, r.Field);
            button(page, grid, row, 2, r.Button, r.Field, r.Dial, r.Hint);
            // In the page's layout the edit stands in column 1, its button in column 2, the
            // extension in 4 and 5 and the address in 6 and 7, so the parts of a row do not
            // overlap.
            if (r.Field2 != nullptr) line(page, grid, row, 2, "Ext.", r.Field2)->setMaximumWidth(60);
            ++row;
        }
        line(page, grid, 0, 3, "Dirección", personal ? "mDireccionPers" : "mDireccion");
        line(page, grid, 1, 3, "Población", personal ? "sPoblacionPersCalc" : "sPoblacionCalc");
        line(page, grid, 2, 3, "Provincia", personal ? "sProvinciaPersCalc" : "sProvinciaCalc");
        line(page, grid, 3, 3, "País", personal ? "sPaisPers" : "sPais");
        line(page, grid, 4, 3, "Desfase (horas)", personal ? "DesfaseHoraPers" : "DesfaseHora");
        // The local time is no field of the record, so this edit is not entered in pageFields_.
        // ShowLocalTimes computes its text from the hour offset above.
        QLineEdit* hour = FieldEdit(page, grid, 5, 3, "Hora", personal ? "LblHoraPers" : "LblHora");
        hour->setObjectName(personal ? "edHoraPers" : "edHora");
        (personal ? edHoraPers : edHora) = hour;
        grid->setColumnStretch(1, 1);
        grid->setColumnStretch(7, 1);
    };
    communication(ipGeneral, false);

    // 2: company, professional and the general lists.
    QWidget* general2 = Page(pcInfo, InfoPageCaption(ipGeneral2));
    pcGeneral2 = new QTabWidget(general2);
    pcGeneral2->setObjectName("pcGeneral2");
    (new QVBoxLayout(general2))->addWidget(pcGeneral2);
    const std::vector<std::string> general2Tabs = SubPageCaptions(ipGeneral2);
    {
        QWidget* company = Page(pcGeneral2, general2Tabs[gpEmpresa]);
        auto* grid = new QGridLayout(company);
        line(company, grid, 0, 0, "CIF / Identidad", "sIdEmpresa");
        line(company, grid, 1, 0, "Contacto", "CONTACTO");
        line(company, grid, 2, 0, "Puesto", "Puesto");
        line(company, grid, 3, 0, "Ocupación", "OCUPACION");
        line(company, grid, 0, 1, "Código", "sCodigo");
        line(company, grid, 1, 1, "Historial", "NumHistoriales");
        auto* emergency = new QCheckBox("Contacto de EMERGENCIA", company);
        emergency->setObjectName("chbEmergenciaEmpresa");
        emergency->setToolTip("Seleccionar este registro al activar el filtro de Emergencia");
        // The box only shows the value. FillPageFields ticks it from FEMERGENCIA, together with
        // its twin on the professional tab.
        emergency->setEnabled(false);
        grid->addWidget(emergency, 2, 2, 1, 2);
    }
    // Only the empty tab is made here, to keep the tab order. Its grid is added further down from
    // the table of memo grids, as for the phone, email and web tabs.
    QWidget* companyContacts = Page(pcGeneral2, general2Tabs[gpContactos]);
    {
        QWidget* professional = Page(pcGeneral2, general2Tabs[gpProfesional]);
        auto* grid = new QGridLayout(professional);
        line(professional, grid, 0, 0, "Empresa", "Empresa");
        line(professional, grid, 1, 0, "Cargo", "Cargo");
        line(professional, grid, 2, 0, "Departamento", "Departamento");
        line(professional, grid, 3, 0, "Oficina", "sOficina");
        line(professional, grid, 0, 1, "Jefe", "sJefe");
        line(professional, grid, 1, 1, "Asistente", "sAsistente");
        line(professional, grid, 2, 1, "Ocupación", "OCUPACION");
        line(professional, grid, 3, 1, "Código", "sCodigo");
        auto* emergency = new QCheckBox("Contacto de EMERGENCIA", professional);
        emergency->setObjectName("chbEmergenciaProfesional");
        emergency->setToolTip("Seleccionar este registro al activar el filtro de Emergencia");
        emergency->setEnabled(false);
        grid->addWidget(emergency, 4, 0, 1, 2);
    }
    QWidget* phones = Page(pcGeneral2, general2Tabs[gpTelefonos]);
    QWidget* emails = Page(pcGeneral2, general2Tabs[gpEmails]);
    QWidget* webs = Page(pcGeneral2, general2Tabs[gpWebs]);

    communication(ipPersonal, true);

    // 4: personal information and the personal lists.
    QWidget* personal2 = Page(pcInfo, InfoPageCaption(ipPersonal2));
    pcPersonal2 = new QTabWidget(personal2);
    pcPersonal2->setObjectName("pcPersonal2");
    (new QVBoxLayout(personal2))->addWidget(pcPersonal2);
    const std::vector<std::string> personal2Tabs = SubPageCaptions(ipPersonal2);
    {
        QWidget* info = Page(pcPersonal2, personal2Tabs[ppPersonal]);
        auto* grid = new QGridLayout(info);
        line(info, grid, 0, 0, "Cumpleaños", "FECHANACIM");
        line(info, grid, 1, 0, "Cónyuge", "Conyuge");
        line(info, grid, 2, 0, "Identidad", "DNI");
        line(info, grid, 3, 0, "Aniversario", "FechaAniversario");
        line(info, grid, 4, 0, "Seg. Social", "SegSocial");
        line(info, grid, 0, 1, "Sexo", "sSexo");
        line(info, grid, 1, 1, "Hijos", "mHijos");
        line(info, grid, 2, 1, "Apodo", "sApodo");
        line(info, grid, 3, 1, "Fotografía", "mFoto");
        // The photo comes from a file and not from a field, so ShowPhoto fills this label, and
        // only while this tab is the one showing.
        Foto = new QLabel(info);
        Foto->setObjectName("Foto");
        Foto->setToolTip("Photographie du contact");
        Foto->setFixedSize(120, 150);
        Foto->setAlignment(Qt::AlignCenter);
        Foto->setStyleSheet("background: white; border: 1px solid #b0b0b0");
        grid->addWidget(Foto, 0, 4, 5, 1);
    }
    QWidget* personalPhones = Page(pcPersonal2, personal2Tabs[ppTelefonos]);
    QWidget* personalEmails = Page(pcPersonal2, personal2Tabs[ppEmails]);
    QWidget* personalWebs = Page(pcPersonal2, personal2Tabs[ppWebs]);

    // 5: confidential lists.
    QWidget* security = Page(pcInfo, InfoPageCaption(ipSeguridad));
    pcSeguridad = new QTabWidget(security);
    pcSeguridad->setObjectName("pcSeguridad");
    (new QVBoxLayout(security))->addWidget(pcSeguridad);
    const std::vector<std::string> securityTabs = SubPageCaptions(ipSeguridad);
    QWidget* banks = Page(pcSeguridad, securityTabs[spBancos]);
    QWidget* passwords = Page(pcSeguridad, securityTabs[spPasswords]);

    // 6 and 7: notes.
    for (const auto& [index, field, label] : {std::tuple{ipNotas, "NOTAS", "Notas "},
                                              std::tuple{ipNotasBolsillo, "NOTASMINI", "Notas de Bolsillo"}}) {
        QWidget* page = Page(pcInfo, InfoPageCaption(index));
        auto* box = new QVBoxLayout(page);
        auto* caption = new QLabel(label, page);
        caption->setObjectName(index == ipNotas ? "LblNotas" : "LblNotasBolsillo");
        box->addWidget(caption);
        QPlainTextEdit* memo = MemoEdit(page);
        memo->setObjectName(index == ipNotas ? "mNotas" : "mNotasBolsillo");
        pageFields_.emplace_back(memo, field);
        box->addWidget(memo);
    }

    // 8: user fields.
    {
        QWidget* page = Page(pcInfo, InfoPageCaption(ipCamposUsuario));
        auto* grid = new QGridLayout(page);
        for (int n = 1; n <= 10; ++n) {
            auto* caption = new QLabel(QString("Campo %1").arg(n), page);
            caption->setObjectName(QString("LblCampoUsr%1").arg(n));
            auto* memo = new QLineEdit(page);
            memo->setReadOnly(true);
            memo->setObjectName(QString("mCampoUsuario%1").arg(n));
            caption->setBuddy(memo);
            const std::string field = "mCampoUsuario" + std::to_string(n);
            memo->setProperty("DataField", QString::fromStdString(field));
            pageFields_.emplace_back(memo, field);
            // Two columns of five fields: field 7 gives row 6 % 5 = 1 and layout columns 2 and 3,
            // beside field 2.
            grid->addWidget(caption, (n - 1) % 5, ((n - 1) / 5) * 2);
            grid->addWidget(memo, (n - 1) % 5, ((n - 1) / 5) * 2 + 1);
        }
    }

    // 9: categories, three boxes a row.
    {
        QWidget* page = Page(pcInfo, InfoPageCaption(ipCategorias));
        sbCategorias = new QScrollArea(page);
        sbCategorias->setObjectName("sbCategorias");
        auto* holder = new QWidget;
        // 256 boxes in rows of three need 86 rows of 20 pixels, and the height is fixed to that so
        // the scroll area reaches the last box.
        holder->setMinimumSize(3 * 253, 86 * 20);
        for (int i = 1; i <= 256; ++i) {
            auto* box = new QCheckBox(holder);
            box->setObjectName(QString("CheckBox%1").arg(i));
            // Boxes run from left to right. Box 1 stands at x 1 and box 3 at x 507, both in the
            // first row, and box 4 starts the second row at x 1 and y 20.
            box->setGeometry(((i + 2) % 3) * 253 + 1, ((i - 1) / 3) * 20, 250, 17);
            box->setProperty("Tag", i);
            box->hide();
            // The boxes show the record; a click puts the record's value back.
            connect(box, &QCheckBox::clicked, this, [this] {
                TQtCategoryChecks checks(*sbCategorias->widget());
                if (query_.Active()) data_.LoadCategoryChecks(query_, checks);
                FocusGrid();
            });
            CategoryBoxes.push_back(box);
        }
        sbCategorias->setWidget(holder);
        (new QVBoxLayout(page))->addWidget(sbCategorias);
    }

    // 10 history, 11 document, 12 spreadsheet, 13 embedded document, 14 picture, 15 none.
    {
        QWidget* page = Page(pcInfo, InfoPageCaption(ipHistorial));
        DbGridHistorial = new TDBGrid(page);
        DbGridHistorial->setObjectName("DbGridHistorial");
        DbGridHistorial->SetColumns({{.FieldName = "sFecha", .Title = "Date"},
                                     {.FieldName = "sGrupo", .Title = "Groupe"},
                                     {.FieldName = "sDescripcion", .Title = "Description"},
                                     {.FieldName = "FechaModif", .Title = "Modifié le"}});
        const int widths[] = {190, 145, 321, 130};
        for (int column = 0; column < 4; ++column) DbGridHistorial->setColumnWidth(column, widths[column]);
        DbGridHistorial->setSelectionBehavior(QAbstractItemView::SelectRows);
        DbGridHistorial->setEditTriggers(QAbstractItemView::NoEditTriggers);
        connect(DbGridHistorial, &QAbstractItemView::doubleClicked, this, [] {
            if (auto* comun = FormComun())
                if (QAction* edit = comun->Action("AccEditarHistorial")) edit->trigger();
        });
        (new QVBoxLayout(page))->addWidget(DbGridHistorial);
    }
    {
        QWidget* page = Page(pcInfo, InfoPageCaption(ipDocRtf));
        mDocRtf = new TRichEditor(page);
        mDocRtf->setObjectName("mDocRtf");
        mDocRtf->setReadOnly(true);
        mDocRtf->setToolTip("Documento de texto");
        (new QVBoxLayout(page))->addWidget(mDocRtf);
    }
    HojaCalcPage = Page(pcInfo, InfoPageCaption(ipHojaCalc));
    HojaCalcPage->setObjectName("HojaCalcPage");
    new QVBoxLayout(HojaCalcPage);
    // There are two ways to show a sheet. If the hook makes a book, its widget fills this page;
    // otherwise the page stays empty and RefreshRecordView and AfterScrollTimer use the
    // ShowSpreadsheet hook with the page as host.
    if (hooks_.MakeSpreadsheetBook) book_ = hooks_.MakeSpreadsheetBook();
    if (book_ != nullptr && book_->Widget() != nullptr) HojaCalcPage->layout()->addWidget(book_->Widget());
    {
        QWidget* page = Page(pcInfo, InfoPageCaption(ipDocumento));
        auto* box = new QVBoxLayout(page);
        box->addWidget(new QLabel(QString::fromUtf8("Document incorporé"), page));
        auto* size = new QLabel(page);
        size->setObjectName("LblNumBytesOle");
        box->addWidget(size);
        auto* ole = new QWidget(page);
        ole->setObjectName("PanelOle");
        box->addWidget(ole, 1);
        FormIconoOle = new TFormIconoOle(hooks_.OleServices, ole);
        (new QVBoxLayout(ole))->addWidget(FormIconoOle);
    }
    {
        QWidget* page = Page(pcInfo, InfoPageCaption(ipImagen));
        auto* scroll = new QScrollArea(page);
        Imagen = new QLabel;
        Imagen->setObjectName("Imagen");
        scroll->setWidget(Imagen);
        scroll->setWidgetResizable(true);
        (new QVBoxLayout(page))->addWidget(scroll);
    }
    Page(pcInfo, InfoPageCaption(ipNinguna));
    connect(pcInfo, &QTabWidget::currentChanged, this, [this](int index) {
        // A page change while the window is hidden is not taken as a choice of the user, so it
        // does not overwrite the page kept in panel_.
        if (!isVisible()) return;
        panel_.Page = index;
        Comun::CheckActivePageItem(MenuInfo, EntryMenu("OpcVentanaInfo"), pcInfo);
        ShowPhoto();
        // These three pages cost more to fill, so RefreshRecordView fills them only while they
        // show. A page just opened may still stand on an earlier contact and has to be filled now.
        if (index == ipHistorial) RefreshRecordHistory();
        if (index == ipHojaCalc) RefreshRecordView();
        if (index == ipTodos) FillRecordView();
    });

    // The nine memo grids, each with its command buttons.
    const auto guard = [this] {
        // The question asked before protected cells are shown. A hook replaces the program's own
        // dialog, and only the grids whose design sets Guard, passwords and banks, receive it.
        return hooks_.ConfirmConfidentialAccess ? hooks_.ConfirmConfidentialAccess() : ConfirmConfidentialAccess();
    };
    // One entry for each grid: its page, its design, its buttons, the name of the button that
    // opens the communicate dialog and that dialog's page. A button gives the column it reads,
    // counted from 1, and whether the value is dialled or opened. The bank list has neither
    // buttons nor a dialog page.
    const std::vector<std::tuple<QWidget*, TMemoGridDesign, std::vector<std::tuple<const char*, int, bool, const char*>>,
                                 const char*, int>>
        grids = {
            {phones, {"mTelefonos", 3, {"Commentaire", "Téléphone", "Ext."}, {55, 33, 12}, {}, 2, false,
                      &TOptionRecord::ContactsMemo_mTelefonos},
             {{"BtnOtrosTfnos", 2, true, phoneHint}}, "BtnEditarOtrosTfnos", 0},
            {personalPhones, {"mTelefonosPers", 2, {"Commentaire", "Téléphone"}, {50, 50}, {}, 2, false,
                              &TOptionRecord::ContactsMemo_mTelefonosPers},
             {{"BtnOtrosTfnosPers", 2, true, phoneHint}}, "BtnEditarOtrosTfnosPers", 1},
            {emails, {"meMail", 2, {"Commentaire", "Email"}, {50, 50}, {}, 2, false, &TOptionRecord::ContactsMemo_meMail},
             {{"BtnMail", 2, false, mailHint}}, "BtnEditarMail", 2},
            {personalEmails, {"meMailPers", 2, {"Commentaire", "Email"}, {50, 50}, {}, 2, false,
                              &TOptionRecord::ContactsMemo_meMailPers},
             {{"BtnMailPers", 2, false, mailHint}}, "BtnEditarMailPers", 3},
            {webs, {"mWeb", 2, {"Commentaire", "Web"}, {50, 50}, {}, 2, false, &TOptionRecord::ContactsMemo_mWeb},
             {{"BtnWeb", 2, false, webHint}}, "BtnEditarWeb", 4},
            {personalWebs, {"mWebPers", 2, {"Commentaire", "Web"}, {50, 50}, {}, 2, false,
                            &TOptionRecord::ContactsMemo_mWebPers},
             {{"BtnWebPers", 2, false, webHint}}, "BtnEditarWebPers", 5},
            {companyContacts, {"mContactos", 6, {"Nom", "Titre", "Téléphone", "Ext.", "Portable", "Email"},
                               {20, 20, 17, 6, 17, 20}, {}, 3, false, &TOptionRecord::ContactsMemo_mContactos},
             {{"BtnContactosTfno", 3, true, phoneHint}, {"BtnContactosMovil", 5, true, mobileHint},
              {"BtnContactosMail", 6, false, mailHint}},
             "BtnEditarContactos", 6},
            {passwords, {"mPasswords", 5, {"Nom", "Adresse", "Utilisateur", "Mot 1", "Mot 2"}, {30, 25, 15, 15, 15},
                         {3, 4, 5}, 2, true, &TOptionRecord::ContactsMemo_mPasswords},
             {{"BtnPasswords", 2, false, passwordHint}}, "BtnEditarPasswords", 7},
            {banks, {"mBancos", 4, {"Nom", "Texte (sans protection)", "Texte", "Additionnel"}, {30, 28, 28, 14},
                     {3, 4}, 1, true, &TOptionRecord::ContactsMemo_mBancos},
             {}, nullptr, -1},
        };
    for (const auto& [page, design, commands, editName, communicatePage] : grids) {
        auto* box = new QHBoxLayout(page);
        auto* host = new QWidget(page);
        host->setObjectName(QString("Panel") + design.Field);
        new QVBoxLayout(host);
        box->addWidget(host, 1);
        tGridMemo::TOptions options;
        options.Titles = design.Titles;
        options.WidthPercents = design.Widths;
        options.ProtectedColumns = design.Protected;
        options.KeyColumn = design.KeyColumn;
        if (design.Guard) options.Permission = guard;
        // The grid gets the address of its layout inside the live option record, not a copy, so
        // the record must stay in place as long as the grid exists.
        options.Layout = &(Comun::Options().*design.Layout);
        auto memo = std::make_unique<tGridMemo>(host, query_, design.Field, design.Columns, options);
        // The map and the button handlers hold plain pointers while memoGrids_ owns the grids.
        // Moving the unique_ptr into the vector below does not move the grid itself, so these
        // pointers stay good for as long as memoGrids_ keeps it.
        memoGridByField_[design.Field] = memo.get();
        auto* buttons = new QVBoxLayout;
        for (const auto& [name, column, dial, hint] : commands) {
            auto* btn = new QToolButton(page);
            btn->setObjectName(name);
            btn->setText(dial ? "☎" : "@");
            btn->setToolTip(QString::fromUtf8(hint).section('|', 0, 0));
            tGridMemo* grid = memo.get();
            const int key = design.KeyColumn;
            connect(btn, &QToolButton::clicked, this, [this, grid, column = column, dial = dial, key] {
                // The key column is read through a call of its own, the other columns by number.
                // In the company contacts the key is 3, the phone, so the mobile button asks for
                // column 5 and the email button for column 6.
                OpenValue(column == key ? grid->GetKeyColumnValue() : grid->GetColumnValue(column), dial);
            });
            buttons->addWidget(btn);
        }
        if (editName != nullptr) {
            auto* edit = new QToolButton(page);
            edit->setObjectName(editName);
            edit->setText("…");
            edit->setToolTip("Contacter le contact");
            edit->setEnabled(static_cast<bool>(hooks_.ShowCommunicate));
            tGridMemo* grid = memo.get();
            connect(edit, &QToolButton::clicked, this, [this, grid, communicatePage = communicatePage] {
                if (hooks_.ShowCommunicate) hooks_.ShowCommunicate(0, communicatePage, grid->GetCurrentRowId());
            });
            buttons->addWidget(edit);
        }
        buttons->addStretch();
        box->addLayout(buttons);
        memoGrids_.push_back(std::move(memo));
    }
    for (QTabWidget* tabs : {pcGeneral2, pcPersonal2, pcSeguridad})
        connect(tabs, &QTabWidget::currentChanged, this, [this] { ShowPhoto(); });
    // These three tabs depend on the contact type and stay hidden until RefreshRecordView has a
    // record to choose them by.
    pcGeneral2->setTabVisible(gpEmpresa, false);
    pcGeneral2->setTabVisible(gpContactos, false);
    pcGeneral2->setTabVisible(gpProfesional, false);
}

void TFormDirecciones::HookQuery() {
    // Opening, posting and deleting may change the number of contacts, so they update the count as
    // well. Moving to another record only refreshes the view. The destructor takes all four away
    // again.
    query_.AfterOpen = [this](TDataSet*) { RecordsChanged(); };
    query_.AfterPost = [this](TDataSet*) { RecordsChanged(); };
    query_.AfterDelete = [this](TDataSet*) { RecordsChanged(); };
    query_.AfterScroll = [this](TDataSet*) { RefreshRecordView(); };
}

// --- Orders ----------------------------------------------------------------------------------------------

std::int32_t TFormDirecciones::CurrentId() const {
    // 0 stands for "no contact": the query is closed or empty, or the key is null. The spreadsheet
    // and menu code compare against this value.
    if (!query_.Active() || query_.IsEmpty()) return 0;
    const TField* key = query_.FindField("IdRegistro");
    return key != nullptr && !key->IsNull() ? key->AsInteger() : 0;
}

void TFormDirecciones::SetOrder(int code) {
    // Choosing the order already in use does not run the query again. The filter in force is
    // passed along, so a change of order keeps the listed contacts.
    if (code != data_.CurrentContactOrder) data_.RebuildContactsQuery(query_, code, data_.CurrentContactFilter, true);
    // Done even when nothing changed, because the click may have moved the tick in the menu. The
    // mark follows the order the data module reports.
    ShowOrderMark(data_.CurrentContactOrder);
}

void TFormDirecciones::ShowOrderMark(int code) {
    // TOrderHeader declares no Q_OBJECT, so qobject_cast cannot be used for it and the cast is a
    // dynamic one.
    if (auto* header = dynamic_cast<TOrderHeader*>(DbGrid->horizontalHeader())) {
        header->BoldSection = OrderColumnId(code);
        header->viewport()->update();
    }
    if (QAction* item = MenuOrden->actions().value(code)) item->setChecked(true);
    if (QMenu* copy = EntryMenu("OpcOrden")) {
        const QList<QAction*> items = copy->actions();
        // The copied items are set one by one, on or off, so that the old tick goes away without
        // counting on an action group in the copy.
        for (int i = 0; i < items.size(); ++i) items[i]->setChecked(i == code);
    }
}

QMenu* TFormDirecciones::EntryMenu(const char* name) const {
    QAction* item = MainMenuEntry != nullptr ? Action(name) : nullptr;
    // Null until the main menu exists and its entry has a submenu. For the order and page entries
    // that is the case after CopyWindowMenus.
    return item != nullptr ? item->menu() : nullptr;
}

void TFormDirecciones::CopyWindowMenus() {
    // The main menu's order, page and list entries become submenus of copies
    // of the window's menus and stop running their own actions.
    for (const auto& [name, source] :
         {std::pair{"OpcOrden", MenuOrden}, std::pair{"OpcVentanaInfo", MenuInfo}, std::pair{"OpcGrupos", MenuGrupos}}) {
        QAction* item = Action(name);
        disconnect(item, &QAction::triggered, nullptr, nullptr);
        auto* menu = new QMenu(MainMenuEntry);
        UtilSistema::CopyMenuItems(source, menu);
        item->setMenu(menu);
    }
    // Copies the fixed part of the menus once. The contents of the four communicate submenus
    // change with the contact, so MirrorCommunicateMenus carries them over after each build.
    for (QAction* item : communicateCopies_) UtilSistema::CopyMenuItems(MenuComunicar, item->menu());
    for (QAction* item : copyCopies_) UtilSistema::CopyMenuItems(MenuCopy, item->menu());
    MirrorCommunicateMenus();
}

void TFormDirecciones::MirrorCommunicateMenus() {
    // The four submenus stand at the same places in the copies.
    const QList<QAction*> sources = MenuComunicar->actions();
    for (QAction* copy : communicateCopies_) {
        const QList<QAction*> items = copy->menu()->actions();
        for (QAction* source : SubmenuItems) {
            // A place outside the list gives null here, not an error, so a copy that lacks an
            // entry is passed over.
            QAction* target = items.value(sources.indexOf(source));
            if (target == nullptr || target->menu() == nullptr) continue;
            UtilSistema::CopyMenuItems(source->menu(), target->menu());
            target->setEnabled(source->isEnabled());
        }
    }
}

void TFormDirecciones::RerunQuery() {
    data_.RebuildContactsQuery(query_, data_.CurrentContactOrder, data_.CurrentContactFilter, true);
    // Cleared only after the rebuild has succeeded; if it throws, the rerun stays noted for the
    // next editor run.
    rerunPending_ = false;
}

void TFormDirecciones::RecordsChanged() {
    const bool active = query_.Active();
    // A negative count would turn into a huge number when made unsigned, -1 into 4294967295, so it
    // is raised to 0 first.
    ShowRecordCount(active ? static_cast<std::uint32_t>(std::max(0, query_.RecordCount())) : 0);
    RefreshRecordView();
    // The lookup over the contacts is read again if it is open, so the names offered from it
    // follow the change.
    if (TDataSet* lookup = data_.DataSet("TblLuDirecciones"); lookup != nullptr && lookup->Active()) lookup->Refresh();
}

bool TFormDirecciones::WithRecords() { return UtilSistema::HasRecords(&query_); }

void TFormDirecciones::RunEditor(int mode) {
    if (mode == 1 && DBLuGrupo->view()->isVisible()) {
        // Enter on the open group list chooses the group, not the editor.
        const int row = DBLuGrupo->view()->currentIndex().row();
        // The row was read before this line because the highlighted entry belongs to the open
        // list. setCurrentIndex does not send activated, so the filter is applied by a direct
        // call.
        DBLuGrupo->hidePopup();
        if (row >= 0) DBLuGrupo->setCurrentIndex(row);
        GroupComboClicked();
        return;
    }
    if (!hooks_.OpenEditor) return;
    if (window()->isMinimized()) return;
    // With the focus in the group list, Return chooses a group through eventFilter, and Del must
    // not delete the contact that happens to be current.
    if ((mode == 1 || mode == 3) && lbGrupos->hasFocus()) return;
    // Adding is the one mode that makes sense in an empty list; the others need a current record.
    if (mode != 2 && !WithRecords()) return;
    // An editor's failure goes to the program's handler once the copy
    // switch is off again.
    try {
        if (mode == 2 || mode == 4) {
            // A new contact starts in the group being filtered, or in 0 when no group is chosen.
            const int group = groupId_ >= 0 ? groupId_ : 0;
            if (mode == 4) {
                // A copy is an ordinary addition (mode 2) made while the data set fills each new
                // record from the current one. The guard object turns the switch off even if the
                // editor throws; left on, the next plain addition would be a copy too.
                auto* copying = dynamic_cast<TVdbDataSet*>(&query_);
                struct TCopyOff {
                    TVdbDataSet* Set;
                    ~TCopyOff() {
                        if (Set != nullptr) Set->SetCopyOnAppend(false);
                    }
                } off{copying};
                if (copying != nullptr) copying->SetCopyOnAppend(true);
                hooks_.OpenEditor(2, group);
            } else {
                hooks_.OpenEditor(2, group);
            }
        } else {
            hooks_.OpenEditor(mode, 0);
        }
    } catch (...) {
        Excepciones::ExcepcionGlobal().ApplicationException(std::current_exception());
    }
    // The edited contact keeps its key but may have new numbers, so comparing keys would not
    // notice. The cleared tag has the menus built again.
    menus_.Tag = 0;
    // Makes up for a group change that arrived during an edit. After viewing and deleting, modes 0
    // and 3, the rerun stays pending.
    if (rerunPending_ && mode != 0 && mode != 3) RerunQuery();
    RefreshRecordView();
}

// --- Filters -------------------------------------------------------------------------------------------

void TFormDirecciones::ApplyFilters() {
    auto afterScroll = query_.AfterScroll;
    // While the query is rebuilt the record view would refresh at each scroll. The handler is
    // taken off, and TPutBack restores it and calls it once at the end, also when the rebuild
    // throws.
    query_.AfterScroll = nullptr;
    struct TPutBack {
        TDataSet& Query;
        TDataSetNotifyEvent Handler;
        ~TPutBack() {
            Query.AfterScroll = Handler;
            if (Handler) Handler(&Query);
        }
    } putBack{query_, afterScroll};
    // Type, categories, emergency and condition go into the where clause together, so changing one
    // keeps the others. The group is not among them: ApplyGroupFilter applies it through the data
    // set's own filter.
    data_.RebuildContactsQuery(query_, data_.CurrentContactOrder, filters_.BuildWhereClause(), true);
}

void TFormDirecciones::ApplyGroupFilter() {
    const bool hierarchical = Comun::Options().chbFiltroGruposJerarquico;
    // In hierarchical mode the text comes from the subtree of the group, which needs the tree
    // built by ReloadGroupTree. An empty text switches filtering off.
    const std::string text = GroupFilterText(groupId_, hierarchical, [this](int id) {
        return data_.BuildGroupSubtreeFilter(*tree_, kModule, id);
    });
    query_.SetFilter(text);
    query_.SetFiltered(!text.empty());
}

void TFormDirecciones::SelectGroup(int idGrupo) {
    const int index = DBLuGrupo->findData(idGrupo);
    // A group that is no longer in the combo is ignored and the current filter stays.
    if (index < 0) return;
    DBLuGrupo->setCurrentIndex(index);
    GroupComboClicked();
}

void TFormDirecciones::GroupComboClicked() {
    const QVariant key = DBLuGrupo->currentData();
    if (!key.isValid()) return;
    groupId_ = key.toInt();
    const TOptionRecord& options = Comun::Options();
    // Read before the filter changes anything, because this is the state that has to come back
    // when the filter is removed.
    const bool groupColumnHidden = DbGrid->isColumnHidden(kGroupColumn);
    ApplyGroupFilter();
    QPalette palette = DBLuGrupo->palette();
    if (options.chbFiltroGruposJerarquico) {
        // rememberedGroupColumn_ is 0 for nothing noted, 1 for a column that was visible and 2 for
        // one that was hidden. With subgroups listed the column is useful, so its noted state is
        // restored.
        if (groupColumnHidden && rememberedGroupColumn_ != 0) DbGrid->setColumnHidden(kGroupColumn, rememberedGroupColumn_ == 2);
        rememberedGroupColumn_ = 0;
        palette.setColor(QPalette::Base, ui::ColorValueToQColor(options.edColorControlesInfo));
    } else {
        // With a single group all rows would show the same name, so the column is hidden. Its
        // state is noted only the first time; changing from one group to another would otherwise
        // note the hiding done here.
        if (rememberedGroupColumn_ == 0) rememberedGroupColumn_ = groupColumnHidden ? 2 : 1;
        DbGrid->setColumnHidden(kGroupColumn, true);
        palette.setColor(QPalette::Base, ui::ColorValueToQColor(kSingleGroupColour));
    }
    DBLuGrupo->setPalette(palette);
    Action("AccSuprimirGrupo")->setEnabled(true);
    RecordsChanged();
    if (tree_) {
        // Marks the same group in the tree. setCurrentItem does not send itemClicked, so this does
        // not come back as a new choice.
        for (QTreeWidgetItemIterator it(lbGrupos); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toInt() == groupId_) lbGrupos->setCurrentItem(*it);
    }
    FocusGrid();
}

void TFormDirecciones::RemoveGroupFilter() {
    Action("AccSuprimirGrupo")->setEnabled(false);
    // Set before ApplyGroupFilter, which builds its text from this value; -1 means that no group
    // is chosen.
    groupId_ = -1;
    DBLuGrupo->setCurrentIndex(-1);
    DBLuGrupo->setPalette(QPalette());
    ApplyGroupFilter();
    RecordsChanged();
    // The group column returns to the state it had before the first group was chosen, which may
    // well be hidden.
    if (rememberedGroupColumn_ != 0) DbGrid->setColumnHidden(kGroupColumn, rememberedGroupColumn_ == 2);
    rememberedGroupColumn_ = 0;
    FocusGrid();
}

void TFormDirecciones::TypeComboClicked() {
    if (cbFiltroTipo->view()->isVisible()) return;
    const int index = cbFiltroTipo->currentIndex();
    // Choosing the type that is already filtered does not run the query again.
    if (index >= 0 && index != lastTypeIndex_) {
        Action("AccSupFiltroTipo")->setEnabled(true);
        filters_.TypeIndex = index;
        ApplyFilters();
        QPalette palette = cbFiltroTipo->palette();
        palette.setColor(QPalette::Base, ui::ColorValueToQColor(Comun::Options().edColorControlesInfo));
        cbFiltroTipo->setPalette(palette);
        cbFiltroTipo->setToolTip(QString("Filtre de type de contact : %1").arg(cbFiltroTipo->currentText()));
        FocusGrid();
    }
    lastTypeIndex_ = index;
}

void TFormDirecciones::RemoveTypeFilter() {
    Action("AccSupFiltroTipo")->setEnabled(false);
    cbFiltroTipo->setCurrentIndex(-1);
    // Without this, choosing the same type right after removing the filter would look like no
    // change and do nothing.
    lastTypeIndex_ = -1;
    filters_.TypeIndex = -1;
    cbFiltroTipo->setToolTip("Filtre de type de contact");
    cbFiltroTipo->setPalette(QPalette());
    ApplyFilters();
    FocusGrid();
}

void TFormDirecciones::AskConditionFilter() {
    QAction* action = Action("AccFiltrar");
    // An empty list gives nothing to set a condition on. If a condition exists the dialog opens
    // all the same, since that condition may be what empties the list and must stay changeable.
    if (filters_.Condition.empty() && !WithRecords()) {
        action->setChecked(false);
        return;
    }
    // A dialog handed in through the hooks is used when there is one; otherwise one is made for
    // this call and destroyed with it.
    TFormPedirFiltro* dialog = hooks_.FilterDialog;
    std::unique_ptr<TFormPedirFiltro> own;
    if (dialog == nullptr) {
        own = std::make_unique<TFormPedirFiltro>(this);
        dialog = own.get();
    }
    // The dialog works on a copy, so cancelling leaves the condition in force untouched.
    std::string condition = filters_.Condition;
    if (dialog->Execute(&query_, condition)) {
        filters_.Condition = condition;
        ApplyFilters();
        Action("AccSuprimirFiltro")->setEnabled(true);
        RefreshRecordView();
        FocusGrid();
    }
    // The click has already flipped the button. It is set to show whether a filter is in force, so
    // cancelling with a filter on leaves it down.
    action->setChecked(!filters_.Condition.empty() || Action("AccSuprimirFiltro")->isEnabled());
}

void TFormDirecciones::RemoveConditionFilter() {
    filters_.Condition.clear();
    ApplyFilters();
    Action("AccSuprimirFiltro")->setEnabled(false);
    Action("AccFiltrar")->setChecked(false);
}

void TFormDirecciones::AskCategoryFilter() {
    QAction* action = Action("AccFiltrarCat");
    // Puts the button back to the state of the filter on each way out, as the click itself has
    // already flipped it.
    const auto keepDown = [&] { action->setChecked(!filters_.Categories.empty() || Action("AccSuprimirCat")->isEnabled()); };
    if (filters_.Categories.empty() && !WithRecords()) {
        keepDown();
        return;
    }
    TDataSet* categories = data_.DataSet("TblCategorias");
    if (categories == nullptr || !categories->Active() || categories->IsEmpty()) {
        Avisos::ShowMessageBox("Attention", "No hay categorías disponibles", 2);
        keepDown();
        return;
    }
    // The dialog is made at the first use and then kept, so later calls run the same one.
    if (!categoryDialog_)
        categoryDialog_ = std::make_unique<TFormPedirFiltroCat>(
            [this](TCategoryChecks& checks) { data_.ShowCategoryControls(checks); }, this);
    const std::string condition = categoryDialog_->Execute();
    // An empty condition means that nothing was chosen, and an earlier category filter stays as it
    // is.
    if (!condition.empty()) {
        filters_.Categories = condition;
        ApplyFilters();
        Action("AccSuprimirCat")->setEnabled(true);
    }
    keepDown();
}

void TFormDirecciones::RemoveCategoryFilter() {
    filters_.Categories.clear();
    ApplyFilters();
    Action("AccSuprimirCat")->setEnabled(false);
    Action("AccFiltrarCat")->setChecked(false);
}

void TFormDirecciones::SetEmergencyFilter() {
    QAction* remove = Action("AccSupFiltroEmer");
    // An enabled "remove" action means the filter is already on, so a second click only restores
    // the button's tick below and does not run the query again.
    if (!remove->isEnabled() && WithRecords()) {
        remove->setEnabled(true);
        filters_.Emergency = true;
        ApplyFilters();
    }
    Action("AccFiltrarEmer")->setChecked(remove->isEnabled());
    FocusGrid();
}

void TFormDirecciones::RemoveEmergencyFilter() {
    Action("AccSupFiltroEmer")->setEnabled(false);
    Action("AccFiltrarEmer")->setChecked(false);
    filters_.Emergency = false;
    ApplyFilters();
    FocusGrid();
}

// --- Group list ----------------------------------------------------------------------------------------

void TFormDirecciones::ReloadGroupTree() {
    std::vector<TGroupRow> rows;
    if (groups_ != nullptr && groups_->Active()) {
        // Reading the groups moves the table's current record. The bookmark puts it back
        // afterwards, and with the controls disabled the widgets bound to the table do not follow
        // the walk. An empty bookmark, as from an empty table, is not used.
        const TBookmark mark = groups_->GetBookmark();
        groups_->DisableControls();
        for (groups_->First(); !groups_->Eof(); groups_->Next()) {
            TGroupRow row;
            row.IdGrupo = groups_->FieldByName("IdGrupo")->AsInteger();
            row.Grupo = groups_->FieldByName("Grupo")->AsString();
            // A group without a parent field or with a null parent keeps the row's default, and so
            // does the icon below.
            if (const TField* parent = groups_->FindField("pPadre"); parent != nullptr && !parent->IsNull())
                row.Parent = parent->AsInteger();
            if (const TField* icon = groups_->FindField("IndIcono"); icon != nullptr && !icon->IsNull())
                row.IndIcono = icon->AsInteger();
            rows.push_back(row);
        }
        if (!mark.empty()) groups_->GotoBookmark(mark);
        groups_->EnableControls();
    }
    tree_ = std::make_unique<TGroupTree>(rows, Comun::Options().chbIconoGrupoPadre);
    lbGrupos->clear();
    std::vector<QTreeWidgetItem*> items(tree_->All().size(), nullptr);
    std::vector<int> order = tree_->Roots();
    // The list grows while it is walked: the children of a node are added at its end. Roots 0 and
    // 3, with node 1 below 0, give the order 0, 3, 1. A parent is therefore made before its
    // children, which need its item.
    for (std::size_t k = 0; k < order.size(); ++k) {
        const TGroupTreeNode& node = tree_->All()[order[k]];
        auto* item = node.ShownParent ? new QTreeWidgetItem(items[*node.ShownParent]) : new QTreeWidgetItem(lbGrupos);
        item->setText(0, QString::fromStdString(node.Row.Grupo));
        item->setToolTip(0, item->text(0));
        // The key stored here is what GroupTreeClicked and GroupComboClicked go by when they
        // choose or mark a group.
        item->setData(0, Qt::UserRole, node.Row.IdGrupo);
        // A group without a picture of its own shows the blank one its
        // negative index names.
        if (const int image = std::abs(node.Image);
            Comun::Options().chbIconosGrupos && image > 0 && image < groupImages_.Count())
            item->setIcon(0, groupImages_.Icon(image));
        items[order[k]] = item;
        for (int child : node.Children) order.push_back(child);
    }
    // The group combo lists the groups by name; the key is IdGrupo.
    const QVariant selected = DBLuGrupo->currentData();
    // Clearing loses the selection, so its key was taken just before and is looked up again at the
    // end.
    DBLuGrupo->clear();
    std::vector<const TGroupRow*> byName;
    for (const TGroupTreeNode& node : tree_->All()) byName.push_back(&node.Row);
    // Sorted without regard to case; groups with the same name keep the order they have in the
    // tree. The pointers refer to nodes of tree_, which does not change before the combo is
    // filled.
    std::stable_sort(byName.begin(), byName.end(), [](const TGroupRow* a, const TGroupRow* b) {
        return QString::fromStdString(a->Grupo).compare(QString::fromStdString(b->Grupo), Qt::CaseInsensitive) < 0;
    });
    for (const TGroupRow* row : byName) DBLuGrupo->addItem(QString::fromStdString(row->Grupo), row->IdGrupo);
    // Filling an empty combo selects its first entry, so the selection has to be set either way. A
    // group that has been deleted is not found, and -1 leaves the combo blank.
    DBLuGrupo->setCurrentIndex(selected.isValid() ? DBLuGrupo->findData(selected) : -1);
}

void TFormDirecciones::GroupTreeClicked(QTreeWidgetItem* item) {
    // The mark set by eventFilter is used up here, so one press chooses at most one group, and a
    // click signal without a proper press is ignored.
    const bool clicked = treeClick_;
    treeClick_ = false;
    if (!clicked || item == nullptr) return;
    // The node names its group by key: two groups may share a name.
    SelectGroup(item->data(0, Qt::UserRole).toInt());
    // Choosing a group moves the focus to the contact list. It comes back here, so the user can go
    // on through the groups with the keyboard.
    if (PanelListaGrupos->isVisible()) lbGrupos->setFocus();
}

bool TFormDirecciones::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lbGrupos->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            QTreeWidgetItem* item = lbGrupos->itemAt(mouse->position().toPoint());
            // Only a left press inside the item's own rectangle counts. The expand arrow and the
            // space beside the items lie outside it, so opening a branch does not change the
            // filter.
            treeClick_ = mouse->button() == Qt::LeftButton && item != nullptr &&
                         lbGrupos->visualItemRect(item).contains(mouse->position().toPoint());
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            // The first click of a double click has already chosen the group, so the second one is
            // kept from doing it again.
            treeClick_ = false;
        }
    } else if (watched == lbGrupos && event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && lbGrupos->currentItem() != nullptr) {
            // Return has no mouse press behind it, so the mark is set by hand for this one call.
            // Both the main Return key and the one of the number pad are accepted.
            treeClick_ = true;
            GroupTreeClicked(lbGrupos->currentItem());
            treeClick_ = false;
        }
    }
    return tFormMdi::eventFilter(watched, event);
}

// --- Information pages ---------------------------------------------------------------------------------

void TFormDirecciones::ApplyPanelHeight() {
    const int total = Splitter->height();
    // The list keeps at least its minimum. In a splitter 600 high a wanted height of 580 becomes
    // 530, and the list gets 70. The inner max covers a splitter lower than the minimum, since
    // clamp needs an upper bound that is not below the lower one.
    const int height = std::clamp(panel_.Height, 0, std::max(0, total - kSplitterMinimum));
    // Height 0 stands for the panel being closed, so it is hidden altogether.
    PanelInfo->setVisible(panel_.Height != 0);
    Splitter->setSizes({std::max(kSplitterMinimum, total - height), height});
    Splitter->handle(1)->setVisible(panel_.SplitterVisible());
}

void TFormDirecciones::SelectInfoPage(int index) {
    // The height the user dragged to is taken before the page changes, because ApplyPanelHeight
    // below lays the panel out from panel_ and would lose it. A closed panel has no height worth
    // noting.
    if (PanelInfo->isVisible() && panel_.Height > 0) panel_.Height = Splitter->sizes().value(1, panel_.Height);
    // panel_ is told the page being left first, so that Select decides from the true state. The
    // page it settles on is then shown and laid out.
    panel_.Page = pcInfo->currentIndex();
    panel_.Select(index);
    pcInfo->setCurrentIndex(panel_.Page);
    ApplyPanelHeight();
    Comun::CheckActivePageItem(MenuInfo, EntryMenu("OpcVentanaInfo"), pcInfo);
    ShowPhoto();
    FocusGrid();
}

void TFormDirecciones::RefreshRecordView() {
    // Nothing is done before the first show, with a closed query, or while controls are disabled
    // because code is walking through the records.
    if (!shown_ || !query_.Active() || query_.ControlsDisabled()) return;
    // The menus show the copy command outside its add menu too: it follows
    // the records, not only that menu's opening.
    Action("AccCopiar")->setEnabled(!query_.IsEmpty());
    const TDataSetContact contact(query_);
    const int type = contact.Text("pTipoContacto").empty() ? 3 : std::atoi(contact.Text("pTipoContacto").c_str());
    // The type decides which of the company, contacts and professional tabs show, and which tab is
    // active if the current one goes away. A contact without a type counts as 3.
    const TGeneral2Tabs tabs = General2TabsFor(type, pcGeneral2->currentIndex());
    const std::array<bool, 3> visible = {tabs.Empresa, tabs.Contactos, tabs.Profesional};
    // Only the first three tabs come and go with the type; the phone, email and web tabs stay
    // visible.
    for (int tab = 0; tab < 3; ++tab)
        if (pcGeneral2->isTabVisible(tab) != visible[tab]) pcGeneral2->setTabVisible(tab, visible[tab]);
    pcGeneral2->setCurrentIndex(tabs.Active);

    FillPageFields();
    TQtCategoryChecks checks(*sbCategorias->widget());
    if (!query_.IsEmpty()) data_.LoadCategoryChecks(query_, checks);
    for (auto& memo : memoGrids_) memo->Reload();
    ShowPhoto();
    ShowLocalTimes();
    ShowRecordObject();
    if (pcInfo->currentIndex() == ipHistorial) FilterRecordHistory();

    // The spreadsheet waits until the selection has rested.
    if (query_.State() == dsBrowse && pcInfo->currentIndex() == ipHojaCalc) {
        // The sheet of the previous contact is cleared at once, so it does not stand beside
        // another contact's data while the timer waits. shownSheetId_ of 0 means the page is
        // already empty.
        if (shownSheetId_ != 0) {
            if (cxSSBook != nullptr)
                UtilDevExpress::ClearSpreadsheet(*cxSSBook);
            else if (hooks_.ShowSpreadsheet)
                hooks_.ShowSpreadsheet(HojaCalcPage, 0);
        }
        shownSheetId_ = 0;
        // Notes the contact for which the wait begins. AfterScrollTimer loads only if this contact
        // is still the current one.
        pendingSheetId_ = CurrentId();
        AfterScrollTimer_->Start();
    } else {
        // On another page, or during an edit, a waiting load is dropped.
        AfterScrollTimer_->Stop();
    }
    if (pcInfo->currentIndex() == ipTodos) FillRecordView();
    // The communicate menus are not built for each record passed. Clearing the tag has them built
    // when they are next opened.
    menus_.Tag = 0;
    // Comes after the category boxes have been loaded, because the mark of the category page is
    // worked out from their ticks.
    MarkPages();
}

void TFormDirecciones::AfterScrollTimer() {
    // Stopped first, so each start leads to one run; the branch below starts it again when needed.
    AfterScrollTimer_->Stop();
    try {
        if (!shown_ || query_.State() != dsBrowse || pcInfo->currentIndex() != ipHojaCalc || query_.ControlsDisabled())
            return;
        const std::int32_t id = CurrentId();
        // The selection has moved during the wait. The new contact gets a full interval of its own
        // before its sheet is loaded.
        if (id != pendingSheetId_) {
            pendingSheetId_ = id;
            AfterScrollTimer_->Start();
            return;
        }
        if (cxSSBook != nullptr && id == 0)
            UtilDevExpress::ClearSpreadsheet(*cxSSBook);
        else if (cxSSBook != nullptr)
            UtilDevExpress::LoadSpreadsheetFromBlobs(*cxSSBook, data_.DataSet("TblBlobs"), kModule, id, "");
        else if (hooks_.ShowSpreadsheet)
            hooks_.ShowSpreadsheet(HojaCalcPage, id);
        // Reached only when the load did not throw. After a failure the id stays 0, and the next
        // refresh has nothing to clear.
        shownSheetId_ = id;
    } catch (...) {  // the page stays empty
    }
}

void TFormDirecciones::FillPageFields() {
    const TDataSetContact contact(query_);
    // Each kind of widget is filled in its own way. The list was gathered while the pages were
    // built, so a new field on a page needs no change here.
    for (const auto& [widget, field] : pageFields_) {
        const QString text = QString::fromStdString(contact.Text(field));
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            edit->setText(text);
            // Setting a text leaves the cursor at its end, and a long value would then show its
            // tail; moving it to the start shows the beginning.
            edit->setCursorPosition(0);
        } else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) {
            memo->setPlainText(text);
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            label->setText(text);
        }
    }
    // The document as stored: formatted text, or plain text of older records.
    const TField* document = query_.IsEmpty() ? nullptr : query_.FindField("mDocRtf");
    // Also called with an empty text, so the document of the previous contact goes away.
    ShowStoredDocument(*mDocRtf, document != nullptr && !document->IsNull() ? document->AsString() : std::string());
    for (const char* name : {"chbEmergenciaEmpresa", "chbEmergenciaProfesional"})
        if (auto* box = findChild<QCheckBox*>(name)) box->setChecked(contact.Filled("FEMERGENCIA"));
    const std::string stored = query_.IsEmpty() ? "" : [&] {
        const TField* field = query_.FindField("Imagen");
        return field != nullptr && !field->IsNull() ? field->AsString() : std::string();
    }();
    QPixmap picture;
    // The bytes are decoded as JPEG whatever they hold. If that fails or nothing is stored, the
    // empty pixmap set below clears the picture of the previous record.
    if (!stored.empty()) picture.loadFromData(reinterpret_cast<const uchar*>(stored.data()), static_cast<uint>(stored.size()), "JPEG");
    Imagen->setPixmap(picture);
}

void TFormDirecciones::ShowRecordObject() {
    // Loaded at every record change, whatever page shows: the embedded-document
    // commands act on what the panel holds.
    if (FormIconoOle == nullptr) return;
    try {
        FormIconoOle->ShowRecordObject(&query_, "BlobOle", findChild<QLabel*>("LblNumBytesOle"));
    } catch (const std::exception&) {  // a document that cannot be read shows no icon
    }
}

bool TFormDirecciones::ContactHasSpreadsheet() {
    const std::int32_t id = CurrentId();
    if (id == 0) return false;
    // A hook, when given, answers in place of the stored blobs. MarkPages uses the answer for the
    // mark on the spreadsheet page.
    if (hooks_.HasSpreadsheet) return hooks_.HasSpreadsheet(id);
    return Comun::HasBlob(data_, Comun::kBlobSpreadsheet, query_);
}

namespace {

// The record view's rows: categories, their sections, and the fields of
// each row (several fields share a row side by side).
enum class TViewCell { Text, Flag, Dial, Open, Memo, Offset, Type };
// Kind decides how a field appears in the record view. A Flag shows a tick, and only when set;
// Type shows an icon and a name; Offset shows a local time. Dial and Open add a button that uses
// the value, and Memo adds one that opens the communicate dialog at Page.
struct TViewField {
    const char* Field;
    TViewCell Kind = TViewCell::Text;
    int Page = -1;  // memos: the communicate dialog's page; -1 no button
};
// Sections of the same category must follow each other in the list, because FillRecordView writes
// a category heading each time the category changes.
struct TViewSection {
    const char* Category;  // empty: a category of its own
    const char* Caption;
    std::vector<std::vector<TViewField>> Rows;
};

const std::vector<TViewSection>& RecordViewSections() {
    using K = TViewCell;
    // The page numbers of the memos, 0 to 7, are the same as those in the table of memo grids in
    // BuildInfoPages and have to be changed together. mBancos has none and gets no button.
    static const std::vector<TViewSection> sections = {
        {"", "", {{{"NOMBRE"}}, {{"sGrupo"}, {"pTipoContacto", K::Type}}, {{"OCUPACION"}}, {{"sCodigo"}}}},
        {"Général", "Information générale",
         {{{"fNombreCompuesto", K::Flag}}, {{"sSaludo"}}, {{"sNombrePropio"}}, {{"sApellido1"}}, {{"sApellido2"}},
          {{"sSufijo"}}, {{"FEMERGENCIA", K::Flag}}, {{"fPDA", K::Flag}}}},
        {"Général", "Communication générale",
         {{{"TELEFONO", K::Dial}, {"TELEFONO2", K::Dial}}, {{"ExtTelefono"}, {"ExtTelefono2"}},
          {{"MOVIL", K::Dial}, {"FAX", K::Dial}}, {{"mTelefonos", K::Memo, 0}}, {{"sEmailPpal", K::Open}},
          {{"meMail", K::Memo, 2}}, {{"sWebPpal", K::Open}}, {{"mWeb", K::Memo, 4}}}},
        {"Général", "Information d'entreprise",
         {{{"CONTACTO"}}, {{"Puesto"}}, {{"sIdEmpresa"}}, {{"mContactos", K::Memo, 6}}}},
        {"Général", "Information professionnelle",
         {{{"Empresa"}}, {{"Cargo"}}, {{"Departamento"}}, {{"sOficina"}}, {{"sJefe"}}, {{"sAsistente"}}}},
        {"Général", "Adresse générale",
         {{{"mDireccion"}}, {{"CODIGO"}}, {{"POBLACION"}}, {{"PROVINCIA"}}, {{"sPais"}}, {{"DesfaseHora", K::Offset}}}},
        {"Personnel", "Information personnelle",
         {{{"sSexo"}}, {{"sApodo"}}, {{"FECHANACIM"}}, {{"FAVISONACIM", K::Flag}}, {{"Conyuge"}},
          {{"FechaAniversario"}}, {{"fAniversario", K::Flag}}, {{"DNI"}}, {{"SegSocial"}}, {{"mHijos"}}}},
        {"Personnel", "Communication personnelle",
         {{{"sTfnoPers", K::Dial}, {"sTfno2Pers", K::Dial}}, {{"sMovilPers", K::Dial}, {"sFaxPers", K::Dial}},
          {{"mTelefonosPers", K::Memo, 1}}, {{"sEmailPpalPers", K::Open}}, {{"meMailPers", K::Memo, 3}},
          {{"sWebPpalPers", K::Open}}, {{"mWebPers", K::Memo, 5}}}},
        {"Personnel", "Adresse personnelle",
         {{{"mDireccionPers"}}, {{"sCodigoPers"}}, {{"sPoblacionPers"}}, {{"sProvinciaPers"}}, {{"sPaisPers"}},
          {{"DesfaseHoraPers", K::Offset}}}},
        {"", "Confidentiel", {{{"mBancos", K::Memo}}, {{"mPasswords", K::Memo, 7}}}},
        {"", "Additionnel",
         {{{"ATRIBUTOS"}}, {{"mCampoUsuario1"}}, {{"mCampoUsuario2"}}, {{"mCampoUsuario3"}}, {{"mCampoUsuario4"}},
          {{"mCampoUsuario5"}}, {{"mCampoUsuario6"}}, {{"mCampoUsuario7"}}, {{"mCampoUsuario8"}},
          {{"mCampoUsuario9"}}, {{"mCampoUsuario10"}}}},
        {"", "Divers",
         {{{"Notas"}}, {{"NOTASMINI"}}, {{"NumHistoriales"}}, {{"fBlobOle", K::Flag}}, {{"FechaModif"}}}},
    };
    return sections;
}

QIcon FlagIcon() {
    QPixmap pixmap(14, 14);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x2e, 0x8b, 0x57), 2.5));
    painter.drawPolyline(QPolygonF({QPointF(2, 7), QPointF(6, 11), QPointF(12, 3)}));
    return QIcon(pixmap);
}

}  // namespace

std::string TFormDirecciones::RecordViewText(const std::string& field) const {
    // A field the data module shows in its own way (memo lists, protected
    // cells masked) gives that text; another memo its text.
    const TField* found = query_.IsEmpty() ? nullptr : query_.FindField(field);
    if (found != nullptr && !found->IsNull() && found->OnGetText) return found->DisplayText();
    return TDataSetContact(query_).Text(field);
}

void TFormDirecciones::FillRecordView() {
    // The view is built anew for each record. Spans are cleared as well as rows, because a span
    // left from an old heading would cover the cells of a new row.
    cxVerticalGrid->clearSpans();
    cxVerticalGrid->setRowCount(0);
    if (!query_.Active() || query_.IsEmpty()) return;
    const TDataSetContact contact(query_);
    const auto heading = [this](const QString& caption, bool sub) {
        const int row = cxVerticalGrid->rowCount();
        cxVerticalGrid->insertRow(row);
        auto* item = new QTableWidgetItem(sub ? "   " + caption : caption);
        QFont font = item->font();
        font.setBold(true);
        item->setFont(font);
        item->setBackground(sub ? QColor(0xf0, 0xf2, 0xf7) : QColor(0xdc, 0xe2, 0xee));
        // The heading's level is stored with it: 1 for a category or a section outside one, 2 for
        // a section within a category. Ordinary rows have no such value and read as 0. Folding,
        // clicking and printing all go by this number.
        item->setData(Qt::UserRole, sub ? 2 : 1);
        cxVerticalGrid->setItem(row, 0, item);
        cxVerticalGrid->setSpan(row, 0, 1, 2);
        return row;
    };
    // Makes the button beside a value. The value is fixed in the handler, which is enough because
    // the rows are made again for each record.
    const auto buttonFor = [this](QWidget* parent, const TViewField& field, const std::string& value) -> QToolButton* {
        auto* button = new QToolButton(parent);
        button->setAutoRaise(true);
        button->setObjectName(QString("Btn") + field.Field + "Vista");
        if (field.Kind == TViewCell::Memo) {
            button->setText("…");
            button->setToolTip("Contacter le contact");
            button->setEnabled(static_cast<bool>(hooks_.ShowCommunicate));
            connect(button, &QToolButton::clicked, this, [this, page = field.Page] {
                if (hooks_.ShowCommunicate) hooks_.ShowCommunicate(0, page, -1);
            });
            return button;
        }
        const bool dial = field.Kind == TViewCell::Dial;
        button->setText(dial ? "☎" : "@");
        connect(button, &QToolButton::clicked, this, [this, value, dial] { OpenValue(value, dial); });
        return button;
    };

    // Starts with a text that no section uses. An empty string would not do, since it is the real
    // value for sections outside a category.
    std::string category = "-";
    int categoryRow = -1;
    for (const TViewSection& section : RecordViewSections()) {
        if (section.Category != category) {
            // A category without a filled row is dropped with its rows.
            if (categoryRow >= 0 && cxVerticalGrid->rowCount() == categoryRow + 1) cxVerticalGrid->removeRow(categoryRow);
            category = section.Category;
            categoryRow = -1;
            if (!category.empty()) categoryRow = heading(QString::fromStdString(category), false);
        }
        // A section outside a category is a heading of the first level itself and is not indented.
        const bool sub = !category.empty();
        const QString caption = *section.Caption == '\0'
                                    ? QString::fromStdString(Comun::ModuleNamesSingular().size() > kModule
                                                                 ? Comun::ModuleNamesSingular()[kModule]
                                                                 : "Adresse")
                                    : QString(section.Caption);
        // The heading is written before it is known whether the section has content, and is taken
        // away at the end of the loop if no row has followed it.
        const int sectionRow = heading(caption, sub);
        for (const std::vector<TViewField>& fields : section.Rows) {
            QStringList captions, texts;
            std::vector<std::pair<const TViewField*, std::string>> shown;
            for (const TViewField& field : fields) {
                std::string text;
                if (field.Kind == TViewCell::Flag) {
                    if (!contact.Filled(field.Field)) continue;
                } else if (field.Kind == TViewCell::Type) {
                    int type = 0;
                    if (!HasTypeIcon(contact.Text(field.Field), &type)) continue;
                    text = kTypeNames[type];
                } else if (std::string_view(field.Field) == "ATRIBUTOS") {
                    const std::string names = data_.GetContactCategoryNames();
                    // The categories row prints even for a contact without any, so the section it
                    // stands in does not disappear as other empty ones do.
                    text = names.empty() ? "Aucune" : names;
                } else if (field.Kind == TViewCell::Offset) {
                    text = contact.Text(field.Field);
                    bool number = false;
                    // A whole number is replaced by the time at that offset from now. Another text
                    // is shown as it is stored.
                    const int offset = QString::fromStdString(text).trimmed().toInt(&number);
                    if (number) text = Comun::FormatTimeAtOffset(offset, WindowClockNow());
                } else {
                    text = RecordViewText(field.Field);
                }
                // A set flag has no text but still belongs in the row; any other field without
                // text is left out.
                if (field.Kind != TViewCell::Flag && text.empty()) continue;
                captions << QString::fromStdString(field.Kind == TViewCell::Type ? "Type" : FieldCaption(query_, field.Field));
                texts << QString::fromStdString(text).replace("\r\n", " · ").replace('\n', " · ");
                // For phones and addresses the stored value is kept, because the button acts on
                // it. The text cell has the display text instead, which may differ.
                shown.emplace_back(&field, field.Kind == TViewCell::Dial || field.Kind == TViewCell::Open
                                               ? contact.Text(field.Field)
                                               : text);
            }
            // Fields that share a row are dropped one by one, and the row itself only when none of
            // them is left.
            if (shown.empty()) continue;
            const int row = cxVerticalGrid->rowCount();
            cxVerticalGrid->insertRow(row);
            auto* header = new QTableWidgetItem(captions.join(" | "));
            // The field name is stored beside the caption. PrintRecordView recognises the picture
            // rows by it.
            header->setData(Qt::UserRole + 1, QString(fields.front().Field));
            cxVerticalGrid->setItem(row, 0, header);
            // This item holds the full text even where a widget is laid over the cell below, since
            // copying and printing read the item and not the widget.
            auto* value = new QTableWidgetItem(texts.join(" | "));
            value->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            cxVerticalGrid->setItem(row, 1, value);
            const TViewField& first = *shown.front().first;
            if (first.Kind == TViewCell::Offset) {
                bool number = false;
                const int offset = QString::fromStdString(contact.Text(first.Field)).trimmed().toInt(&number);
                // A contact in another time zone stands out in bold red; offset 0 looks like any
                // other row.
                if (number && offset != 0) {
                    QFont font = value->font();
                    font.setBold(true);
                    value->setFont(font);
                    value->setForeground(Qt::red);
                }
            }
            // Icons and buttons stand beside the text.
            const bool flagged = std::any_of(shown.begin(), shown.end(), [](const auto& part) {
                return part.first->Kind == TViewCell::Flag || part.first->Kind == TViewCell::Type;
            });
            const bool buttons = std::any_of(shown.begin(), shown.end(), [](const auto& part) {
                const TViewCell kind = part.first->Kind;
                return kind == TViewCell::Dial || kind == TViewCell::Open ||
                       (kind == TViewCell::Memo && part.first->Page >= 0);
            });
            if (!flagged && !buttons) continue;
            auto* cell = new QWidget;
            // The widget fills its own background, otherwise the text of the item beneath it would
            // show through.
            cell->setAutoFillBackground(true);
            auto* line = new QHBoxLayout(cell);
            line->setContentsMargins(4, 0, 2, 0);
            line->setSpacing(4);
            for (const auto& [field, text] : shown) {
                if (field->Kind == TViewCell::Type) {
                    int type = 0;
                    HasTypeIcon(contact.Text(field->Field), &type);
                    auto* icon = new QLabel(cell);
                    icon->setPixmap(TypeIcon(type).pixmap(16, 16));
                    line->addWidget(icon);
                }
                if (field->Kind == TViewCell::Flag) {
                    auto* icon = new QLabel(cell);
                    icon->setPixmap(FlagIcon().pixmap(14, 14));
                    line->addWidget(icon);
                }
                auto* label = new QLabel(QString::fromStdString(field->Kind == TViewCell::Flag ? "" : text)
                                             .replace("\r\n", " · ")
                                             .replace('\n', " · "),
                                         cell);
                // A label would take a text with tags for formatted text. As plain text, the
                // contact's data shows exactly as stored.
                label->setTextFormat(Qt::PlainText);
                // The last field takes the spare width, so the fields before it stay close to
                // their icons and buttons.
                line->addWidget(label, field == shown.back().first ? 1 : 0);
                const TViewCell kind = field->Kind;
                if (kind == TViewCell::Dial || kind == TViewCell::Open || (kind == TViewCell::Memo && field->Page >= 0))
                    line->addWidget(buttonFor(cell, *field, text));
            }
            cxVerticalGrid->setCellWidget(row, 1, cell);
        }
        // Only the heading itself is there, so no field of the section was filled. With such
        // headings gone, the same test tells whether a whole category is empty.
        if (cxVerticalGrid->rowCount() == sectionRow + 1) cxVerticalGrid->removeRow(sectionRow);
    }
    if (categoryRow >= 0 && cxVerticalGrid->rowCount() == categoryRow + 1) cxVerticalGrid->removeRow(categoryRow);

    // The picture of the record.
    const TField* imageField = query_.FindField("Imagen");
    const std::string stored = imageField != nullptr && !imageField->IsNull() ? imageField->AsString() : std::string();
    QImage picture;
    // No format is given, so Qt detects it from the data.
    if (!stored.empty()) picture.loadFromData(reinterpret_cast<const uchar*>(stored.data()), static_cast<int>(stored.size()));
    if (!picture.isNull()) {
        heading("Image", false);
        const int row = cxVerticalGrid->rowCount();
        cxVerticalGrid->insertRow(row);
        cxVerticalGrid->setRowHeight(row, 150);
        auto* header = new QTableWidgetItem(QString::fromStdString(contact.Label("Imagen")));
        header->setData(Qt::UserRole + 1, QString("Imagen"));
        cxVerticalGrid->setItem(row, 0, header);
        auto* cell = new QLabel;
        cell->setObjectName("ImagenVista");
        cell->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Scaled to the row height of 150: a picture of 600 by 300 becomes 300 by 150. The max
        // avoids a division by zero.
        cell->setPixmap(QPixmap::fromImage(picture.scaled(picture.width() * 150 / std::max(1, picture.height()), 150,
                                                          Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        cxVerticalGrid->setCellWidget(row, 1, cell);
    }
    // The photo, drawn from its file at the cell's top-left corner.
    const std::string path = contact.Text("mFoto");
    const QImage photo = ReadPicture(path);
    if (!photo.isNull()) {
        heading("Photo", false);
        const int row = cxVerticalGrid->rowCount();
        cxVerticalGrid->insertRow(row);
        cxVerticalGrid->setRowHeight(row, 150);
        const int width = cxVerticalGrid->columnWidth(0);
        // The photo stands in the caption column, so that column's width limits it, and its path
        // goes into the value column. PrintRecordView reads the path from there again.
        const TPhotoSize size = PhotoFit(width, 150, photo.width(), photo.height());
        auto* cell = new QLabel;
        cell->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        cell->setPixmap(QPixmap::fromImage(photo.scaled(size.Width, size.Height)));
        auto* header = new QTableWidgetItem;
        header->setData(Qt::UserRole + 1, QString("mFoto"));
        cxVerticalGrid->setItem(row, 0, header);
        cxVerticalGrid->setCellWidget(row, 0, cell);
        cxVerticalGrid->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(path)));
    }
    // The rows are new and all visible, so the folds the user chose are applied to them again.
    ApplyRecordViewFolds();
}

void TFormDirecciones::RecordViewPopup(const QPoint& at) {
    Action("OpcInforme")->setEnabled(query_.Active() && !query_.IsEmpty());
    // A value cell gives the text it shows; a picture has none.
    copiedText_.clear();
    const QModelIndex index = cxVerticalGrid->indexAt(at);
    // Headings span both columns and are left out by the span test. The row of the stored picture
    // has no item in the value column, so it gives no text and the copy command stays disabled.
    if (index.isValid() && index.column() == 1 && cxVerticalGrid->columnSpan(index.row(), 0) == 1)
        if (const QTableWidgetItem* item = cxVerticalGrid->item(index.row(), 1)) copiedText_ = item->text().toStdString();
    Action("OpcCopiar")->setEnabled(!copiedText_.empty());
}

void TFormDirecciones::FoldRecordView(bool fold) {
    // Folded, only the categories and the sections outside them show, for
    // this contact and the next ones.
    foldedHeadings_.clear();
    if (fold) {
        // All headings of the first level are folded, including those this contact does not show,
        // so they are closed when a later contact has them.
        for (const TViewSection& section : RecordViewSections())
            if (*section.Category != '\0')
                foldedHeadings_.insert(QString::fromUtf8(section.Category));
            else if (*section.Caption != '\0')
                foldedHeadings_.insert(QString::fromUtf8(section.Caption));
        // Adds the first-level headings whose captions are not in the table: the first section,
        // named after the module, and the image and photo headings.
        for (int row = 0; row < cxVerticalGrid->rowCount(); ++row)
            if (const QTableWidgetItem* header = cxVerticalGrid->item(row, 0);
                header != nullptr && header->data(Qt::UserRole).toInt() == 1)
                foldedHeadings_.insert(header->text().trimmed());
    }
    ApplyRecordViewFolds();
}

void TFormDirecciones::ToggleRecordViewHeading(int row) {
    const QTableWidgetItem* header = cxVerticalGrid->item(row, 0);
    // Level 0 is an ordinary row, so clicking a value does not fold anything.
    if (header == nullptr || header->data(Qt::UserRole).toInt() == 0) return;
    const QString caption = header->text().trimmed();
    // erase tells whether the caption was there: if it was, the heading opens; if not, it is added
    // and the heading closes. Captions are kept instead of row numbers because the rows change
    // with each contact.
    if (!foldedHeadings_.erase(caption)) foldedHeadings_.insert(caption);
    ApplyRecordViewFolds();
}

void TFormDirecciones::ApplyRecordViewFolds() {
    // A folded heading hides the rows below it down to the next heading of
    // its level or above.
    int foldedLevel = 0;
    for (int row = 0; row < cxVerticalGrid->rowCount(); ++row) {
        const QTableWidgetItem* header = cxVerticalGrid->item(row, 0);
        const int level = header != nullptr ? header->data(Qt::UserRole).toInt() : 0;
        // The order of these steps matters. With "Général" folded at level 1, its sections at
        // level 2 stay hidden, and "Personnel" at level 1 ends the fold before its own row is set.
        // A fold starts only after the row is set, so the folded heading itself stays visible.
        if (level > 0 && foldedLevel > 0 && level <= foldedLevel) foldedLevel = 0;
        cxVerticalGrid->setRowHidden(row, foldedLevel > 0);
        if (level > 0 && foldedLevel == 0 && foldedHeadings_.count(header->text().trimmed())) foldedLevel = level;
    }
}

void TFormDirecciones::PrintRecordView() {
    if (!query_.Active() || query_.IsEmpty()) return;
    // The rows as the view shows them; the pictures come again from the
    // record and the photo's file, at the printer's resolution.
    constexpr double kPictureRow = 150 * 25.4 / 96;  // the view's 150 pixels, in millimetres
    std::vector<UtilDevExpress::TRecordRow> rows;
    for (int row = 0; row < cxVerticalGrid->rowCount(); ++row) {
        // Rows hidden by a fold do not print, so the paper follows the view.
        if (cxVerticalGrid->isRowHidden(row)) continue;
        const QTableWidgetItem* header = cxVerticalGrid->item(row, 0);
        const QTableWidgetItem* value = cxVerticalGrid->item(row, 1);
        UtilDevExpress::TRecordRow printed;
        printed.Level = header != nullptr ? header->data(Qt::UserRole).toInt() : 0;
        printed.Caption = header != nullptr ? header->text().trimmed().toStdString() : std::string();
        printed.Value = value != nullptr ? value->text().toStdString() : std::string();
        const QString field = header != nullptr ? header->data(Qt::UserRole + 1).toString() : QString();
        if (field == "Imagen") {
            const TField* stored = query_.FindField("Imagen");
            if (stored != nullptr && !stored->IsNull()) {
                const std::string bytes = stored->AsString();
                printed.Picture.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()));
            }
            // 150 pixels at 96 to the inch are about 39.7 millimetres, so a picture row on paper
            // has the height it has on the screen.
            printed.PictureHeight = kPictureRow;
        } else if (field == "mFoto") {
            // Value is the path taken from the second column just above. The picture goes into
            // cell 0, as in the view.
            printed.Picture = ReadPicture(printed.Value);
            printed.PictureCell = 0;
            printed.PictureHeight = kPictureRow;
        }
        rows.push_back(std::move(printed));
    }
    // The caption column prints 15 % wider than it shows.
    const double share = std::nearbyint(cxVerticalGrid->columnWidth(0) * 1.15) /
                         std::max(1, cxVerticalGrid->viewport()->width());
    UtilDevExpress::TReportParts parts;
    parts.Title = GetCurrentTitle();
    parts.HeaderLeft = ModuleName(kModule);
    parts.HeaderRight = ReportHeaderText();
    parts.FooterLeft = ReportFooterText();
    const auto* printer = findChild<UtilDevExpress::TComponentPrinter*>("dxPrinter", Qt::FindDirectChildrenOnly);
    // Without a printer component or a page set in it, a null page is passed on.
    const report::TQRPage* page = printer != nullptr && printer->Page ? &*printer->Page : nullptr;
    try {
        // The share is that of the caption column: 220 pixels in a view 800 wide give 253 / 800,
        // about 0.32. The limits keep a very narrow or very wide column from squeezing the other
        // on paper.
        UtilDevExpress::PrintRecordRows(rows, std::clamp(share, 0.2, 0.5), parts, false, page);
    } catch (const std::exception&) {  // a report that cannot be made prints nothing
    }
}

void TFormDirecciones::ShowPhoto() {
    // The file is read only while the photo can be seen. That is why this is called when the page
    // changes, when the inner tab changes and when the record changes.
    if (pcInfo->currentIndex() != ipPersonal2 || pcPersonal2->currentIndex() != ppPersonal) return;
    // Cleared first, so a contact without a photo, or with one that cannot be read, does not show
    // the previous one.
    Foto->clear();
    const std::string path = query_.Active() && !query_.IsEmpty() ? TDataSetContact(query_).Text("mFoto") : "";
    const QImage picture = ReadPicture(path);
    if (!picture.isNull())
        Foto->setPixmap(QPixmap::fromImage(picture.scaled(Foto->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    if (auto* edit = findChild<QLineEdit*>("edmFoto")) edit->setToolTip(QString::fromStdString(path));
}

void TFormDirecciones::ShowLocalTimes() {
    const TDataSetContact contact(query_);
    const TDateTime now = WindowClockNow();
    for (const auto& [edit, field] : {std::pair{edHora, "DesfaseHora"}, std::pair{edHoraPers, "DesfaseHoraPers"}}) {
        const std::string text = contact.Text(field);
        bool number = false;
        const int offset = QString::fromStdString(text).trimmed().toInt(&number);
        // An empty offset gives an empty time, a whole number the time at that offset, and any
        // other text is repeated as stored.
        edit->setText(text.empty() ? QString()
                      : number     ? QString::fromStdString(Comun::FormatTimeAtOffset(offset, now))
                                   : QString::fromStdString(text));
        QPalette palette = edit->palette();
        // Red marks an offset other than 0. The normal colour is taken from an ordinary edit of
        // the page, which also undoes the red left by the previous contact.
        palette.setColor(QPalette::Text, number && offset != 0 ? QColor(Qt::red)
                                                               : findChild<QLineEdit*>("edTELEFONO")->palette().color(QPalette::Text));
        edit->setPalette(palette);
    }
}

void TFormDirecciones::MarkPages() {
    const TDataSetContact contact(query_, ContactHasSpreadsheet());
    TQtCategoryChecks checks(*sbCategorias->widget());
    const TPageMarks marks = MarkFilledPages(contact, query_.IsEmpty() ? "" : data_.BuildCategoryString(checks));
    // Made at the first call and then shared, so it is not painted again for each record. At that
    // moment the application object exists, which a pixmap needs.
    static const QIcon mark = MarkIcon();
    for (int page = 0; page < kInfoPageCount; ++page) pcInfo->setTabIcon(page, marks.Pages[page] ? mark : QIcon());
    // The limits 6, 4 and 2 are the numbers of tabs in the three inner sets and have to grow with
    // them.
    for (int tab = 0; tab < 6; ++tab) pcGeneral2->setTabIcon(tab, marks.General2[tab] ? mark : QIcon());
    for (int tab = 0; tab < 4; ++tab) pcPersonal2->setTabIcon(tab, marks.Personal2[tab] ? mark : QIcon());
    for (int tab = 0; tab < 2; ++tab) pcSeguridad->setTabIcon(tab, marks.Seguridad[tab] ? mark : QIcon());
}

// --- Communicate --------------------------------------------------------------------------------------

void TFormDirecciones::OpenValue(const std::string& value, bool dial) {
    if (value.empty()) return;
    // A number goes to the dialler together with the contact's name. Another value is freed of its
    // label and opened as an address. Without the matching hook nothing happens.
    if (dial) {
        if (hooks_.Dialler != nullptr)
            Comun::DialPhone(*hooks_.Dialler, TDataSetContact(query_).Text("NOMBRE"), value);
    } else if (hooks_.OpenAddress) {
        hooks_.OpenAddress(Comun::StripPhoneLabel(value));
    }
}

void TFormDirecciones::OnCommunicationButton(const std::string& field, bool dial) {
    // Uses the text shown in the edit, so an empty field leads to OpenValue with an empty value,
    // which does nothing.
    if (auto* edit = findChild<QLineEdit*>(QString::fromStdString("ed" + field))) OpenValue(StringOf(edit->text()), dial);
}

void TFormDirecciones::FillCommunicateMenu(QMenu* menu, const TSubmenu& submenu) {
    // Clearing deletes the items the menu owns together with their handlers, so no command for the
    // previous contact remains.
    menu->clear();
    const ui::ImageList* images = FormComun() != nullptr ? &FormComun()->ilEdicion : nullptr;
    for (const TMenuEntry& entry : submenu.Entries) {
        if (entry.Separator) {
            menu->addSeparator();
            continue;
        }
        QAction* item = menu->addAction(QString::fromStdString(MenuText(entry.Caption)));
        item->setToolTip(QString::fromStdString(entry.Value));
        item->setStatusTip(item->toolTip());
        item->setData(entry.Image);
        if (images != nullptr) item->setIcon(images->Icon(entry.Image));
        // The image tells what the entry is: phone, mobile and fax entries are dialled, the others
        // opened. A new kind of number needs its image added here.
        const bool dial = entry.Image == kImagePhone || entry.Image == kImageMobile || entry.Image == kImageFax;
        connect(item, &QAction::triggered, this, [this, value = entry.Value, dial] { OpenValue(value, dial); });
    }
}

void TFormDirecciones::BuildCommunicateMenus() {
    const bool empty = !query_.Active() || query_.IsEmpty();
    const TDataSetContact contact(query_);
    // The name is qualified because this method hides the free function of the same name. A null
    // contact gives the menus for "no record". The key is passed so that menus_.Tag can later be
    // compared with the current contact.
    menus_ = Direcciones::BuildCommunicateMenus(empty ? nullptr : &contact, CurrentId());
    for (int kind = 0; kind < 4; ++kind) {
        FillCommunicateMenu(SubmenuItems[kind]->menu(), menus_.Submenus[kind]);
        SubmenuItems[kind]->setEnabled(menus_.Submenus[kind].Enabled);
    }
    // These commands need both a contact that allows them and a hook to run them. Writing to the
    // addresses of a file, further down, depends on the hook alone.
    Action("AccEnviarSms")->setEnabled(menus_.SmsEnabled && static_cast<bool>(hooks_.ShowSmsByPhone));
    Action("AccEnviarSmsWeb")->setEnabled(menus_.SmsEnabled && static_cast<bool>(hooks_.ShowSmsByWeb));
    Action("AccEnviarEmailReg")->setEnabled(menus_.EmailListedEnabled && static_cast<bool>(hooks_.ShowBulkEmail));
    Action("AccEnviarEmailFichTxt")->setEnabled(static_cast<bool>(hooks_.ShowBulkEmail));
    // Done last, so the copies in the main and grid menus receive the finished submenus and their
    // enabled state.
    MirrorCommunicateMenus();
}

void TFormDirecciones::CopyAddress(int kind) {
    if (!query_.Active() || query_.IsEmpty()) return;
    TStringList lines;
    data_.BuildAddressLines(kind, &query_, &lines);
    std::vector<std::string> texts;
    for (int i = 0; i < lines.Count(); ++i) texts.push_back(lines[i]);
    // The kind, 0 to 2, chooses the address as in the copy menu, and the lines are joined into one
    // text for the clipboard or the hook.
    const std::string text = ClipboardText(texts);
    if (hooks_.SetClipboardText)
        hooks_.SetClipboardText(text);
    else
        QApplication::clipboard()->setText(QString::fromStdString(text));
}

// --- Appearance, showing, closing, messages ----------------------------------------------------------

void TFormDirecciones::ApplyAppearance() {
    tFormMdi::ApplyAppearance();
    const TOptionRecord& options = Comun::Options();
    cxLblTitulo->setText(" Gestion d'adresses");
    if (DBLuGrupo->currentIndex() >= 0) {
        QPalette palette = DBLuGrupo->palette();
        palette.setColor(QPalette::Base, ui::ColorValueToQColor(options.edColorControlesInfo));
        DBLuGrupo->setPalette(palette);
    }
    // The notes pages' own captions repeat the tab names when those show.
    for (const char* name : {"LblNotas", "LblNotasBolsillo"})
        if (auto* caption = findChild<QLabel*>(name)) caption->setVisible(!options.chbVerTabsInfo);
    // The panels are found by the names "Panel" plus field that BuildInfoPages gave them. They
    // must fill their own background, or the palette colour would not show.
    for (const auto& [field, memo] : memoGridByField_)
        if (auto* panel = findChild<QWidget*>(QString::fromStdString("Panel" + field))) {
            QPalette palette = panel->palette();
            palette.setColor(QPalette::Window, ui::ColorValueToQColor(options.edColorControlesInfo));
            panel->setPalette(palette);
            panel->setAutoFillBackground(true);
        }
    for (auto& memo : memoGrids_) memo->Reload();
}

TContactsWindowState TFormDirecciones::CurrentState() const {
    TContactsWindowState state;
    state.Order = data_.CurrentContactOrder;
    state.Page = pcInfo->currentIndex();
    // Only the inner tab of the page in view is recorded; for a page without inner tabs SubPage
    // keeps its default.
    if (state.Page == ipGeneral2) state.SubPage = pcGeneral2->currentIndex();
    if (state.Page == ipPersonal2) state.SubPage = pcPersonal2->currentIndex();
    if (state.Page == ipSeguridad) state.SubPage = pcSeguridad->currentIndex();
    // A closed panel has height 0, which would be useless at the next start, so the height it had
    // before closing is saved instead.
    state.InfoHeight = panel_.Height == 0 ? panel_.RememberedHeight : Splitter->sizes().value(1, panel_.Height);
    state.GroupsVisible = PanelListaGrupos->isVisible();
    state.GroupsWidth = PanelListaGrupos->width();
    return state;
}

void TFormDirecciones::showEvent(QShowEvent* event) {
    tFormMdi::showEvent(event);
    // The set-up below runs at the first show only. Showing the window again keeps the pages and
    // menus as the user left them.
    if (shown_) return;
    // The information menu speaks as the page tabs do.
    for (int page = 0; page < kInfoPageCount; ++page)
        if (QAction* item = MenuInfo->actions().value(page)) item->setText(pcInfo->tabText(page));
    // Comes after the menu items have taken the tab texts, so that the copies in the main menu
    // carry the same captions.
    CopyWindowMenus();
    AfterScrollTimer_->Stop();
    pendingSheetId_ = 0;
    TQtCategoryChecks checks(*sbCategorias->widget());
    data_.ShowCategoryControls(checks);
    ShowOrderMark(data_.CurrentContactOrder);
    panel_.Height = Splitter->sizes().value(1);
    const TOptionRecord& options = Comun::Options();
    if (SavedStateApplies(options)) {
        const TContactsWindowState saved = ReadSavedState(options);
        // Set before SelectInfoPage, which lays the panel out with this height. A saved 0 keeps
        // the height the splitter has now.
        if (saved.InfoHeight != 0) panel_.Height = saved.InfoHeight;
        SelectInfoPage(saved.Page);
        if (saved.Page == ipGeneral2) pcGeneral2->setCurrentIndex(saved.SubPage);
        if (saved.Page == ipPersonal2) pcPersonal2->setCurrentIndex(saved.SubPage);
        if (saved.Page == ipSeguridad) pcSeguridad->setCurrentIndex(saved.SubPage);
        if (saved.GroupsWidth != 0)
            SplitterPrincipal->setSizes({saved.GroupsWidth, std::max(1, SplitterPrincipal->width() - saved.GroupsWidth)});
        // The panel is set to the opposite of what was saved, because the toggle message below
        // turns it round. Sending the message, instead of showing the panel directly, goes through
        // the same path as the user's button.
        PanelListaGrupos->setVisible(!saved.GroupsVisible);
    } else {
        SelectInfoPage(ipTodos);
        // For the same reason, hiding the panel here makes the group list appear when there is no
        // saved state.
        PanelListaGrupos->setVisible(false);
    }
    SendAppMessage(this, WM::kToggleGroupList, 0, 0);
    // Set only now, so the changes above do not each refresh the record view; the single call
    // below fills it once everything is in place.
    shown_ = true;
    RefreshRecordView();
    ConfidentialAccess().Start(options, WindowClockNow());
}

void TFormDirecciones::closeEvent(QCloseEvent* event) {
    // Read before the base class handles the closing, while the pages and splitters still have the
    // sizes the user sees.
    const TContactsWindowState state = CurrentState();
    tFormMdi::closeEvent(event);
    // If the closing is refused the window stays open, so nothing is saved and the group column is
    // left alone.
    if (!event->isAccepted()) return;
    TOptionRecord& options = Comun::Options();
    WriteSavedState(options, state);
    // The single-group filter hides the group column for a time only. Its own state is put back
    // before the layout is saved, otherwise the column would be missing at the next start.
    if (rememberedGroupColumn_ != 0) {
        DbGrid->setColumnHidden(kGroupColumn, rememberedGroupColumn_ == 2);
        rememberedGroupColumn_ = 0;
    }
    UtilSistema::SaveGridLayout(DbGrid, UtilSistema::LayoutOf(options.ContactsGrid));
    if (hooks_.CloseDialler) hooks_.CloseDialler();
    if (options.GroupsOutOfOrder[kModule - 1]) PostAppMessage(MainWindow, WM::kAuxTableChanged, 2, 0);
}

}  // namespace vesora
