/*
 * Shows a table of groups as a tree and lets the user add, rename, delete, move, illustrate and
 * print them. EditGroupTree opens a second cursor that the tree window and the node editor share,
 * so an operation on an existing group must first locate its row. For work on one record the
 * window calls RunEditor, then Prepare, then runs the dialog, whose accept handler posts or
 * deletes. Changes go to the table first; Rebuild then reads it again into rows_ and refills the
 * widget, which never moves items itself.
 */
#include "modules/contacts/group_tree_editor.h"

#include <QAction>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>
#include <filesystem>
#include <set>

#include "data/data_module.h"
#include "engine/components/table_component.h"
#include "foundation/error_log.h"
#include "foundation/options/comun.h"
#include "foundation/options/data_folders.h"
#include "foundation/standard_questions.h"
#include "foundation/text_utils.h"
#include "foundation/windows/report_preview.h"
#include "foundation/windows/shell_services.h"
#include "modules/contacts/group_icons.h"
#include "modules/contacts/lookup_editor.h"
#include "modules/contacts/lookup_form_parts.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/report/quick_report.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"
#include "shell/form_comun.h"

namespace vesora::contacts {
namespace {

using ui::Q;

constexpr int kTreeHelpContext = 516;
constexpr int kEditorHelpContext = 517;
// Stands in the parent label, and marks a group at the top level.
constexpr const char* kNoParent = "Aucun";

// The folder pictures are picked from and saved to.
std::string IconFolder() {
    const TOptionRecord& options = Comun::Options();
    return Comun::ResolveFolder(options.IconsFolder.Get(), options.edDirFotos.Get());
}

// The folder is kept only if it exists. A bare file name has an empty parent path, which is no
// directory, so the option then stays as it was. The error_code form of the test reports a failure
// as false instead of throwing.
void RememberIconFolder(const std::string& file) {
    const std::filesystem::path folder = std::filesystem::path(file).parent_path();
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) Comun::Options().IconsFolder = folder.string();
}

// Clicks on the picture box pick a picture.
class TClickFilter : public QObject {
public:
    TClickFilter(QObject* parent, std::function<void()> onClick) : QObject(parent), onClick_(std::move(onClick)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The filter runs before the widget handles the event, so it has to test isEnabled itself;
        // otherwise a click would still open the file dialog in delete mode. The release of any
        // mouse button counts, and it is consumed even when the widget is disabled.
        if (event->type() == QEvent::MouseButtonRelease) {
            if (auto* widget = qobject_cast<QWidget*>(watched); widget != nullptr && widget->isEnabled()) onClick_();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onClick_;
};

}  // namespace

// --- The tree widget ------------------------------------------------------------------------------------

TGroupTreeWidget::TGroupTreeWidget(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    // InternalMove accepts drags from this widget only, so the dragged item in dropEvent is one of
    // the tree's own.
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    // Names are changed through the node editor, which posts to the table; typing in place would
    // alter only the widget.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With this policy the widget emits customContextMenuRequested, which the window answers with
    // PopupAt.
    setContextMenuPolicy(Qt::CustomContextMenu);
    setExpandsOnDoubleClick(true);
}

// A null item gives 0, the same value as an item without a stored key. Callers that must tell
// "nothing selected" apart use SelectedKey, which returns an empty optional.
int TGroupTreeWidget::KeyOf(const QTreeWidgetItem* item) { return item == nullptr ? 0 : item->data(0, Qt::UserRole).toInt(); }

// Walks the whole tree, closed branches included, and returns the first item with the key, or
// null. The iterator takes a non-const widget, hence the const_cast; nothing is changed.
QTreeWidgetItem* TGroupTreeWidget::FindKey(int key) const {
    for (QTreeWidgetItemIterator it(const_cast<TGroupTreeWidget*>(this)); *it != nullptr; ++it)
        if (KeyOf(*it) == key) return *it;
    return nullptr;
}

// Refuses the empty area below the items. Over an item it accepts without further tests, even over
// the dragged item itself; whether the move is allowed is settled by CanDropOn in DropNode.
void TGroupTreeWidget::dragMoveEvent(QDragMoveEvent* event) {
    if (itemAt(event->position().toPoint()) == nullptr) event->ignore();
    else event->acceptProposedAction();
}

void TGroupTreeWidget::dropEvent(QDropEvent* event) {
    QTreeWidgetItem* dragged = currentItem();
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    // The widget's own move is never made: the table says where groups are.
    event->setDropAction(Qt::IgnoreAction);
    // IgnoreAction together with accept ends the drag as handled, but keeps the view from removing
    // the dragged row as it would after a MoveAction.
    event->accept();
    // Keys are handed over instead of items because the handler ends in Rebuild, which clears the
    // tree and deletes both items. Neither pointer may be used after this call.
    if (dragged != nullptr && OnDrop)
        OnDrop(KeyOf(dragged), target != nullptr ? std::optional<int>(KeyOf(target)) : std::nullopt);
}

// --- The node editor ----------------------------------------------------------------------------------

TFormEditarBdAuxTree::TFormEditarBdAuxTree(TDataSet& table, QWidget* owner) : tFormBase(owner), table_(table) {
    setObjectName(QStringLiteral("FormEditarBdAuxTree"));
    fIgnorarIdioma = true;
    HelpContext = kEditorHelpContext;
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Parent :"), this), 0, 0);
    LblGrupoPadre = new QLabel(this);
    LblGrupoPadre->setObjectName(QStringLiteral("LblGrupoPadre"));
    QFont bold = LblGrupoPadre->font();
    bold.setBold(true);
    LblGrupoPadre->setFont(bold);
    grid->addWidget(LblGrupoPadre, 0, 1, 1, 4);
    LblDato = new QLabel(QStringLiteral("Groupe"), this);
    LblDato->setObjectName(QStringLiteral("LblDato"));
    EditDato = new QLineEdit(this);
    EditDato->setObjectName(QStringLiteral("EditDato"));
    LblDato->setBuddy(EditDato);
    grid->addWidget(LblDato, 1, 0);
    grid->addWidget(EditDato, 1, 1, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Icône :"), this), 2, 0);
    Imagen = new QLabel(this);
    Imagen->setObjectName(QStringLiteral("Imagen"));
    Imagen->setFixedSize(20, 20);
    Imagen->setScaledContents(true);
    // The filter is a child of the label, so it is destroyed with it and needs no other owner.
    Imagen->installEventFilter(new TClickFilter(Imagen, [this] { PickPicture(); }));
    grid->addWidget(Imagen, 2, 1);
    BtnSelecIcono = MakeButton(this, "BtnSelecIcono", QStringLiteral("&Parcourir"),
                           QStringLiteral("Sélectionnez un graphique pour l'icône (16x16 pixels)"));
    BtnLimpiar = MakeButton(this, "BtnLimpiar", QStringLiteral("Eff&acer"), QStringLiteral("Supprimer le graphique de l'icône"));
    BtnGrabar = MakeButton(this, "BtnGrabar", QStringLiteral("En&registrer"), QStringLiteral("Enregistrer le graphique sur le disque"));
    grid->addWidget(BtnSelecIcono, 2, 2);
    grid->addWidget(BtnLimpiar, 2, 3);
    grid->addWidget(BtnGrabar, 2, 4);
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    BtnAceptar = MakeButton(this, "BtnAceptar", QStringLiteral("&Valider"));
    BtnAceptar->setDefault(true);
    BtnAceptar->setEnabled(false);
    BtnCancelar = MakeButton(this, "BtnCancelar", QStringLiteral("&Annuler"));
    buttons->addStretch();
    buttons->addWidget(BtnAceptar);
    buttons->addWidget(BtnCancelar);
    layout->addLayout(buttons);

    // Only the name reports its changes by signal. PickPicture and ClearPicture must therefore
    // call UpdateButtons themselves.
    connect(EditDato, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    connect(BtnSelecIcono, &QPushButton::clicked, this, [this] { PickPicture(); });
    connect(BtnLimpiar, &QPushButton::clicked, this, [this] { ClearPicture(); });
    connect(BtnGrabar, &QPushButton::clicked, this, [this] { SavePicture(); });
    connect(BtnAceptar, &QPushButton::clicked, this, [this] { BtnAceptarClick(); });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { CloseForm(); });
    BindRecordDialog(*this, EditDato, BtnAceptar, table_, Mode, accepted_);
}

TFormEditarBdAuxTree::~TFormEditarBdAuxTree() = default;

void TFormEditarBdAuxTree::SetNameSize(int bytes) { LimitEditBytes(EditDato, bytes); }

// Mode and the table's position must be set before this call: mode 0 appends a record, while 1 and
// 2 open the current one with Edit. The table is left with that edit pending, so the caller has to
// run CancelPending after the dialog. On failure the error has been shown, the edit is cancelled
// and the dialog must not be run.
bool TFormEditarBdAuxTree::Prepare() {
    // One editor object serves every operation of the window, so whatever the last use left behind
    // is reset here.
    accepted_ = false;
    iconChanged_ = false;
    AddedId = 0;
    picture_ = QImage();
    try {
        if (Mode == 0) {
            table_.Append();
            EditDato->clear();
        } else {
            table_.Edit();
            EditDato->setText(Q(table_.FieldByName("Grupo")->AsString()));
            // The icon is optional: a table without the field, or a null value, leaves the picture
            // empty. Bytes that cannot be read also give a null image, not an error.
            if (TField* icon = table_.FindField("Icono"); icon != nullptr && !icon->IsNull())
                picture_ = IconFromBytes(icon->AsString());
        }
    } catch (...) {
        CancelPending(table_);
        ShowPrepareError(Mode);
        return false;
    }
    // Also wipes the picture box when the record has no icon, since the box may still show that of
    // the previous group.
    ShowPicture(picture_);
    EditDato->setEnabled(Mode != 2);
    BtnSelecIcono->setEnabled(Mode != 2);
    Imagen->setEnabled(Mode != 2);
    BtnLimpiar->setEnabled(Mode != 2 && !picture_.isNull());
    BtnGrabar->setEnabled(Mode != 2 && !picture_.isNull());
    // Comes last because filling in the name above fires textChanged, and UpdateButtons may have
    // enabled the button. Editing "Amis" thus starts with the button off; typing "Amis 2" or
    // picking a picture turns it on. In delete mode there is nothing to change, so it starts on.
    BtnAceptar->setEnabled(Mode == 2);
    return true;
}

// picture_ keeps the image at the size it was given, and only the pixmap is the 20 x 20 version.
// SavePicture and the stored icon are both made from picture_, not from what the box shows.
void TFormEditarBdAuxTree::ShowPicture(const QImage& picture) {
    picture_ = picture;
    Imagen->setPixmap(picture.isNull() ? QPixmap() : QPixmap::fromImage(PictureBoxImage(picture)));
}

void TFormEditarBdAuxTree::UpdateButtons() {
    // Delete mode keeps the state Prepare gave the button. Elsewhere only an empty name blocks it;
    // a name made of spaces passes this test.
    if (Mode != 2) BtnAceptar->setEnabled(!EditDato->text().isEmpty());
    BtnLimpiar->setEnabled(Mode != 2 && !picture_.isNull());
    BtnGrabar->setEnabled(Mode != 2 && !picture_.isNull());
}

void TFormEditarBdAuxTree::PickPicture() {
    QFileDialog dialog(this, QStringLiteral("Sélectionner un graphique pour le groupe (16x16 pixels)"));
    dialog.setObjectName(QStringLiteral("OpenPictureDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // The first filter is the one active when the dialog opens, so it names all the extensions
    // that the others offer singly.
    dialog.setNameFilters({QStringLiteral("Tous (*.jpg *.jpeg *.bmp *.emf *.wmf)"), QStringLiteral("Images JPEG (*.jpg)"),
                           QStringLiteral("Images JPEG (*.jpeg)"), QStringLiteral("Bitmaps (*.bmp)"),
                           QStringLiteral("Métafichiers améliorés (*.emf)"), QStringLiteral("Métafichiers (*.wmf)")});
    dialog.setDirectory(Q(IconFolder()));
    if (ui::CurrentDialogs().ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const std::string file = dialog.selectedFiles().front().toStdString();
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        Avisos::ShowMessageBox("", "Le fichier suivant n'existe pas :\r\r" + file, Avisos::mkWarning);
        return;
    }
    try {
        // If loading throws, ShowPicture is not reached: the former picture stays on show and
        // iconChanged_ keeps its value, so a bad file changes nothing in the record.
        ShowPicture(LoadGroupPicture(file));
    } catch (...) {
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception(), "Erreur en lisant un graphique");
        return;
    }
    // Tells BtnAceptarClick to write the icon; without it an edit would post the name and leave
    // the stored icon alone.
    iconChanged_ = true;
    RememberIconFolder(file);
    UpdateButtons();
}

void TFormEditarBdAuxTree::ClearPicture() {
    if (!Avisos::AskQuestion("",
                             "En éliminant le graphique il disparaîtra du programme. Si vous désirez l'utiliser plus "
                             "tard, vous devez l'enregistrer dans un fichier sur disque avant de le supprimer.\r\r"
                             "Désirez-vous supprimer le graphique maintenant ?",
                             true, Avisos::mkConfirmation, Avisos::bsYesNo))
        return;
    // The field is cleared at once in the record that Prepare opened, but the table sees it only
    // when BtnAceptarClick posts. Leaving the dialog otherwise drops it with the pending edit.
    if (TField* icon = table_.FindField("Icono")) icon->Clear();
    ShowPicture(QImage());
    // The field is already null, so there is no picture left to write. Picking one picture and
    // then clearing it ends here too, and the picked one is not stored; picking another sets the
    // flag again.
    iconChanged_ = false;
    UpdateButtons();
}

// Writes picture_ as it is held: the full picture if it was picked in this session, or the 16 x 16
// icon if it came from the table. The format is BMP whatever extension the chosen file has.
void TFormEditarBdAuxTree::SavePicture() {
    TFormComun* comun = FormComun();
    if (picture_.isNull() || comun == nullptr) return;
    const std::string file =
        comun->ChooseFileFor(comun->SaveImgDlg(), "Sélectionnez le fichier où sera enregistré le graphique",
                             "Bitmaps (*.bmp)", IconFolder(), "bmp");
    if (file.empty()) return;
    // Done before the write, so the folder is remembered even if saving fails.
    RememberIconFolder(file);
    if (!picture_.save(Q(file), "BMP"))
        Avisos::ShowMessageBox("", "Une erreur s'est produite lors de l'enregistrement du fichier suivant :\r\r" + file,
                               Avisos::mkWarning);
}

// Finishes the edit that Prepare began. Success closes the dialog with accept; a refused deletion
// or an error closes it with reject, so the window counts a change only when the table took it.
void TFormEditarBdAuxTree::BtnAceptarClick() {
    accepted_ = true;
    const std::string name = EditDato->text().toStdString();
    if (Mode == 2) {
        if (!ConfirmDeleteByOption(name)) {
            CancelPending(table_);
            reject();
            return;
        }
        try {
            // Prepare opened the record with Edit even for a deletion. That edit is dropped first,
            // so that Delete acts on the plain current record.
            CancelPending(table_);
            table_.Delete();
        } catch (...) {
            Excepciones::ExcepcionGlobal().HandleException(std::current_exception(), kDeleteError);
            reject();
            return;
        }
        accept();
        return;
    }
    // Kept so that a failed add can restore the counter. If NextIdBase is 40 here, the catch sets
    // it back to 40 whatever AssignNewId made of it, and the next attempt starts from the same
    // number.
    const int base = NextIdBase;
    try {
        if (Mode == 0) AssignNewId(table_, nullptr, 0, NextIdBase);
        table_.FieldByName("Grupo")->SetAsString(name);
        // A new record always gets its icon field set, to null if no picture was picked. An edited
        // one is touched only when a picture was picked, so renaming a group does not decode and
        // encode its icon again.
        if (TField* icon = table_.FindField("Icono"); icon != nullptr && (Mode == 0 || iconChanged_)) {
            icon->Clear();
            // A 200 x 200 picture is first stretched to the 20 x 20 box, then columns and rows 2
            // to 17 of it are kept, which gives the 16 x 16 icon.
            if (iconChanged_ && !picture_.isNull()) icon->SetAsString(IconBytes(GroupIconFromPicture(picture_)));
        }
        table_.Post();
        // Read after Post from the record just stored. The window needs this key to put the new
        // group under its parent and to select it.
        if (Mode == 0) AddedId = table_.FieldByName(KeyFieldOf(table_))->AsInteger();
    } catch (...) {
        NextIdBase = base;
        CancelPending(table_);
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception(), Mode == 0 ? kAddError : kEditError);
        reject();
        return;
    }
    accept();
}

// --- The tree window ------------------------------------------------------------------------------------

TFormBdAuxTree::TFormBdAuxTree(TDataSet& table, TFormEditarBdAuxTree& editor, const std::string& caption,
                               QWidget* owner)
    : tFormBase(owner), table_(table), editor_(editor), keyField_(KeyFieldOf(table).empty() ? "IdGrupo" : KeyFieldOf(table)), nameField_("Grupo") {
    // The key column falls back to IdGrupo when the table names no key field. The editor is held
    // by reference and must outlive this window.
    setObjectName(QStringLiteral("FormBdAuxTree"));
    fIgnorarIdioma = true;
    HelpContext = kTreeHelpContext;
    setWindowTitle(Q(caption));
    resize(454, 632);
    setMinimumSize(405, 250);
    auto* layout = new QVBoxLayout(this);
    LblInfo = new QLabel(
        QStringLiteral("Pour modifier la structure de l'arborescence, effectuez un glisser-déposer avec la souris"), this);
    LblInfo->setObjectName(QStringLiteral("LblInfo"));
    LblInfo->setWordWrap(true);
    layout->addWidget(LblInfo);
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar"));
    PanelNumReg = new QLabel(this);
    PanelNumReg->setObjectName(QStringLiteral("PanelNumReg"));
    PanelNumReg->setToolTip(QStringLiteral("Nombre d'enregistrements"));
    AccAnadir = MakeAction(this, "AccAnadir", QStringLiteral("&Ajouter un enregistrement"),
                       QStringLiteral("Ajouter un nouvel enregistrement"), QKeySequence(Qt::Key_Insert));
    AccNuevoSubgrupo = MakeAction(this, "AccNuevoSubgrupo", QStringLiteral("Ajouter un enregistrement enfant"),
                              QStringLiteral("Créer un nouvel enregistrement sous l'enregistrement sélectionné"),
                              QKeySequence(Qt::SHIFT | Qt::Key_Insert));
    AccEditar = MakeAction(this, "AccEditar", QStringLiteral("É&diter l'enregistrement"),
                       QStringLiteral("Modifier l'enregistrement actuel"), QKeySequence(Qt::Key_Return));
    AccEliminar = MakeAction(this, "AccEliminar", QStringLiteral("&Supprimer l'enregistrement"),
                         QStringLiteral("Supprimer l'enregistrement actuel"), QKeySequence(Qt::Key_Delete));
    AccMoverArriba = MakeAction(this, "AccMoverArriba", QStringLiteral("Monter d'un niveau"),
                            QStringLiteral("Monter l'enregistrement d'un niveau"));
    AccInformes = MakeAction(this, "AccInformes", QStringLiteral("Présenter un rapport"),
                         QStringLiteral("Présenter un rapport"), QKeySequence(Qt::CTRL | Qt::Key_P));
    AccExpandirGrupo = MakeAction(this, "AccExpandirGrupo", QStringLiteral("Développer la branche sélectionnée"),
                              QStringLiteral("Développer les éléments de la branche sélectionnée"));
    AccContraerGrupo = MakeAction(this, "AccContraerGrupo", QStringLiteral("Réduire la branche sélectionnée"),
                              QStringLiteral("Réduire les éléments de la branche sélectionnée"));
    AccExpandirTodo = MakeAction(this, "AccExpandirTodo", QStringLiteral("Développer toute l'arborescence"),
                             QStringLiteral("Développer tous les éléments de l'arborescence"));
    AccContraerTodo = MakeAction(this, "AccContraerTodo", QStringLiteral("Réduire toute l'arborescence"),
                             QStringLiteral("Réduire tous les éléments de l'arborescence"));
    AccCerrar = MakeAction(this, "AccCerrar", QStringLiteral("Fermer la fenêtre"), QStringLiteral("Fermer la fenêtre"),
                       QKeySequence(Qt::Key_Escape));
    bar->addWidget(PanelNumReg);
    // The toolbar and the popup menu share the same QAction objects, so enabling or disabling one,
    // as is done for AccMoverArriba, shows in both.
    for (QAction* action : {AccEditar, AccAnadir, AccNuevoSubgrupo, AccMoverArriba}) bar->addAction(action);
    bar->addSeparator();
    bar->addAction(AccEliminar);
    bar->addSeparator();
    bar->addAction(AccInformes);
    bar->addSeparator();
    for (QAction* action : {AccExpandirGrupo, AccContraerGrupo, AccExpandirTodo, AccContraerTodo}) bar->addAction(action);
    bar->addSeparator();
    bar->addAction(AccCerrar);
    layout->addWidget(bar);
    Tree = new TGroupTreeWidget(this);
    Tree->setObjectName(QStringLiteral("Tree"));
    layout->addWidget(Tree, 1);
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    for (QAction* action : {AccEditar, AccAnadir, AccNuevoSubgrupo, AccMoverArriba}) PopupMenu->addAction(action);
    PopupMenu->setDefaultAction(AccEditar);
    PopupMenu->addSeparator();
    PopupMenu->addAction(AccEliminar);
    PopupMenu->addSeparator();
    PopupMenu->addAction(AccInformes);
    PopupMenu->addSeparator();
    for (QAction* action : {AccExpandirGrupo, AccContraerGrupo, AccExpandirTodo, AccContraerTodo})
        PopupMenu->addAction(action);
    PopupMenu->addSeparator();
    PopupMenu->addAction(AccCerrar);

    connect(AccAnadir, &QAction::triggered, this, [this] { AccAnadirExecute(false); });
    connect(AccNuevoSubgrupo, &QAction::triggered, this, [this] { AccAnadirExecute(true); });
    connect(AccEditar, &QAction::triggered, this, [this] { AccEditarExecute(); });
    connect(AccEliminar, &QAction::triggered, this, [this] { AccEliminarExecute(); });
    connect(AccMoverArriba, &QAction::triggered, this, [this] { AccMoverArribaExecute(); });
    connect(AccInformes, &QAction::triggered, this, [this] { AccInformesExecute(); });
    connect(AccExpandirGrupo, &QAction::triggered, this, [this] {
        if (QTreeWidgetItem* item = Tree->currentItem()) Tree->expandRecursively(Tree->indexFromItem(item));
    });
    connect(AccContraerGrupo, &QAction::triggered, this, [this] {
        QTreeWidgetItem* item = Tree->currentItem();
        if (item == nullptr) return;
        // Children are closed before their parent, so that opening the branch again shows its
        // sub-branches closed. The function refers to itself by reference, which holds because it
        // is called only while this lambda runs.
        std::function<void(QTreeWidgetItem*)> collapse = [&collapse](QTreeWidgetItem* at) {
            for (int i = 0; i < at->childCount(); ++i) collapse(at->child(i));
            at->setExpanded(false);
        };
        collapse(item);
    });
    connect(AccExpandirTodo, &QAction::triggered, Tree, &QTreeWidget::expandAll);
    connect(AccContraerTodo, &QAction::triggered, Tree, &QTreeWidget::collapseAll);
    connect(AccCerrar, &QAction::triggered, this, [this] { CloseForm(); });
    connect(Tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        // Only a group without children opens the editor. On a branch a double click already
        // expands or collapses it, and doing both at once would get in the way.
        if (item != nullptr && item->childCount() == 0 && AccEditar->isEnabled()) AccEditarExecute();
    });
    connect(Tree, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (QTreeWidgetItem* item = Tree->itemAt(at)) PopupAt(item);
    });
    // Moving up needs a parent to leave, so the action is off for a top-level group. The answer
    // comes from rows_, which must therefore be current before the selection changes.
    connect(Tree, &QTreeWidget::currentItemChanged, this, [this] {
        const auto key = SelectedKey();
        AccMoverArriba->setEnabled(key && ShownParent(rows_, *key).has_value());
    });
    Tree->OnDrop = [this](int dragged, std::optional<int> target) { DropNode(dragged, target); };

    OnShow = [this] {
        const TOptionRecord& options = Comun::Options();
        const TFormPlacement& placement = options.GroupTreeEditorPlacement;
        // A sum of 0 means no size was saved yet, and the size set in the constructor stays. State
        // 2 stands for maximized, as OnClose writes it.
        if (options.chbPosicionVentanas && placement.Width.Get() + placement.Height.Get() > 0) {
            resize(placement.Width.Get(), placement.Height.Get());
            if (placement.State.Get() == 2) setWindowState(Qt::WindowMaximized);
        }
    };
    OnClose = [this](TCloseAction&) {
        TOptionRecord& options = Comun::Options();
        if (!options.chbPosicionVentanas) return;
        TFormPlacement& placement = options.GroupTreeEditorPlacement;
        placement.State = static_cast<std::uint8_t>(isMaximized() ? 2 : 0);
        // The size of a maximized window is not saved. If 600 x 500 was stored earlier, it stays
        // beside state 2, and the next window is sized to 600 x 500 before it is maximized, so
        // restoring it gives a usable size.
        if (!isMaximized()) {
            placement.Width = width();
            placement.Height = height();
        }
        placement.Valid = true;
    };

    Rebuild();
    Tree->expandAll();
    // Rebuild leaves a first tree fully open, so the option closes it here. Later calls of Rebuild
    // keep whatever the user has opened or closed.
    if (Comun::Options().chbContraerTreeViewGrupos) Tree->collapseAll();
    if (Tree->topLevelItemCount() > 0) Tree->setCurrentItem(Tree->topLevelItem(0));
}

// The preview shows report_, so it must go first; members are destroyed only after this body has
// run. Deleting a null pointer does nothing.
TFormBdAuxTree::~TFormBdAuxTree() { delete preview_.data(); }

// Reads the table again and refills the tree, keeping the selection and the closed branches. Both
// are remembered by key, because clearing the tree deletes the items.
void TFormBdAuxTree::Rebuild() {
    const std::optional<int> selected = SelectedKey();
    std::set<int> collapsed;
    for (QTreeWidgetItemIterator it(Tree); *it != nullptr; ++it)
        if ((*it)->childCount() > 0 && !(*it)->isExpanded()) collapsed.insert(TGroupTreeWidget::KeyOf(*it));
    rows_.clear();
    std::map<int, QIcon> icons;
    const bool withIcons = Comun::Options().chbIconosGrupos;
    TField* key = table_.FindField(keyField_);
    TField* name = table_.FindField(nameField_);
    TField* parent = table_.FindField("pPadre");
    TField* icon = table_.FindField("Icono");
    // Without a key or name field the tree stays empty. The parent and icon fields may be missing:
    // then no row gets a parent, or no group gets an icon.
    if (key != nullptr && name != nullptr) {
        // The loop leaves the cursor at the end of the table. That is why edits, deletions and
        // moves call LocateKey before they touch a record.
        for (table_.First(); !table_.Eof(); table_.Next()) {
            TGroupRow row{key->AsInteger(), std::nullopt, name->AsString()};
            if (parent != nullptr && !parent->IsNull()) row.Parent = parent->AsInteger();
            // An icon that cannot be read is skipped, and its group is shown without one.
            if (withIcons && icon != nullptr && !icon->IsNull())
                if (const QImage image = IconFromBytes(icon->AsString()); !image.isNull())
                    icons[row.Id] = QIcon(QPixmap::fromImage(image));
            rows_.push_back(std::move(row));
        }
    }
    Tree->setUpdatesEnabled(false);
    Tree->clear();
    const std::function<void(QTreeWidgetItem*, const TGroupNode&)> add = [&](QTreeWidgetItem* under,
                                                                             const TGroupNode& node) {
        // Building the item with its parent or with the tree inserts it there and hands over
        // ownership.
        auto* item = under != nullptr ? new QTreeWidgetItem(under) : new QTreeWidgetItem(Tree);
        item->setText(0, Q(node.Name));
        item->setToolTip(0, Q(node.Name));
        // KeyOf reads the key back from this role; it is the only link from an item to its row.
        item->setData(0, Qt::UserRole, node.Id);
        if (const auto found = icons.find(node.Id); found != icons.end()) item->setIcon(0, found->second);
        for (const TGroupNode& child : node.Children) add(item, child);
    };
    for (const TGroupNode& node : BuildGroupForest(rows_)) add(nullptr, node);
    Tree->expandAll();
    // Everything is opened first and only the remembered branches are closed again, so new
    // branches appear open. If 3 and 7 were closed and 7 has been deleted, FindKey returns null
    // for 7 and only 3 is closed.
    for (int id : collapsed)
        if (QTreeWidgetItem* item = Tree->FindKey(id)) item->setExpanded(false);
    // If the selected group is gone, the first top-level one is taken; in an empty tree current
    // stays null.
    QTreeWidgetItem* current = selected ? Tree->FindKey(*selected) : nullptr;
    if (current == nullptr && Tree->topLevelItemCount() > 0) current = Tree->topLevelItem(0);
    Tree->setCurrentItem(current);
    Tree->setUpdatesEnabled(true);
    PanelNumReg->setText(QString::number(rows_.size()));
    // Set here as well because an empty tree may bring no change of the current item, and so no
    // signal to update the action.
    const auto key2 = SelectedKey();
    AccMoverArriba->setEnabled(key2 && ShownParent(rows_, *key2).has_value());
}

std::optional<int> TFormBdAuxTree::SelectedKey() const {
    const QTreeWidgetItem* item = Tree->currentItem();
    if (item == nullptr) return std::nullopt;
    return TGroupTreeWidget::KeyOf(item);
}

// Looks in rows_ instead of the table, so the cursor stays where it is. An unknown key gives an
// empty name.
std::string TFormBdAuxTree::NameOf(int key) const {
    for (const TGroupRow& row : rows_)
        if (row.Id == key) return row.Name;
    return {};
}

bool TFormBdAuxTree::LocateKey(int key) { return table_.Locate(keyField_, Variant(key), {}); }

// An empty parent clears pPadre, which Rebuild reads as no parent. A row that can no longer be
// found is passed over without an error. Other failures cancel the edit and are thrown on, so that
// the caller can show them.
void TFormBdAuxTree::SetParent(int key, std::optional<int> parent) {
    if (!LocateKey(key)) return;
    table_.Edit();
    try {
        if (parent) table_.FieldByName("pPadre")->SetAsInteger(*parent);
        else table_.FieldByName("pPadre")->Clear();
        table_.Post();
    } catch (...) {
        CancelPending(table_);
        throw;
    }
}

// Only sets up the editor; the caller still has to call Prepare, which reads Mode, and then run
// the dialog. The mode is also the index into verbs, so it must be 0, 1 or 2.
void TFormBdAuxTree::RunEditor(int mode, const std::string& parentText) {
    static const char* const verbs[] = {"Ajouter ", "Éditer ", "Supprimer "};
    editor_.setWindowTitle(Q(verbs[mode] + UtilSistema::LowerCaseAccented(windowTitle().toStdString())));
    editor_.Mode = mode;
    editor_.LblGrupoPadre->setText(Q(parentText));
}

void TFormBdAuxTree::AccAnadirExecute(bool child) {
    std::optional<int> parent;
    // The parent is taken before the dialog runs. In an empty table there is nothing to hang a
    // child on, so the new group goes to the top level.
    if (child && !rows_.empty()) parent = SelectedKey();
    RunEditor(0, parent ? NameOf(*parent) : kNoParent);
    if (!editor_.Prepare()) return;
    const int answer = ui::CurrentDialogs().ExecModal(editor_);
    // Covers every way the dialog can close, so that no half-filled record stays pending on the
    // shared cursor.
    CancelPending(table_);
    if (answer != QDialog::Accepted) return;
    result_.Changed();
    const int added = editor_.AddedId;
    if (parent && added != 0) {
        // The editor has already posted the group without a parent, and this is a second write. If
        // it fails, the error is shown and the group remains in the table without its parent.
        try {
            SetParent(added, parent);
        } catch (...) {
            Excepciones::ExcepcionGlobal().HandleException(std::current_exception(), kEditError);
        }
    }
    Rebuild();
    // Rebuild restores the former selection, so the new group is selected afterwards.
    if (QTreeWidgetItem* item = Tree->FindKey(added)) Tree->setCurrentItem(item);
}

void TFormBdAuxTree::AccEditarExecute() {
    const auto key = SelectedKey();
    if (!UtilSistema::HasRecords(&table_) || !key || !LocateKey(*key)) return;
    const auto parent = ShownParent(rows_, *key);
    RunEditor(1, parent ? NameOf(*parent) : kNoParent);
    if (!editor_.Prepare()) return;
    const int answer = ui::CurrentDialogs().ExecModal(editor_);
    CancelPending(table_);
    if (answer == QDialog::Accepted) result_.Changed();
    Rebuild();
}

void TFormBdAuxTree::AccEliminarExecute() {
    const auto key = SelectedKey();
    if (!UtilSistema::HasRecords(&table_) || !key || !LocateKey(*key)) return;
    // With the option on, the editor shows the record in mode 2, and its accept handler asks and
    // deletes. Otherwise the question is asked here and the record is deleted directly. The two
    // paths must not both call Delete.
    if (Comun::Options().chbVerRegBorrar) {
        const auto parent = ShownParent(rows_, *key);
        RunEditor(2, parent ? NameOf(*parent) : kNoParent);
        if (!editor_.Prepare()) return;
        const int answer = ui::CurrentDialogs().ExecModal(editor_);
        CancelPending(table_);
        if (answer == QDialog::Accepted) result_.Deleted();
        Rebuild();
        return;
    }
    if (!ConfirmDeleteByOption(NameOf(*key))) return;
    try {
        table_.Delete();
        // Reached only if Delete did not throw, so a failed deletion is not counted.
        result_.Deleted();
    } catch (...) {
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception(), kDeleteError);
    }
    Rebuild();
}

void TFormBdAuxTree::AccMoverArribaExecute() {
    const auto key = SelectedKey();
    if (!key) return;
    const auto parent = ShownParent(rows_, *key);
    if (!parent) return;
    // With A > B > C, moving C finds parent B and grandparent A, so C ends up beside B. Moving B
    // finds no grandparent; its parent field is cleared and it becomes a top-level group.
    const auto grandparent = ShownParent(rows_, *parent);
    if (Comun::Options().chbConfirmarEdTreeView &&
        !Avisos::AskQuestion("", MoveQuestion(NameOf(*key), grandparent ? std::optional(NameOf(*grandparent)) : std::nullopt),
                             false, Avisos::mkConfirmation, Avisos::bsYesNo))
        return;
    try {
        SetParent(*key, grandparent);
        result_.Changed();
    } catch (...) {
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception(), kEditError);
    }
    Rebuild();
}

bool TFormBdAuxTree::DropNode(int dragged, std::optional<int> target) {
    // The question below reads *target, so a drop without a target must not get past this test.
    if (!CanDropOn(rows_, dragged, target) || !LocateKey(dragged)) return false;
    TField* parent = table_.FieldByName("pPadre");
    // Read before the write, as it is the only record of where the group was.
    const std::optional<int> former = parent->IsNull() ? std::nullopt : std::optional(parent->AsInteger());
    try {
        // Unlike AccMoverArribaExecute, the move is written first and the question comes after. If
        // group 5 lies under 2 and is dropped on 9, its parent becomes 9; answering no writes 2
        // back. The change stays counted in result_ either way.
        SetParent(dragged, target);
        result_.Changed();
        if (Comun::Options().chbConfirmarEdTreeView &&
            !Avisos::AskQuestion("", MoveQuestion(NameOf(dragged), NameOf(*target)), false, Avisos::mkConfirmation,
                                 Avisos::bsYesNo))
            SetParent(dragged, former);
    } catch (...) {
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception(), kEditError);
    }
    Rebuild();
    return true;
}

void TFormBdAuxTree::PopupAt(QTreeWidgetItem* item) {
    if (item == nullptr) return;
    // The menu's actions work on the current item, so the item under the mouse has to be made
    // current before the menu opens.
    Tree->setCurrentItem(item);
    LocateKey(TGroupTreeWidget::KeyOf(item));
    PopupMenu->popup(QCursor::pos());
}

void TFormBdAuxTree::AccInformesExecute() {
    // A former preview shows the report about to be replaced.
    delete preview_.data();
    // The report is a member because the preview goes on using it after this method returns.
    // Assigning the new one destroys the old, so the old preview has to be gone by now.
    report_ = std::make_unique<report::TQuickRep>();
    report::TQuickRep& report = *report_;
    report.ReportTitle = windowTitle().toStdString();
    auto& header = report.AddBand(report::TQRBandType::rbPageHeader, 12);
    auto& top = header.Add<report::TQRLabel>();
    top.Caption = ReportHeaderText();
    top.AlignToBand = true;
    auto& title = header.Add<report::TQRSysData>();
    title.Data = report::TQRSysDataType::qrsReportTitle;
    // Half of the 12 high header band: the header text takes the upper half and the title the
    // lower.
    title.Top = 6;
    title.AlignToBand = true;
    title.Alignment = report::TTextAlign::Center;
    auto& detail = report.AddBand(report::TQRBandType::rbDetail, 6);
    auto& lines = detail.Add<report::TQRMemo>();
    lines.AlignToBand = true;
    const std::function<void(const QTreeWidgetItem*, int)> walk = [&](const QTreeWidgetItem* item, int depth) {
        // Four spaces for each level, so a group two levels down is printed after eight spaces.
        lines.Lines.push_back(std::string(static_cast<std::size_t>(depth) * 4, ' ') + item->text(0).toStdString());
        for (int i = 0; i < item->childCount(); ++i) walk(item->child(i), depth + 1);
    };
    // Walks the widget's items, so the report follows the order on screen and includes closed
    // branches.
    for (int i = 0; i < Tree->topLevelItemCount(); ++i) walk(Tree->topLevelItem(i), 0);
    auto& footer = report.AddBand(report::TQRBandType::rbPageFooter, 6);
    auto& bottom = footer.Add<report::TQRLabel>();
    bottom.Caption = ReportFooterText();
    auto& page = footer.Add<report::TQRSysData>();
    page.Data = report::TQRSysDataType::qrsPageNumber;
    page.Text = "Page ";
    page.AlignToBand = true;
    page.Alignment = report::TTextAlign::Right;
    preview_ = QRepPreview::PreviewReport(report, true, true, this).data();
}

// --- The entry point -------------------------------------------------------------------------------------

int EditGroupTree(TDataSet& table, TFormModuloDatos& data) {
    // Only a TVdbTable can be opened a second time here; for any other data set nothing is shown
    // and the result is 0.
    auto* source = dynamic_cast<TVdbTable*>(&table);
    if (source == nullptr) return 0;
    const TLookupList* list = FindLookupList(source->TableName());
    TVdbTable copy(nullptr);
    // The window moves its cursor all the time, and working on a copy leaves the caller's table
    // where it stands.
    OpenSecondCursor(copy, *source);
    int result = 0;
    {
        // Both forms hold a reference to copy, and the window one to the editor. The block ends
        // their life before FinishEdit deals with the copy, and the window, made last, goes first.
        auto editor = MakeForm<TFormEditarBdAuxTree>(copy);
        editor->NextIdBase = FirstCounterValue(data, copy, list);
        // A table that is not in the lookup lists has no size of its own, so names are limited to
        // 25 bytes.
        editor->SetNameSize(list != nullptr ? list->Size : 25);
        auto window = MakeForm<TFormBdAuxTree>(copy, *editor, GroupTreeCaption(source->TableName()));
        ui::CurrentDialogs().ExecModal(*window);
        result = window->Result();
    }
    FinishEdit(copy, table, result);
    return result;
}

}  // namespace vesora::contacts
