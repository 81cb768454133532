// The common form's commands on the active module window's record (its
// picture, its spreadsheet and its text document, with the rules that
// enable them as their menus open), on its group tree, and the search keys
// of dialogs.
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTreeView>
#include <QTreeWidgetItem>
#include <exception>
#include <memory>

#include "data/data_module.h"
#include "foundation/message_boxes.h"
#include "foundation/options/comun.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "shell/common_command_rules.h"
#include "shell/form_comun.h"
#include "shell/form_mdi.h"
#include "shell/module_window_rules.h"
#include "shell/record_routines.h"

namespace vesora {

namespace {

// The name does double duty: it is the dataset field that holds the picture and the object name of
// the control the picture menu looks for, so both must keep the same spelling.
constexpr char kPictureField[] = "Imagen";
constexpr char kDocumentField[] = "mDocRtf";

// Null, closed and empty datasets all give false, in that order of testing, so callers can pass
// whatever the target lookup returned without a check of their own.
bool HasRecords(const TDataSet* dataSet) {
    return dataSet != nullptr && dataSet->Active() && !dataSet->IsEmpty();
}

// A field the dataset doesn't have counts as not filled, like a null one. The menus pass the
// negated result as their "empty" flag, which is therefore also true when there is no record at
// all.
bool FieldFilled(const TDataSet* dataSet, const char* name) {
    if (!HasRecords(dataSet)) return false;
    TField* field = dataSet->FindField(name);
    return field != nullptr && !field->IsNull();
}

// Runs a change of the current record: edit, change, post, AfterScroll. On an
// error the edit is cancelled and, unless propagate, nothing more is said.
template <class TChange>
void ChangeRecord(TDataSet& dataSet, bool propagate, TChange change) {
    try {
        dataSet.Edit();
        // A change that returns false, such as a file choice that came to nothing, drops the edit
        // without posting and without calling AfterScroll.
        if (!change()) {
            dataSet.Cancel();
            return;
        }
        dataSet.Post();
        // Post leaves the dataset on the same record, so the scroll handler is called by hand to
        // let its listener see the record again with its new content.
        if (dataSet.AfterScroll) dataSet.AfterScroll(&dataSet);
    } catch (...) {
        // The state is tested first because Edit itself may have raised, or the record may already
        // be posted when AfterScroll raises; in either case there may be no edit left to cancel.
        if (dataSet.State() == dsEdit || dataSet.State() == dsInsert) dataSet.Cancel();
        if (propagate) throw;
    }
}

// One document editor at a time.
bool gDocumentEditorOpen = false;

}  // namespace

// Being a Qt child of the window ties this object's life to it. The data source gets no owner of
// its own, since the unique_ptr deletes it.
TRecordCommandWindow::TRecordCommandWindow(QWidget& window, TFormModuloDatos& data, TDataSet& dataSet,
                                           TSpreadsheetBook* book)
    : QObject(&window),
      Data(data),
      DataSet(dataSet),
      Book(book),
      source_(std::make_unique<TDataSource>(nullptr)) {
    // RecordTarget finds this object among the window's direct children by this name; under
    // another name the window's record commands would have no target.
    setObjectName(QStringLiteral("RecordCommands"));
    source_->SetDataSet(&dataSet);
}

// Defined here, where data_source.h is included: the header merely forward-declares TDataSource,
// and the unique_ptr needs the complete type to delete it.
TRecordCommandWindow::~TRecordCommandWindow() = default;

namespace {

// A command target set in the globals wins over the active window. The result can still be null,
// when no window of the program is active.
QWidget* CommandForm() {
    QWidget* form = Comun::Globals().CommandTargetForm;
    return form != nullptr ? form : QApplication::activeWindow();
}

}  // namespace

// A module window without a data module counts as no window, which lets RecordTarget use
// DataModule without testing it again.
tFormMdi* TFormComun::RecordWindow() const {
    auto* window = qobject_cast<tFormMdi*>(CommandForm());
    return window != nullptr && window->DataModule != nullptr ? window : nullptr;
}

// Tries a module window first and then a window carrying a TRecordCommandWindow. The pointers are
// looked up afresh on each call and owned elsewhere, so use the result at once rather than keeping
// it.
TFormComun::TRecordTarget TFormComun::RecordTarget() const {
    TRecordTarget target;
    if (tFormMdi* window = RecordWindow()) {
        target.Form = window;
        target.Data = window->DataModule;
        target.DataSet = window->DataModule->GetModuleQuery(window->ModuleId);
        target.Source = window->DataModule->GetModuleDataSource(window->ModuleId);
        target.Module = window->ModuleId;
        target.TitleField = TFormModuloDatos::GetTitleFieldName(window->ModuleId);
        target.Name = ModuleCaption(window->ModuleId, false);
        target.Book = window->cxSSBook;
        return target;
    }
    // Not a module window: the target is built from the helper object instead. Module keeps its 0,
    // and the title field and name come from the table rather than from a module number.
    QWidget* form = CommandForm();
    // The search stops at direct children, so a helper belonging to a window nested deeper inside
    // this form isn't taken for the form's own.
    auto* other = form != nullptr ? form->findChild<TRecordCommandWindow*>(QStringLiteral("RecordCommands"),
                                                                            Qt::FindDirectChildrenOnly)
                                  : nullptr;
    if (other == nullptr) return target;
    target.Form = form;
    target.Data = &other->Data;
    target.DataSet = &other->DataSet;
    target.Source = other->Source();
    target.TitleField = other->Data.GetTableTitleFieldName(&other->DataSet);
    target.Name = other->Data.GetTableCaption(&other->DataSet);
    target.Book = other->Book;
    return target;
}

TDataSet* TFormComun::RecordDataSet() const { return RecordTarget().DataSet; }

std::string TFormComun::RecordCaption() const {
    const TRecordTarget target = RecordTarget();
    if (target.DataSet == nullptr) return {};
    std::string title;
    // The title is decoration, so an error while reading it leaves it blank instead of stopping
    // the command that wanted the caption.
    try {
        if (HasRecords(target.DataSet))
            if (TField* field = target.DataSet->FindField(target.TitleField)) title = field->AsString();
    } catch (const std::exception&) {
        title.clear();
    }
    // With name "Notes" and title "Lunch" the caption is "Notes: Lunch"; with no title it is
    // "Notes: ", and with no name the title stands alone.
    return target.Name.empty() ? title : target.Name + ": " + title;
}

// Connects the record actions to their handlers and makes each menu set its actions' enabled state
// as it opens. The actions and menus are looked up by name and used without a null test, so they
// must have been created before this runs.
void TFormComun::CreateRecordCommands() {
    connect(Action("AccNuevaImagen"), &QAction::triggered, this, [this] { AddRecordImage(); });
    connect(Action("AccVerImagen"), &QAction::triggered, this, [this] { ViewRecordImage(); });
    connect(Action("AccEliminarImagen"), &QAction::triggered, this, [this] { DeleteRecordImage(); });
    connect(Action("AccImprimirImagen"), &QAction::triggered, this, [this] { PrintRecordImage(); });
    // The numbers are the modes RecordSheetCommand and DocumentCommand take: 0 views, 1 edits, 3
    // deletes and 4 prints; no action here sends 2.
    const std::pair<const char*, int> sheetCommands[] = {{"AccVerHojaCalc", 0},
                                                         {"AccEditarHojaCalc", 1},
                                                         {"AccEliminarHojaCalc", 3},
                                                         {"AccImprimirHojaCalc", 4}};
    // The mode is copied into the lambda, which outlives both the loop and the local table.
    for (const auto& [name, mode] : sheetCommands)
        connect(Action(name), &QAction::triggered, this, [this, mode = mode] { RecordSheetCommand(mode); });
    const std::pair<const char*, int> documentCommands[] = {
        {"AccVerDocRtf", 0}, {"AccEditarDocRtf", 1}, {"AccEliminarDocRtf", 3}, {"AccImprimirDocRtf", 4}};
    for (const auto& [name, mode] : documentCommands)
        connect(Action(name), &QAction::triggered, this, [this, mode = mode] { DocumentCommand(mode); });

    connect(Menu("MenuImagen"), &QMenu::aboutToShow, this, [this] {
        const TRecordTarget target = RecordTarget();
        // When the window shows no picture control the handler leaves at once, and the actions
        // keep the state they had.
        if (target.Form == nullptr || target.Form->findChild<QWidget*>(QString::fromLatin1(kPictureField)) == nullptr)
            return;
        const TDataSet* dataSet = target.DataSet;
        const auto states = ImageMenuStates(HasRecords(dataSet), !FieldFilled(dataSet, kPictureField));
        // The record's state alone isn't enough: viewing and printing are done by hooks, so an
        // empty hook keeps its action disabled. Adding and deleting are done in this form and need
        // none.
        Action("AccVerImagen")->setEnabled(states.View && hooks_.VerImagenesBd);
        Action("AccNuevaImagen")->setEnabled(states.Add);
        Action("AccEliminarImagen")->setEnabled(states.Delete);
        Action("AccImprimirImagen")->setEnabled(states.Print && hooks_.ImprimirImagen);
    });
    connect(Menu("MenuHojaCalc"), &QMenu::aboutToShow, this, [this] {
        const TRecordTarget target = RecordTarget();
        TDataSet* dataSet = target.DataSet;
        // Without a sheet page or a dataset the actions keep their earlier state. This also guards
        // the use of target.Data below, which is filled together with the dataset.
        if (target.Book == nullptr || dataSet == nullptr) return;
        const bool records = HasRecords(dataSet);
        // The stored sheet is looked for only when there is a current record to look under.
        const bool stored = records && Comun::HasBlob(*target.Data, Comun::kBlobSpreadsheet, *dataSet);
        const auto states = SheetMenuStates(records, stored);
        Action("AccEditarHojaCalc")->setEnabled(states.Edit && hooks_.HasSheetEditor());
        Action("AccVerHojaCalc")->setEnabled(states.View && hooks_.HasSheetEditor());
        Action("AccEliminarHojaCalc")->setEnabled(states.Delete);
        Action("AccImprimirHojaCalc")->setEnabled(states.Print && hooks_.ImprimirHojaCalc);
    });
    connect(Menu("MenuContacto"), &QMenu::aboutToShow, this, [this] { UpdateLinkedContactMenu(); });
    connect(Menu("MenuDocRtf"), &QMenu::aboutToShow, this, [this] {
        const TRecordTarget target = RecordTarget();
        if (target.Form == nullptr || target.Form->findChild<QWidget*>(QString::fromLatin1(kDocumentField)) == nullptr)
            return;
        const TDataSet* dataSet = target.DataSet;
        // The document follows the picture menu's pattern: the first flag says there are records,
        // the second that the document is missing or blank.
        const auto states = DocumentMenuStates(HasRecords(dataSet), !FieldFilled(dataSet, kDocumentField));
        Action("AccEditarDocRtf")->setEnabled(states.Edit && hooks_.HasDocumentEditor());
        Action("AccVerDocRtf")->setEnabled(states.View && hooks_.HasDocumentEditor());
        Action("AccEliminarDocRtf")->setEnabled(states.Delete);
        Action("AccImprimirDocRtf")->setEnabled(states.Print && hooks_.PrevisualizarDocRtf);
    });
}

namespace {

// Runs the common search actions on Ctrl and their key, released.
class TSearchKeyFilter : public QObject {
public:
    explicit TSearchKeyFilter(TFormComun& comun, QObject* parent) : QObject(parent), comun_(comun) {}
    // Installed on the form itself, the filter sees key releases sent to the form, including those
    // its focused child control left unaccepted. Returning false lets the key go on to its normal
    // handling.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyRelease) return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() < Qt::Key_A || key->key() > Qt::Key_Z) return false;
        const Qt::KeyboardModifiers held = key->modifiers();
        // Qt's letter keys are consecutive, so the offset from Key_A gives the letter: Key_F is 5
        // past Key_A, and 'A' + 5 is 'F'. The four modifiers go along so that the matching rule
        // can turn down other combinations.
        const std::string_view action =
            MatchSearchKey(static_cast<char>('A' + (key->key() - Qt::Key_A)), held & Qt::ControlModifier,
                           held & Qt::ShiftModifier, held & Qt::AltModifier, held & Qt::MetaModifier);
        if (action.empty()) return false;
        // trigger() does nothing on a disabled action, so the shortcut respects the enabled state.
        // The key is swallowed below even then.
        if (QAction* found = comun_.Action(action)) found->trigger();
        return true;
    }

private:
    TFormComun& comun_;
};

constexpr char kSearchKeysName[] = "SearchKeys";

}  // namespace

void TFormComun::AttachSearchKeys(QWidget& form, bool enable) {
    // The object name is what identifies the filter: the class has no Q_OBJECT of its own, so by
    // type alone any QObject child would match.
    auto* filter =
        form.findChild<TSearchKeyFilter*>(QString::fromLatin1(kSearchKeysName), Qt::FindDirectChildrenOnly);
    // Asking twice for the same state changes nothing. A second filter on the same form would
    // otherwise handle the same key again.
    if (enable && filter == nullptr) {
        filter = new TSearchKeyFilter(*this, &form);
        filter->setObjectName(QString::fromLatin1(kSearchKeysName));
        form.installEventFilter(filter);
    } else if (!enable && filter != nullptr) {
        form.removeEventFilter(filter);
        delete filter;
    }
}

void TFormComun::CreateTreeCommands() {
    // The tree is looked up each time a command runs, so the commands follow the current window. A
    // window without a group tree gives null and the command does nothing.
    auto groupTree = [] {
        QWidget* form = Comun::Globals().CommandTargetForm;
        if (form == nullptr) form = QApplication::activeWindow();
        return form != nullptr ? form->findChild<QTreeView*>(QStringLiteral("lbGrupos")) : nullptr;
    };
    auto whole = [groupTree](bool expand) {
        QTreeView* tree = groupTree();
        if (tree == nullptr) return;
        // Painting is held back while the nodes change; switching updates on again repaints the
        // tree once.
        tree->setUpdatesEnabled(false);
        expand ? tree->expandAll() : tree->collapseAll();
        tree->setUpdatesEnabled(true);
    };
    auto branch = [groupTree](bool expand) {
        QTreeWidgetItem* node = Comun::Globals().SelectedGroupNode;
        QTreeView* tree = groupTree();
        if (node == nullptr || tree == nullptr) return;
        tree->setUpdatesEnabled(false);
        // This opens or closes the selected node itself; the nodes below it keep their own
        // expanded state.
        node->setExpanded(expand);
        tree->setUpdatesEnabled(true);
    };
    connect(Action("AccExpandirTodo"), &QAction::triggered, this, [whole] { whole(true); });
    connect(Action("AccContraerTodo"), &QAction::triggered, this, [whole] { whole(false); });
    connect(Action("AccExpandirRama"), &QAction::triggered, this, [branch] { branch(true); });
    connect(Action("AccContraerRama"), &QAction::triggered, this, [branch] { branch(false); });
}

// Starts from the active child, not from the command target the record commands use. Module 1
// takes the calendar's current dataset from the globals instead of a module query; both branches
// may give null.
TDataSet* TFormComun::LinkedContactDataSet() const {
    QObject* child = ActiveChild ? ActiveChild() : nullptr;
    auto* window = qobject_cast<tFormMdi*>(child);
    if (window == nullptr) return nullptr;
    if (window->ModuleId == 1) return Comun::Globals().CalendarCurrentDataSet;
    return window->DataModule != nullptr ? window->DataModule->GetModuleQuery(window->ModuleId) : nullptr;
}

void TFormComun::UpdateLinkedContactMenu() {
    TDataSet* dataSet = LinkedContactDataSet();
    auto* window = qobject_cast<tFormMdi*>(ActiveChild ? ActiveChild() : nullptr);
    TField* contact = HasRecords(dataSet) ? dataSet->FindField("pContacto") : nullptr;
    // A link is a pContacto field that exists and isn't null. It says nothing yet about whether
    // that contact can still be found.
    const bool linked = contact != nullptr && !contact->IsNull();
    Action("AccContactoAsociado")->setEnabled(linked);
    std::string name;
    if (linked && window != nullptr && window->DataModule != nullptr)
        if (TDataSet* contacts = window->DataModule->DataSet("TblLuDirecciones")) {
            // The contact table is shared, so it is opened just for the lookup when it was closed,
            // and left open when it was open already.
            const bool wasOpen = contacts->Active();
            if (!wasOpen) contacts->Open();
            const Variant found = contacts->Lookup("IdRegistro", Variant(contact->AsInteger()), "Nombre");
            // A cleared result means no contact has that number; the name then stays empty and the
            // link is treated as unnamed below.
            if (!found.IsClear()) name = found.AsString();
            if (!wasOpen) contacts->Close();
        }
    // A name with "&" is shown as written.
    Action("AccNombreContactoAsociado")
        ->setText(QString::fromStdString(name).replace('&', QStringLiteral("&&")));
    // Linked and named can differ: a record pointing at a contact that isn't found keeps
    // AccContactoAsociado enabled, while the name line and the visit, edit and view actions are
    // hidden or disabled.
    const bool named = !name.empty();
    // Without a contact the menu holds no blank name line.
    Action("AccNombreContactoAsociado")->setVisible(named);
    Action("AccVisitarContactoAsociado")->setEnabled(named);
    Action("AccVisitarContactoAsociado")->setVisible(named);
    Action("AccEditarContactoAsociado")->setEnabled(named && hooks_.OpenContactById);
    Action("AccVerContactoAsociado")->setEnabled(named && hooks_.OpenContactById);
}

void TFormComun::AddRecordImage() {
    TDataSet* dataSet = RecordDataSet();
    if (!HasRecords(dataSet)) return;
    // The loader wants a label to put the picture in; this one is never shown and goes away with
    // the call.
    QLabel image;
    ChangeRecord(*dataSet, false, [&] {
        return Comun::LoadRecordImageFromFile(
            *dataSet, image, nullptr,
            [this](const std::string& title, const std::string& filter, const std::string& folder) {
                // Going through ChooseFile rather than straight to the dialog keeps the
                // replaceable file choice in force here too.
                return ChooseFile(OpenImgDlg(), title, filter, folder);
            });
    });
}

void TFormComun::ViewRecordImage() {
    const TRecordTarget target = RecordTarget();
    if (!hooks_.VerImagenesBd) return;
    // A missing hook ends the command silently above, whereas a missing record is told to the
    // user.
    if (target.Source == nullptr || !HasRecords(target.DataSet)) {
        Avisos::ShowMessageBox("", "Il n'y a aucun enregistrement dont afficher les images.", Avisos::mkInformation);
        return;
    }
    // The %s is handed over unfilled, together with the title field's name, so the hook receives a
    // caption pattern such as "[Notes: %s]" and not a finished title.
    hooks_.VerImagenesBd(target.Source, "[" + target.Name + ": %s]", target.TitleField);
}

void TFormComun::DeleteRecordImage() {
    TDataSet* dataSet = RecordDataSet();
    // Checked before the question, so the user isn't asked about a picture that isn't there. It
    // also covers a null or closed dataset.
    if (!FieldFilled(dataSet, kPictureField)) return;
    if (!Avisos::AskQuestion("", "Désirez-vous supprimer l'image de l'enregistrement actuel ?", true,
                             Avisos::mkConfirmation, Avisos::bsYesNo))
        return;
    ChangeRecord(*dataSet, false, [&] {
        dataSet->FieldByName(kPictureField)->Clear();
        return true;
    });
}

void TFormComun::PrintRecordImage() {
    const TRecordTarget target = RecordTarget();
    TDataSet* dataSet = target.DataSet;
    if (!hooks_.ImprimirImagen || !FieldFilled(dataSet, kPictureField)) return;
    // The title field may be missing from the dataset; the picture is then printed with an empty
    // title.
    TField* title = dataSet->FindField(target.TitleField);
    hooks_.ImprimirImagen(dataSet->FieldByName(kPictureField)->AsString(), title != nullptr ? title->AsString() : "");
}

void TFormComun::RecordSheetCommand(int mode) {
    const TRecordTarget target = RecordTarget();
    TDataSet* dataSet = target.DataSet;
    if (target.Book == nullptr || dataSet == nullptr) return;
    // Printing works from the window's sheet page and its hook, so it is handled here; the other
    // modes go on to the shared sheet routine with the hooks and module number.
    if (mode == 4) {
        if (hooks_.ImprimirHojaCalc && HasRecords(dataSet))
            hooks_.ImprimirHojaCalc(*target.Book, "Feuille de Calcul en BD [" + RecordCaption() + "]");
        return;
    }
    Comun::SheetCommand(*target.Data, hooks_, target.Module, mode, *dataSet, RecordCaption());
}

void TFormComun::DocumentCommand(int mode) {
    const TRecordTarget target = RecordTarget();
    TDataSet* dataSet = target.DataSet;
    if (target.Source == nullptr || !HasRecords(dataSet)) return;
    TDataSource* source = target.Source;
    const bool maximised = Comun::Options().chbMaximizarMemos;
    switch (mode) {
        case 0:
            // Viewing leaves the dataset out of edit state. A second request while an editor is
            // open is ignored.
            if (hooks_.EditarDocRtfBd && !gDocumentEditorOpen) {
                gDocumentEditorOpen = true;
                struct TAlways {
                    // The destructor clears the flag on every way out, an exception from the hook
                    // included; otherwise no document could be opened again until the program
                    // restarts.
                    ~TAlways() { gDocumentEditorOpen = false; }
                } always;
                hooks_.EditarDocRtfBd(0, source, kDocumentField, RecordCaption(), maximised);
            }
            break;
        case 1: {
            if (!hooks_.EditarDocRtfBd || gDocumentEditorOpen) return;
            gDocumentEditorOpen = true;
            struct TAlways {
                ~TAlways() { gDocumentEditorOpen = false; }
            } always;
            // Remembers whether the edit begins here. If the record was already being edited,
            // posting or cancelling is left to whoever began it, and the document's change stays
            // part of that edit.
            const bool startedHere = dataSet->State() == dsBrowse;
            if (startedHere) dataSet->Edit();
            try {
                const bool accepted =
                    hooks_.EditarDocRtfBd(1, source, kDocumentField, RecordCaption(), maximised);
                if (accepted && startedHere) {
                    dataSet->Post();
                    if (dataSet->AfterScroll) dataSet->AfterScroll(dataSet);
                }
            } catch (...) {
                // Undoes just an edit begun here and still pending, then passes the error on to
                // the caller.
                if (startedHere && dataSet->State() == dsEdit) dataSet->Cancel();
                throw;
            }
            // Reached with the edit still pending when the editor was not accepted. After a
            // successful Post the state is no longer dsEdit, so nothing is cancelled.
            if (startedHere && dataSet->State() == dsEdit) dataSet->Cancel();
            break;
        }
        case 3:
            if (!Avisos::AskQuestion("", "Voulez-vous supprimer le texte du document ?", true,
                                     Avisos::mkConfirmation, Avisos::bsYesNo))
                return;
            // Unlike the picture commands, this passes true, so a failed deletion is cancelled and
            // the error still reaches the caller.
            ChangeRecord(*dataSet, true, [&] {
                dataSet->FieldByName(kDocumentField)->Clear();
                return true;
            });
            break;
        case 4:
            if (hooks_.PrevisualizarDocRtf)
                hooks_.PrevisualizarDocRtf(source, kDocumentField, RecordCaption());
            break;
        default:
            break;
    }
}

}  // namespace vesora
