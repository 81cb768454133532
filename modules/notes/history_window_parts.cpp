// The information panel and shared commands of the history windows.
#include "modules/notes/history_window_parts.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include <QHeaderView>
#include <QTableView>
#include <algorithm>

#include "controls/db_grid.h"
#include "foundation/forms/control_events.h"
#include "foundation/forms/grid_layout_qt.h"
#include "platform/db/data_source.h"
#include "platform/grid/record_view.h"
#include "shell/record_routines.h"
#include "shell/window_routines.h"
#include "foundation/windows/shell_services.h"
#include "controls/spreadsheet_book.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "platform/grid/dataset_model.h"
#include "platform/ui/qt_paint.h"
#include "controls/util_dev_express.h"
#include "data/data_module.h"
#include "foundation/forms/control_events.h"
#include "foundation/standard_questions.h"
#include "foundation/windows/find_text.h"
#include "controls/locate_record.h"
#include "modules/calendar/common/document_page.h"
#include "modules/notes/cards_rules.h"
#include "modules/notes/history_widgets.h"
#include "modules/notes/info_panel_pages.h"
#include "modules/notes/workbook_book.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "shell/app_messages.h"
#include "shell/form_comun.h"
#include "platform/ui/clock.h"
#include "platform/ui/ui_services.h"
#include "shell/form_pedir_filtro.h"
#include "shell/record_routines.h"

namespace vesora::Historial {

namespace {

// Fills and drives the tabbed panel under the history grid, and carries the commands that both
// windows offer on the current entry. A scroll, a search, a locate or a report ends in Refresh,
// which copies the entry into the pages, marks the tabs that hold data and restarts the sheet's
// wait. Page changes go through ShowInfoPage, which refreshes in turn. The window plugs in
// callbacks such as FiltersChanged and RunReport, and these may stay empty. The handlers wrapped
// on the groups table and the hold on the common contact menu are given back before the object
// goes.
const char* const kInfoItems[kHistoryPages] = {
    "Information complète", "&Information et notes", "Notes", "Document de texte",
    "Feuille de calcul",    "Image",                 "&Aucune",
};

// The history's sheet waits this long for the cursor to rest.
constexpr int kSheetDelayMs = 350;
// Attachments of history entries are filed under module 0.
constexpr int kHistoryAttachments = 0;

// A missing field and a null one both read as empty text, so the pages and the printed title need
// no checks of their own.
std::string FieldText(TDataSet& data, const char* name) {
    TField* field = data.FindField(name);
    return field == nullptr || field->IsNull() ? std::string() : field->AsString();
}


}  // namespace

// The order is fixed: BuildPanel uses BtnAccion and AccVentanaInfo, which BuildActions makes, and
// the sheet load needs the book that BuildPanel creates.
THistoryWindowParts::THistoryWindowParts(QWidget& window, TFormModuloDatos& data, TDataSet& history,
                                         QSplitter& splitter)
    : window_(window), data_(data), history_(history) {
    BuildActions();
    BuildPanel(splitter);
    sheetTimer_ = InfoPages::WireSheetLoad(sheet_, kSheetDelayMs, *book_, data_.DataSet("TblBlobs"),
                                           kHistoryAttachments, [this] { return SheetState(); });
    TDataSet& groups = data_.Dataset("TblHistorialGrupos");
    groupsAfterPost_ = groups.AfterPost;
    groupsAfterDelete_ = groups.AfterDelete;
    // Each wrapper holds a copy of the table's own handler and runs it first. GroupsChanged is
    // looked up at every call, so the window can set it after construction.
    const auto follow = [this](const std::function<void(TDataSet*)>& own) {
        return [this, own](TDataSet* dataSet) {
            if (own) own(dataSet);
            if (GroupsChanged) GroupsChanged();
        };
    };
    groups.AfterPost = follow(groupsAfterPost_);
    groups.AfterDelete = follow(groupsAfterDelete_);
}

// The groups table belongs to the data module and its wrapped handlers hold this object's pointer,
// so the earlier ones must return before the object is gone.
THistoryWindowParts::~THistoryWindowParts() {
    TDataSet& groups = data_.Dataset("TblHistorialGrupos");
    groups.AfterPost = groupsAfterPost_;
    groups.AfterDelete = groupsAfterDelete_;
    GiveBackContactMenu();
    // The record view is a child of the page stack and can outlive this object, so it lets go of
    // the source that this object holds.
    cxVerticalGrid->SetDataSource(nullptr);
    sheetTimer_.reset();
    // Without a parent the book's widget is no longer deleted by Qt together with its page.
    if (book_ != nullptr && book_->Widget() != nullptr) book_->Widget()->setParent(nullptr);
}

void THistoryWindowParts::BuildActions() {
    AccFiltrar = MakeAction(&window_, "AccFiltrar", "&Filtrer", QKeySequence("Ctrl+T"));
    AccFiltrar->setCheckable(true);
    AccSupFiltro = MakeAction(&window_, "AccSupFiltro", "Supprimer le filt&re");
    AccSupFiltro->setEnabled(false);
    AccBuscar = MakeAction(&window_, "AccBuscar", "&Rechercher un enregistrement", QKeySequence("Ctrl+F"));
    AccRepBuscar = MakeAction(&window_, "AccRepBuscar", "&Répéter la dernière recherche", QKeySequence("Ctrl+R"));
    AccRepBuscar->setEnabled(false);
    AccLocalizar = MakeAction(&window_, "AccLocalizar", "&Localiser un enregistrement", QKeySequence("Ctrl+L"));
    AccInformes = MakeAction(&window_, "AccInformes", "&Rapports", QKeySequence("Ctrl+P"));
    AccVentanaInfo = MakeAction(&window_, "AccVentanaInfo", "Fenêtre d'in&formation");
    BtnAccion = MakeAction(&window_, "BtnAccion", "Lien");
    BtnAccion->setToolTip("Exécuter l'application associée au lien");
    window_.addActions({AccFiltrar, AccBuscar, AccRepBuscar, AccLocalizar, AccInformes});

    connect(AccFiltrar, &QAction::triggered, this, [this] {
        // Triggering a checkable action has already flipped its mark, so the mark is set back to
        // the truth: on exactly while there is a user condition. The same line after the dialog
        // covers both accepting and cancelling.
        AccFiltrar->setChecked(!userFilter_.empty());
        // A condition that empties the list must still be open to change, so having no entries
        // stops the command just when no condition is set.
        if (userFilter_.empty() && !HasRecords()) return;
        TFormPedirFiltro dialog(&window_);
        // The dialog works on a copy: cancelling leaves the condition in force, and accepting an
        // empty text removes it.
        std::string condition = userFilter_;
        if (dialog.Execute(&history_, condition)) {
            userFilter_ = condition;
            AccSupFiltro->setEnabled(!userFilter_.empty());
            if (FiltersChanged) FiltersChanged();
        }
        AccFiltrar->setChecked(!userFilter_.empty());
    });
    connect(AccSupFiltro, &QAction::triggered, this, [this] {
        userFilter_.clear();
        AccSupFiltro->setEnabled(false);
        AccFiltrar->setChecked(false);
        if (FiltersChanged) FiltersChanged();
    });
    auto find = [this](bool repeat) {
        if (!HasRecords()) return;
        // Made at the first search and then kept, because repeating depends on the text left in
        // it.
        if (!finder_) finder_ = std::make_unique<TFormBuscarTexto>(&window_);
        finder_->ShowSearch(&history_, repeat, nullptr, "historique");
        AccRepBuscar->setEnabled(!finder_->cbTextoBuscado->currentText().isEmpty());
        Refresh();
    };
    connect(AccBuscar, &QAction::triggered, this, [find] { find(false); });
    connect(AccRepBuscar, &QAction::triggered, this, [find] { find(true); });
    connect(AccLocalizar, &QAction::triggered, this, [this] {
        if (!HasRecords()) return;
        const TField* title = history_.FindField("sDescripcion");
        const int id = LocalizarRegistro::LocateRecord(
            data_.DbVesoraBds, "Historique", "BdHistorial", "IdRegistro", "sDescripcion",
            title != nullptr ? title->DisplayLabel() : "sDescripcion", "", history_.Filtered(), history_.Filter(), true);
        // An id of 0 or less moves nothing, and the cursor stays on its entry.
        if (id > 0) history_.Locate("IdRegistro", Variant(id), {});
        Refresh();
    });
    connect(AccInformes, &QAction::triggered, this, [this] {
        if (!HasRecords() || !RunReport) return;
        RunReport();
        Refresh();
    });
    // Steps to the next page and wraps round: page 5 leads to 6, the empty one, and from there (6
    // + 1) % 7 = 0 leads back to the record view.
    connect(AccVentanaInfo, &QAction::triggered, this, [this] { ShowInfoPage((panel_.Page + 1) % kHistoryPages); });
    connect(BtnAccion, &QAction::triggered, this, [this] {
        // LinkUri turns the stored link into what is opened; an empty result is dropped without a
        // message.
        const std::string uri = Fichas::LinkUri(FieldText(history_, "mDoc"));
        if (!uri.empty() && OpenLink) OpenLink(uri);
    });
}

void THistoryWindowParts::AddGroupEditor(QToolBar& bar) {
    TFormComun* comun = FormComun();
    // The bar simply gets no group command when there is no common form or it does not have the
    // action.
    if (QAction* edit = comun != nullptr ? comun->Action("AccEditarHistorialGrupos") : nullptr) bar.addAction(edit);
}

void ShowKeyColumns(TDBGrid& grid, std::vector<std::string> keys, const std::string& boldTitle) {
    // An invalid QVariant leaves the grid's default look, which is what columns outside keys get
    // for font and colour. The options are read at each call, so a change shows at the next
    // repaint. The reader refers to the grid and must not be called after it is gone.
    grid.DataModel()->SetCellReader([&grid, keys = std::move(keys)](const TField* field, int, int role) -> QVariant {
        if (field == nullptr) return {};
        if (role == Qt::DisplayRole) return QString::fromStdString(field->DisplayText());
        const TOptionRecord& options = Comun::Options();
        if (!options.chbGridsBold || std::find(keys.begin(), keys.end(), field->FieldName()) == keys.end()) return {};
        if (role == Qt::ForegroundRole) return ui::ColorValueToQColor(options.edColorTextoResaltado);
        if (role == Qt::FontRole) {
            QFont bold = grid.font();
            bold.setBold(true);
            return bold;
        }
        return {};
    });
    // The grid, not the window, is asked: the header still reads titles
    // while the window goes.
    grid.DataModel()->HeaderReader = [&grid, boldTitle, titles = grid.DataModel()->HeaderReader](
                                         int section, int role) -> QVariant {
        // The section is checked against the column count before the column is read. Unlike the
        // cells, the header's bold does not depend on the grids' bold option; titles still come
        // from the reader that was in place before, copied into this one.
        const bool bold = section >= 0 && std::size_t(section) < grid.Columns().size() &&
                          grid.Column(section).FieldName == boldTitle;
        if (role == Qt::FontRole && bold) {
            QFont font = grid.horizontalHeader()->font();
            font.setBold(true);
            return font;
        }
        return titles ? titles(section, role) : QVariant();
    };
}

// groupColumnHidden_ records that the filter, and not the user, hid the column. If the user had
// hidden it already, the first branch is passed over, the flag stays false, and removing the
// filter does not bring the column back. Calling it twice with the same value changes nothing.
void THistoryWindowParts::GroupFilterShown(QTableView& grid, int groupColumn, bool filtered) {
    if (filtered && !groupColumnHidden_ && !grid.isColumnHidden(groupColumn)) {
        grid.setColumnHidden(groupColumn, true);
        groupColumnHidden_ = true;
    } else if (!filtered && groupColumnHidden_) {
        grid.setColumnHidden(groupColumn, false);
        groupColumnHidden_ = false;
    }
}

// The pages go into the stack in the order of kInfoItems, and page numbers count on it: 0 record
// view, 1 link and notes, 2 notes, 3 document, 4 sheet, 5 picture, 6 empty. The names and marks in
// Refresh follow the same order, so a new page has to be entered in all these places.
void THistoryWindowParts::BuildPanel(QSplitter& splitter) {
    const InfoPages::TPanel panel = InfoPages::AddPanel(splitter);
    // Neither the grid nor the open panel goes below the minimum: a drag
    // stops there, and a smaller window takes the height from the panel.
    if (splitter.count() > 0) splitter.widget(0)->setMinimumHeight(kSplitterMinimum);
    panel.PanelInfo->setMinimumHeight(kSplitterMinimum);
    PanelInfo = panel.PanelInfo;
    TabsInfo = panel.TabsInfo;
    pcInfo = panel.pcInfo;
    BuildRecordView();
    pcInfo->addWidget(cxVerticalGrid);
    const InfoPages::TLinkNotesPage info = InfoPages::AddLinkNotesPage(*pcInfo, "edDoc", BtnAccion, false);
    edDoc = info.Link;
    mNotas = info.Notes;

    const InfoPages::TNotesPage notes = InfoPages::AddNotesPage(*pcInfo);
    LblNotasSolo = notes.LblNotasSolo;
    mNotasSolo = notes.mNotasSolo;

    mDocRtf = InfoPages::AddDocumentPage(*pcInfo);
    book_ = std::make_unique<notes::TWorkbookBook>("cxSSBook");
    HojaCalcPage = InfoPages::AddSheetPage(*pcInfo, *book_);
    const InfoPages::TPicturePane picture = InfoPages::AddPicturePage(*pcInfo);
    Imagen = picture.Imagen;
    LblNumBytesImg = picture.LblNumBytesImg;
    pcInfo->addWidget(new QWidget);  // none

    // The common picture, sheet and document commands serve the entry.
    new TRecordCommandWindow(window_, data_, history_, book_.get());
    // Without the common form the panel still shows its pages, but the document viewer is not set
    // up and the picture and the sheet get no menu.
    if (TFormComun* comun = FormComun()) {
        comun->SetupDocumentViewer(*mDocRtf);
        TControlEvents::Of(Imagen).PopupMenu = comun->Menu("MenuImagen");
        if (QWidget* book = book_->Widget()) TControlEvents::Of(book).PopupMenu = comun->Menu("MenuHojaCalc");
    }

    // The menu's choices and the stepping command both end in ShowInfoPage, so the panel, the tabs
    // and the record view change together.
    MenuInfo = InfoPages::BuildInfoMenu(window_, std::vector<const char*>(std::begin(kInfoItems), std::end(kInfoItems)),
                                        *TabsInfo, [this](int page) { ShowInfoPage(page); });
    AccVentanaInfo->setMenu(MenuInfo);
}

void THistoryWindowParts::BuildRecordView() {
    viewSource_ = std::make_unique<TDataSource>(nullptr);
    viewSource_->SetDataSet(&history_);
    cxVerticalGrid = new grid::TRecordView;
    cxVerticalGrid->setObjectName("cxVerticalGrid");
    cxVerticalGrid->SetDataSource(viewSource_.get());
    auto category = [this](const char* name, const char* caption) {
        grid::TRecordViewRow* row = cxVerticalGrid->CreateRow(grid::TRecordRowKind::Category, name);
        row->Caption = caption;
        return row;
    };
    // The row's name is "row" followed by the field, so sRegPadre becomes "rowsRegPadre", the name
    // by which SetupRecordView finds it again. The rows are read-only: entries are changed in the
    // entry editor.
    auto editor = [this](grid::TRecordViewRow* parent, const char* field, const char* caption) {
        grid::TRecordViewRow* row =
            cxVerticalGrid->CreateRow(grid::TRecordRowKind::Editor, std::string("row") + field, parent);
        row->Editor.FieldName = field;
        row->Editor.Caption = caption;
        row->Editor.ReadOnly = true;
        return row;
    };
    grid::TRecordViewRow* entry = category("catHistorial", "Historique");
    editor(entry, "sDescripcion", "Description");
    editor(entry, "sFuncion", "Module");
    editor(entry, "sGrupo", "Groupe");
    UtilDevExpress::SetupMemoButtonRow(*editor(entry, "sRegPadre", "Enregistrement parent"), nullptr, -1,
                                       [this](int) { OpenParentRecord(); });
    editor(entry, "sFecha", "Date");
    // Goes through the action instead of opening the link directly. Refresh disables BtnAccion
    // when the entry has no link, and a disabled action ignores trigger().
    UtilDevExpress::SetupMemoButtonRow(*editor(entry, "sDoc", "Lien"), nullptr, -1,
                                       [this](int) { BtnAccion->trigger(); });
    // The common form is looked up at the click and not when the row is built, so its absence just
    // makes the button do nothing.
    UtilDevExpress::SetupMemoButtonRow(*editor(entry, "sContacto", "Contact"), nullptr, -1, [](int) {
        if (TFormComun* comun = FormComun())
            if (QAction* edit = comun->Action("AccEditarContactoAsociado")) edit->trigger();
    });
    grid::TRecordViewRow* various = category("catVarios", "Divers");
    editor(various, "mNotas", "Notes");
    editor(various, "FechaModif", "Modifié le");
    UtilDevExpress::SetupImageRow(*editor(category("catImagen", "Image"), "Imagen", "Image"));
    cxVerticalGrid->Changed();
}

// Expects the rows of BuildRecordView to exist. With an empty visitParent the parent's row keeps
// its single button, which opens the parent in its editor.
void THistoryWindowParts::SetupRecordView(const std::string& caption, std::function<void()> visitParent) {
    if (visitParent) {
        // A second button on the parent's row; the first one now visits the
        // parent in its window, the second opens it in its editor.
        grid::TRecordViewRow* parent = cxVerticalGrid->FindRow("rowsRegPadre");
        UtilDevExpress::SetupMemoButtonRow(*parent, nullptr, -1, [this, visit = std::move(visitParent)](int button) {
            if (button == 0)
                visit();
            else
                OpenParentRecord();
        });
    }
    UtilDevExpress::TVerticalGridSetup setup;
    setup.Title = caption;
    // Handed over as functions, so that the title and the header and footer texts are those of the
    // moment they are asked for, not of the setup.
    setup.ReportTitleFn = [this] { return PrintedTitle(); };
    setup.HeaderTextFn = [] { return ReportHeaderText(); };
    setup.FooterTextFn = [] { return ReportFooterText(); };
    setup.IncSearchFields = "sDescripcion";
    UtilDevExpress::SetupVerticalGrid(*cxVerticalGrid, window_, setup);
    cxVerticalGrid->Options.RowHeaderWidth = 170;
    cxVerticalGrid->Options.ValueWidth = 350;
    cxVerticalGrid->Changed();
}

// Gives text such as "Contacts: Martin", a carriage return, then the entry's description. A closed
// or empty table gives an empty title, and so does an error while reading the fields, which does
// not reach the caller.
std::string THistoryWindowParts::PrintedTitle() const {
    try {
        if (!history_.Active() || history_.IsEmpty()) return {};
        return FieldText(history_, "sFuncion") + ": " + FieldText(history_, "sRegPadre") + "\r" +
               FieldText(history_, "sDescripcion");
    } catch (...) {
        return {};
    }
}

// Has to run before TakeOverContactMenu, which copies the contact items into OpcContactoGrid just
// when that submenu exists.
void THistoryWindowParts::AttachGridMenu(TDBGrid& grid, TGridColumnsLayout& layout) {
    MenuGrid = new QMenu(&window_);
    MenuGrid->setObjectName("MenuGrid");
    OpcContactoGrid = MenuGrid->addMenu(QStringLiteral("Contact associé"));
    OpcContactoGrid->setObjectName("OpcContactoGrid");
    // Opening the copy runs the contact menu's own rules first.
    connect(OpcContactoGrid, &QMenu::aboutToShow, this, [this] {
        if (contactMenu_ != nullptr) emit contactMenu_->aboutToShow();
    });
    TControlEvents::Of(&grid).PopupMenu = MenuGrid;
    UtilSistema::AddGridConfigMenu(&grid, nullptr, 0, 0, layout);
}

void THistoryWindowParts::OpenParentRecord() {
    if (!HasRecords()) return;
    // The module's number keeps its low seven bits.
    const int module = history_.FieldByName("pFuncion")->AsInteger() & 0x7F;
    const std::int32_t id = history_.FieldByName("pRegistro")->AsInteger();
    // The window's own callback comes first; the common form's record editor is the fallback, and
    // with neither the call does nothing. A pFuncion of 130 arrives here as module 130 & 127 = 2.
    if (OpenRecord) {
        OpenRecord(module, id, 0);
        return;
    }
    TFormComun* comun = FormComun();
    if (comun != nullptr && comun->Hooks().RecordEditor)
        Comun::OpenRecordById(data_, comun->Hooks().RecordEditor, module, id, 0);
}

bool THistoryWindowParts::HasRecords() const { return UtilSistema::HasRecords(&history_); }

// A snapshot for the delayed load, taken anew at each scroll and each time the timer asks, so that
// the two can be compared. CurrentId stays 0 when there is no entry or its key is null, and
// Browsing is false while an entry is being edited or inserted.
TDelayedSheetLoad::TState THistoryWindowParts::SheetState() const {
    TDelayedSheetLoad::TState state;
    state.Shown = shown_;
    state.Browsing = history_.Active() && history_.State() == dsBrowse;
    state.SheetPageActive = panel_.Page == hpHojaCalc;
    state.ControlsEnabled = !history_.ControlsDisabled();
    if (history_.Active() && !history_.IsEmpty())
        if (TField* key = history_.FindField("IdRegistro"); key != nullptr && !key->IsNull())
            state.CurrentId = key->AsInteger();
    return state;
}

void THistoryWindowParts::LinkedContact(int action) {
    // Action 1 opens the contact with mode 0 and action 2 with mode 1; other numbers are ignored,
    // as is an entry without a contact.
    if ((action != 1 && action != 2) || !OpenContactById) return;
    if (!history_.Active() || history_.IsEmpty()) return;
    const TField* contact = history_.FindField("pContacto");
    if (contact == nullptr || contact->IsNull()) return;
    OpenContactById(contact->AsInteger(), action == 2 ? 1 : 0);
    // An edited contact may have a new name.
    if (action == 2) history_.Refresh();
}

void THistoryWindowParts::TakeOverContactMenu() {
    TFormComun* comun = FormComun();
    QMenu* menu = comun != nullptr ? comun->Menu("MenuContacto") : nullptr;
    // A second call before the menu is given back does nothing, so the items are copied and the
    // handler is connected once.
    if (menu == nullptr || contactMenu_ != nullptr) return;
    contactMenu_ = menu;
    menu->setProperty("Tag", 1);
    if (OpcContactoGrid != nullptr) UtilSistema::CopyMenuItems(menu, OpcContactoGrid);
    // Connected after the common form's own handler, so the entry's contact
    // is what the menu shows.
    contactMenuHook_ = connect(menu, &QMenu::aboutToShow, this, [this] { UpdateContactMenu(); });
}

void THistoryWindowParts::GiveBackContactMenu() {
    // Both done() and the destructor come here; after the first call the pointer is null and the
    // second returns at once. The kept connection removes this object's handler alone and leaves
    // the other handlers of the menu in place.
    if (contactMenu_ == nullptr) return;
    disconnect(contactMenuHook_);
    contactMenu_->setProperty("Tag", 0);
    contactMenu_ = nullptr;
}

void THistoryWindowParts::UpdateContactMenu() {
    TFormComun* comun = FormComun();
    if (comun == nullptr) return;
    // With no entry, or an entry without a contact, linked is false, the name stays empty and the
    // commands below are switched off.
    const TField* contact = HasRecords() ? history_.FindField("pContacto") : nullptr;
    const bool linked = contact != nullptr && !contact->IsNull();
    comun->Action("AccContactoAsociado")->setEnabled(linked);
    // The contact's name, read from the contacts' list (the entry's lookup
    // field is only filled while that list is open).
    QString caption;
    if (TDataSet* contacts = linked ? data_.DataSet("TblLuDirecciones") : nullptr) {
        // A contacts list found closed is opened for this one lookup and closed again, so other
        // users of the table find it as they left it.
        const bool wasOpen = contacts->Active();
        if (!wasOpen) contacts->Open();
        const Variant found = contacts->Lookup("IdRegistro", Variant(contact->AsInteger()), "Nombre");
        if (!found.IsClear()) caption = QString::fromStdString(found.AsString());
        if (!wasOpen) contacts->Close();
    }
    // A name with "&" is shown as written.
    comun->Action("AccNombreContactoAsociado")->setText(QString(caption).replace('&', QStringLiteral("&&")));
    comun->Action("AccVisitarContactoAsociado")->setVisible(false);
    comun->Action("AccVisitarContactoAsociado")->setEnabled(false);
    // Viewing and editing depend on the name found, not on the link: an id that is no longer in
    // the list leaves the caption empty and both commands off.
    comun->Action("AccVerContactoAsociado")->setEnabled(!caption.isEmpty());
    comun->Action("AccEditarContactoAsociado")->setEnabled(!caption.isEmpty());
}

bool THistoryWindowParts::HandleMessage(QEvent* event) {
    // The cast below holds only for this event type, so the type is checked first. Returning false
    // hands the event on to the window's normal handling; a linked-contact message counts as
    // handled even when LinkedContact found nothing to open.
    if (event->type() != TAppMessage::EventType()) return false;
    auto& message = *static_cast<TAppMessage*>(event);
    if (message.Number() != WM::kLinkedContact) return false;
    LinkedContact(static_cast<int>(message.WParam()));
    message.Handled = true;
    return true;
}

void THistoryWindowParts::Refresh() {
    // Without an entry each page is given empty content instead of being skipped, or the texts of
    // the entry shown before would stay.
    const bool records = history_.Active() && !history_.IsEmpty();
    if (panel_.Page == hpTodos) UtilDevExpress::ShowFilledRowsOnly(*cxVerticalGrid);
    const QString notes = QString::fromStdString(records ? FieldText(history_, "mNotas") : std::string());
    mNotas->setPlainText(notes);
    mNotasSolo->setPlainText(notes);
    edDoc->setText(QString::fromStdString(records ? FieldText(history_, "mDoc") : std::string()));
    // The record view's link button triggers this same action, so its state governs both places.
    BtnAccion->setEnabled(!edDoc->text().isEmpty());
    const std::string document = records ? FieldText(history_, "mDocRtf") : std::string();
    ShowStoredDocument(*mDocRtf, document);
    mDocRtf->setToolTip(QString::fromStdString(records ? Comun::DocumentHint(history_) : std::string()));
    const QString notesHint =
        QString::fromStdString(records ? Comun::MemoHint(*history_.FieldByName("mNotas")) : std::string());
    mNotas->setToolTip(notesHint);
    mNotasSolo->setToolTip(notesHint);
    // Cleared first, because the picture is drawn only when there is an entry.
    Imagen->clear();
    LblNumBytesImg->clear();
    bool picture = false;
    if (records) {
        Comun::ShowRecordImage(history_, *Imagen, LblNumBytesImg, true);
        TField* image = history_.FindField("Imagen");
        picture = image != nullptr && !image->IsNull();
    }
    // Taken from the entry's flag and not from the book, whose sheet arrives later, when the timer
    // has run.
    bool sheet = false;
    if (records)
        if (TField* flag = history_.FindField("fHojaCalc"); flag != nullptr && !flag->IsNull()) sheet = flag->AsBoolean();
    // The tabs of pages that hold data are marked.
    const std::vector<bool> marks = {false, false, !notes.isEmpty(), !document.empty(), sheet, picture, false};
    // Page 1 stays unmarked even when it has notes or a link; the notes mark page 2.
    InfoPages::MarkTabs(*TabsInfo, marks);
    // Every refresh comes through here, not just a scroll, so a search or a page change starts the
    // sheet's wait afresh too.
    sheet_.AfterScroll(SheetState());
    // An empty content page gives way to one that holds something when the
    // options ask for it.
    if (!records) return;
    const int filled = InfoPages::FilledPageToShow(
        {"tsTodos", "tsInfo", "tsNotas", "tsDocRtf", "tsHojaCalc", "tsImagen", "tsNinguna"}, marks, panel_.Page);
    // ShowInfoPage calls Refresh again, this time with the new page in panel_. A negative number
    // keeps the page as it is.
    if (filled >= 0) ShowInfoPage(filled);
}

void THistoryWindowParts::ShowInfoPage(int page) {
    // When ShowPage reports no change, neither the record view's source nor the contents are
    // touched.
    if (!InfoPages::ShowPage(panel_, {PanelInfo, TabsInfo, pcInfo}, *MenuInfo, page)) return;
    // The record view follows the entries only while it shows.
    viewSource_->SetDataSet(page == hpTodos ? &history_ : nullptr);
    // Comes after the source is set, since on the record view's page Refresh hides the empty rows
    // and needs the entry's values for that.
    Refresh();
}

void THistoryWindowParts::SetShown(bool shown) {
    // Set before anything else because SheetState reads it, and the delayed load goes by it.
    shown_ = shown;
    // The record view's layout is kept per window and user.
    if (!shown) {
        UtilDevExpress::SaveLayoutOnClose(*cxVerticalGrid, 0);
        return;
    }
    const TOptionRecord& options = Comun::Options();
    UtilDevExpress::RestoreLayoutOnOpen(*cxVerticalGrid, options.chbParamVentanas, options.StartCount == 1, 0);
    // Repeated after the layout is restored, so that rows without a value are hidden whatever the
    // layout brought back.
    if (panel_.Page == hpTodos) UtilDevExpress::ShowFilledRowsOnly(*cxVerticalGrid);
    Comun::SetupTabBarRows(*TabsInfo);
    InfoPages::ShowTabLook(*TabsInfo, *LblNotasSolo);
    // The notes read in the information look.
    for (QWidget* notes : {mNotas, mNotasSolo}) Comun::StyleInfoPanel(*notes->parentWidget(), nullptr);
}

void THistoryWindowParts::Restore(int page, int height) {
    // The height goes in before the page is shown, so that a kept empty page has a height to
    // remember when it collapses. A height of 0, which RestoreLook passes when nothing is kept,
    // becomes 200, and a page outside 0 to 6 becomes the record view.
    panel_.Height = height > 0 ? height : 200;
    ShowInfoPage(page >= 0 && page < kHistoryPages ? page : hpTodos);
}

}  // namespace vesora::Historial
