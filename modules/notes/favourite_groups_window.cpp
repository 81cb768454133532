// The favourite groups window and editor. A group's id is the largest of
// its kind plus one, read with the table's filter off before the row is
// edited, since the table may be filtered on another kind than the one the
// group moves to.
#include "modules/notes/favourite_groups_window.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>

#include "foundation/error_log.h"
#include "foundation/forms/grid_layout_qt.h"
#include "foundation/message_boxes.h"
#include "foundation/options/comun.h"
#include "foundation/options/data_folders.h"
#include "foundation/options/option_record.h"
#include "foundation/standard_questions.h"
#include "modules/notes/event_type_icon.h"
#include "modules/notes/favourite_form_parts.h"
#include "modules/notes/favourite_groups.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/image_list.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"
#include "shell/window_routines.h"

namespace vesora::notes {
namespace {

using namespace favourite_parts;
using ui::Q;

// Lists the favourite groups in a grid and adds, edits or deletes one at a time through a second
// dialog, both windows sharing the cursor of one group table. Before an edit or a deletion the
// list puts that cursor on the selected row; the editor then works on the cursor's row, and the
// list is refilled when it closes. Favourites pointing to a deleted or moved group are released
// only after the group's own row has been written. Icons travel as the raw bytes of the Icono
// field and are decoded for display.
constexpr int kListHelp = 2514;
constexpr int kEditorHelp = 2516;
constexpr int kGroupNameBytes = 40;
// The editor offers kinds from this one upwards, so combo index and kind differ by 2: index 0 is
// kind 2, index 3 is kind 5.
constexpr int kFirstGroupKind = 2;
constexpr const char* kPictureTitle = "Sélectionner un graphique pour le groupe de favoris (24x18 pixels)";

// Stands in when the caller supplies no ChoosePicture. A cancelled dialog or an empty selection
// comes back as "", which BtnSelecIconoClick takes as nothing to do.
std::string DefaultPictureChooser(const std::string& title, const std::string& folder) {
    QFileDialog dialog(nullptr, Q(title), Q(folder),
                       QStringLiteral("Images (*.jpg *.jpeg *.bmp *.png);;JPEG (*.jpg *.jpeg);;Bitmaps (*.bmp)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (ui::CurrentDialogs().ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return "";
    return dialog.selectedFiles().front().toStdString();
}

// Stands in for ChooseSaveFile. The default suffix is added to a name typed without an extension,
// so "logo" becomes "logo.bmp".
std::string DefaultSaveChooser(const std::string& title, const std::string& folder) {
    QFileDialog dialog(nullptr, Q(title), Q(folder), QStringLiteral("Bitmaps (*.bmp)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("bmp"));
    if (ui::CurrentDialogs().ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return "";
    return dialog.selectedFiles().front().toStdString();
}

// The icon folder option is passed first. BtnGrabarClick changes that option, so the next call
// here passes the folder last saved to.
std::string PictureFolder() {
    const auto& options = Comun::Options();
    return Comun::ResolveFolder(options.IconsFolder.Get(), options.edDirFotos.Get());
}

// The negative test comes before the cast, since -1 as a size_t would be a huge number. A kind
// outside the list gets an empty name.
std::string KindName(int kind) {
    const auto& kinds = Comun::FavouriteKinds();
    return kind >= 0 && static_cast<std::size_t>(kind) < kinds.size() ? kinds[static_cast<std::size_t>(kind)] : "";
}

}  // namespace

// Works in two passes: the first decodes each Icono and notes the place its picture gets, the
// second writes the places that differ from IndIcono. With three rows of which the second has no
// icon, and Add handing out 0 and 1, the places are 0, -1 and 1; a third row still stored as 2 is
// then changed to 1.
void LoadGroupIcons(ui::ImageList& icons, TDataSet& groups) {
    // Done before the test for an open table, so a closed table leaves the caller with an empty
    // list of the same icon size.
    icons = ui::ImageList(icons.Width(), icons.Height());
    if (!groups.Active()) return;
    groups.DisableControls();
    const TBookmark position = groups.GetBookmark();
    // The corrections are listed first: posting may move the row in its index.
    std::vector<std::pair<std::int32_t, std::int32_t>> corrections;  // (IdGrupo, Tipo) by index below
    // Runs parallel to corrections: places[i] belongs to the row keyed by corrections[i], so the
    // two must always grow together.
    std::vector<int> places;
    for (groups.First(); !groups.Eof(); groups.Next()) {
        const std::string bytes = Text(groups, "Icono");
        // Stays -1 both for an empty field and for bytes that do not decode.
        int place = -1;
        if (!bytes.empty()) {
            const QImage picture = StoredIcon(bytes);
            // The error is handed to the global handler as an exception pointer and not thrown
            // from here, so one bad picture does not by itself end the walk.
            if (picture.isNull())
                Excepciones::ExcepcionGlobal().HandleException(
                    std::make_exception_ptr(std::runtime_error("image illisible")),
                    "Erreur en affichant l'icône assigné au groupe \"" + Text(groups, "Grupo") + "\"");
            else
                place = icons.Add(QPixmap::fromImage(picture));
        }
        const TField* stored = groups.FindField("IndIcono");
        // A null IndIcono counts as different even when the place is -1, so the row gets an
        // explicit -1. A table without the column gets no corrections.
        if (stored != nullptr && (stored->IsNull() || stored->AsInteger() != place)) {
            corrections.emplace_back(Number(groups, "IdGrupo"), Number(groups, "Tipo"));
            places.push_back(place);
        }
    }
    for (std::size_t i = 0; i < corrections.size(); ++i) {
        // The key fields are kind, then id, while the pair holds id, then kind; hence second
        // before first. A row that can no longer be found is skipped.
        if (!groups.Locate("Tipo;IdGrupo", VarArrayOf({Variant(corrections[i].second), Variant(corrections[i].first)}),
                           {}))
            continue;
        groups.Edit();
        groups.FieldByName("IndIcono")->SetAsInteger(places[i]);
        groups.Post();
    }
    // Returning to the old row is a courtesy: a failure here must not keep the controls from being
    // enabled again below.
    try {
        if (groups.BookmarkValid(position)) groups.GotoBookmark(position);
    } catch (...) {
    }
    groups.EnableControls();
}

// --- The editor ---------------------------------------------------------------------------------------------

TFormFavoritosEditarGrupo::TFormFavoritosEditarGrupo(TDataSet& groups, TDataSet& favourites, ui::ImageList* icons,
                                                     TFavouriteGroupServices services, QWidget* owner)
    : tFormBase(owner), groups_(groups), favourites_(favourites), icons_(icons), services_(std::move(services)) {
    setObjectName(QStringLiteral("FormFavoritosEditarGrupo"));
    fIgnorarIdioma = true;
    HelpContext = kEditorHelp;
    // With these defaults the click handlers can call both choosers without a test. GroupsChanged
    // gets no default and has to be tested before each call.
    if (!services_.ChoosePicture) services_.ChoosePicture = DefaultPictureChooser;
    if (!services_.ChooseSaveFile) services_.ChooseSaveFile = DefaultSaveChooser;
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    cbTipo = new QComboBox(this);
    cbTipo->setObjectName(QStringLiteral("cbTipo"));
    const auto& kinds = Comun::FavouriteKinds();
    // Items must be added in kind order and without gaps, because ChosenKind and OpenInMode
    // convert between index and kind by adding or subtracting kFirstGroupKind.
    for (std::size_t kind = kFirstGroupKind; kind < kinds.size(); ++kind) cbTipo->addItem(Q(kinds[kind]));
    form->addRow(QStringLiteral("&Type de favori"), cbTipo);
    edGrupo = new QLineEdit(this);
    edGrupo->setObjectName(QStringLiteral("edGrupo"));
    edGrupo->setMaxLength(kGroupNameBytes);
    form->addRow(QStringLiteral("&Groupe"), edGrupo);
    auto* iconRow = new QHBoxLayout;
    Imagen = new QLabel(this);
    Imagen->setObjectName(QStringLiteral("Imagen"));
    Imagen->setFixedSize(28, 22);
    Imagen->setAlignment(Qt::AlignCenter);
    Imagen->setFrameShape(QFrame::Box);
    BtnSelecIcono = Button(this, "BtnSelecIcono", QStringLiteral("&Chercher"));
    BtnSelecIcono->setToolTip(QStringLiteral("Sélectionnez un graphique pour l'icône"));
    BtnLimpiar = Button(this, "BtnLimpiar", QStringLiteral("Suppri&mer"));
    BtnGrabar = Button(this, "BtnGrabar", QStringLiteral("En&registrer"));
    iconRow->addWidget(Imagen);
    iconRow->addWidget(BtnSelecIcono);
    iconRow->addWidget(BtnLimpiar);
    iconRow->addWidget(BtnGrabar);
    iconRow->addStretch();
    form->addRow(QStringLiteral("Icône"), iconRow);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    BtnAceptar = Button(this, "BtnAceptar", QStringLiteral("&Valider"));
    BtnAceptar->setDefault(true);
    BtnCancelar = Button(this, "BtnCancelar", QStringLiteral("&Annuler"));
    buttons->addStretch();
    buttons->addWidget(BtnAceptar);
    buttons->addWidget(BtnCancelar);
    layout->addLayout(buttons);
    // These signals also fire while OpenInMode fills the fields, so mode_ has to be set before
    // that for UpdateButtons to judge correctly.
    connect(edGrupo, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    connect(cbTipo, &QComboBox::currentIndexChanged, this, [this] { UpdateButtons(); });
    connect(BtnSelecIcono, &QPushButton::clicked, this, [this] { BtnSelecIconoClick(); });
    connect(BtnLimpiar, &QPushButton::clicked, this, [this] { BtnLimpiarClick(); });
    connect(BtnGrabar, &QPushButton::clicked, this, [this] { BtnGrabarClick(); });
    connect(BtnAceptar, &QPushButton::clicked, this, [this] { BtnAceptarClick(); });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { reject(); });
    // Asks only when the kind, the name or the picture differs from what OpenInMode recorded. An
    // accepted, deleting or hidden editor closes without a question. The name is compared
    // untrimmed, so an added blank counts as a change; with no change canClose keeps the value it
    // came with.
    OnCloseQuery = [this](bool& canClose) {
        if (accepted_ || mode_ == 3 || !isVisible()) return;
        const bool changed = newPicture_ || ChosenKind() != openedKind_ ||
                             edGrupo->text().toStdString() != openedName_;
        if (changed) canClose = UtilSistema::ConfirmCancelChanges();
    };
}

TFormFavoritosEditarGrupo::~TFormFavoritosEditarGrupo() = default;

// Index 0 gives 2 and index 6 gives 8. No selection gives -1, which keeps the accept button
// disabled.
int TFormFavoritosEditarGrupo::ChosenKind() const {
    return cbTipo->currentIndex() < 0 ? -1 : cbTipo->currentIndex() + kFirstGroupKind;
}

// One editor object serves many openings, so the state of the previous run is reset first. The
// call blocks until the dialog closes and returns accepted_, not the dialog's own result, because
// a deletion that was refused or failed also ends in accept().
bool TFormFavoritosEditarGrupo::OpenInMode(int mode, int kindShown) {
    mode_ = mode;
    accepted_ = false;
    newPicture_ = false;
    BtnAceptar->setEnabled(false);
    // With this option off the editor is never shown for a deletion; DeleteCurrent runs at once,
    // still with its own confirmation step.
    if (mode == 3 && !Comun::Options().chbVerRegBorrar) {
        accepted_ = DeleteCurrent();
        return accepted_;
    }
    static const char* const captions[] = {"", "Éditer groupe de favoris", "Ajouter groupe de favoris",
                                           "Supprimer groupe de favoris"};
    // A mode outside 1 to 3 gets the edit caption, which also keeps the index within the four
    // entries.
    setWindowTitle(Q(captions[mode >= 1 && mode <= 3 ? mode : 1]));
    // A new group starts on the kind the list is shown for: 5 selects index 3. A kindShown of 0
    // lies below the first group kind and leaves the combo without a selection, so the user has to
    // choose one.
    const int kind = mode == 2 ? kindShown : Number(groups_, "Tipo");
    cbTipo->setCurrentIndex(kind >= kFirstGroupKind ? kind - kFirstGroupKind : -1);
    edGrupo->setText(mode == 2 ? QString() : Q(Text(groups_, "Grupo")));
    // Both values are read back from the controls and not from the table, so a name cut by the
    // field's maximum length does not look like a change made by the user.
    openedKind_ = ChosenKind();
    openedName_ = edGrupo->text().toStdString();
    icon_ = mode == 2 ? std::string() : Text(groups_, "Icono");
    ShowIcon();
    const bool editable = mode != 3;
    for (QWidget* control : {static_cast<QWidget*>(cbTipo), static_cast<QWidget*>(edGrupo),
                             static_cast<QWidget*>(BtnSelecIcono)})
        control->setEnabled(editable);
    // Removing and saving need a picture to work on. After this the click handlers switch both
    // buttons whenever icon_ is filled or emptied.
    BtnLimpiar->setEnabled(editable && !icon_.empty());
    BtnGrabar->setEnabled(editable && !icon_.empty());
    UpdateButtons();
    // UpdateButtons leaves the button alone in mode 3, and it was disabled at the top, so a
    // deletion has to enable it here.
    if (mode == 3) BtnAceptar->setEnabled(true);
    if (mode == 3) BtnCancelar->setFocus();
    else if (cbTipo->currentIndex() < 0) cbTipo->setFocus();
    else edGrupo->setFocus();
    ui::CurrentDialogs().ExecModal(*this);
    return accepted_;
}

// Draws from icon_ and not from the table, so a picture chosen but not yet accepted is visible. A
// null image clears the label.
void TFormFavoritosEditarGrupo::ShowIcon() {
    const QImage image = StoredIcon(icon_);
    Imagen->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
}

// Needs a kind and a name that is more than blanks. BtnAceptarClick relies on the button's state
// instead of checking again, so a new condition for saving belongs here.
void TFormFavoritosEditarGrupo::UpdateButtons() {
    if (mode_ != 3) BtnAceptar->setEnabled(ChosenKind() >= 0 && !edGrupo->text().trimmed().isEmpty());
}

// Changes only the editor's own state; the table and the shared image list get the picture in
// BtnAceptarClick. A cancelled choice, or a file for which ChosenIcon returns nothing, leaves the
// present icon as it was.
void TFormFavoritosEditarGrupo::BtnSelecIconoClick() {
    const std::string file = services_.ChoosePicture(kPictureTitle, PictureFolder());
    if (file.empty()) return;
    const auto icon = ChosenIcon(file, kGroupIconWidth, kGroupIconHeight,
                                 "Erreur en affichant un graphique pour un groupe de favoris");
    if (!icon) return;
    icon_ = *icon;
    newPicture_ = true;
    ShowIcon();
    BtnLimpiar->setEnabled(true);
    BtnGrabar->setEnabled(true);
    UpdateButtons();
}

// An empty icon_ with newPicture_ set tells BtnAceptarClick to clear the stored field. In an edit,
// an empty icon_ without the flag leaves the field untouched.
void TFormFavoritosEditarGrupo::BtnLimpiarClick() {
    if (!ConfirmIconRemoval()) return;
    icon_.clear();
    // The stored icon goes on accept.
    newPicture_ = true;
    ShowIcon();
    BtnLimpiar->setEnabled(false);
    BtnGrabar->setEnabled(false);
    UpdateButtons();
}

// Writes icon_ byte for byte, so it can also save a picture that was chosen but not yet accepted
// into the table.
void TFormFavoritosEditarGrupo::BtnGrabarClick() {
    if (icon_.empty()) return;
    const std::string file =
        services_.ChooseSaveFile("Sélectionnez le fichier où sera enregistré le graphique", PictureFolder());
    if (file.empty()) return;
    const std::filesystem::path folder = std::filesystem::path(file).parent_path();
    // The folder is remembered before the write is tried, so it is kept even if the write fails. A
    // bare file name has an empty parent path, which is no directory, and leaves the option
    // unchanged.
    if (std::filesystem::is_directory(folder)) Comun::Options().IconsFolder.Set(folder.string());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(icon_.data(), static_cast<std::streamsize>(icon_.size()));
    // Closing flushes the buffer, so the test below also catches an error that only shows then,
    // such as a full disk. A file that could not be opened ends in the same message.
    out.close();
    if (!out)
        Avisos::ShowMessageBox("", "Une erreur s'est produite lors de l'enregistrement du fichier suivant :\r\r" + file,
                               Avisos::mkWarning);
}

// Serves both the direct deletion in OpenInMode and the accept button in mode 3. The result is
// false for an empty table, a refused confirmation or an error, and GroupsChanged is not called in
// those cases.
bool TFormFavoritosEditarGrupo::DeleteCurrent() {
    if (!UtilSistema::HasRecords(&groups_)) return false;
    if (!Comun::ConfirmDeleteByOption(Text(groups_, "Grupo"), false)) return false;
    // Kind and id are read now because after Delete the cursor no longer stands on this row.
    const int kind = Number(groups_, "Tipo");
    const std::int32_t id = Number(groups_, "IdGrupo");
    try {
        // The group goes first: if Delete throws, the release is skipped and the favourites keep
        // their group.
        groups_.Delete();
        Favoritos::ReleaseGroupFavourites(favourites_, kind, id);
    } catch (...) {
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception(),
                                                       "Erreur lors de la suppression d'un enregistrement");
        return false;
    }
    if (services_.GroupsChanged) services_.GroupsChanged();
    return true;
}

// Works out the id for a group entering kind. With ids 1, 2 and 4 in use the answer is 5; the gap
// at 3 is not filled.
std::int32_t TFormFavoritosEditarGrupo::NewGroupId(int kind) {
    // Read unfiltered; the current row is found again by its key.
    const bool wasFiltered = groups_.Filtered();
    // Only an edit needs its row back. When adding, Append follows and the cursor's place does not
    // matter.
    const bool hasRow = mode_ == 1 && !groups_.IsEmpty();
    const Variant key = hasRow ? VarArrayOf({Variant(Number(groups_, "Tipo")), Variant(Number(groups_, "IdGrupo"))})
                               : Variant();
    groups_.SetFiltered(false);
    const std::int32_t id = Favoritos::NextGroupId(groups_, kind);
    groups_.SetFiltered(wasFiltered);
    // Switching the filter can move the cursor, and the caller's Edit acts on the current row;
    // without this search another group could be overwritten.
    if (hasRow) groups_.Locate("Tipo;IdGrupo", key, {});
    return id;
}

// The order matters: the id is worked out before the table enters edit or append, then the row is
// filled and posted, then the favourites of a moved group are released. After an error the edit is
// cancelled and the dialog stays open with accepted_ still false.
void TFormFavoritosEditarGrupo::BtnAceptarClick() {
    if (mode_ == 3) {
        accepted_ = DeleteCurrent();
        // The dialog closes whatever DeleteCurrent answered; accepted_ carries the outcome back to
        // OpenInMode.
        accept();
        return;
    }
    // The method is public and can be called without a click, so the button's state is tested here
    // as the check on kind and name.
    if (!BtnAceptar->isEnabled()) return;
    const int kind = ChosenKind();
    // The former key is read before the row is overwritten, as releasing the favourites of a moved
    // group needs it.
    const int oldKind = mode_ == 1 ? Number(groups_, "Tipo") : -1;
    const std::int32_t oldId = mode_ == 1 ? Number(groups_, "IdGrupo") : 0;
    // Ids count within a kind, so a change of kind needs a new one: group 3 of kind 2 moved to
    // kind 5, whose largest id is 7, becomes group 8. Choosing another kind and then the first one
    // again keeps the id.
    const bool moves = mode_ == 2 || kind != openedKind_;
    try {
        const std::int32_t id = moves ? NewGroupId(kind) : oldId;
        if (mode_ == 2) groups_.Append();
        else groups_.Edit();
        groups_.FieldByName("Tipo")->SetAsInteger(kind);
        groups_.FieldByName("Grupo")->SetAsString(edGrupo->text().trimmed().toStdString());
        if (moves) {
            groups_.FieldByName("IdGrupo")->SetAsInteger(id);
            groups_.FieldByName("IdGrupoAnt")->SetAsInteger(id);
        }
        // An edit that left the picture alone skips this block, so Icono and IndIcono keep their
        // stored values.
        if (mode_ == 2 || newPicture_) {
            TField& icon = *groups_.FieldByName("Icono");
            int place = -1;
            if (icon_.empty()) {
                icon.Clear();
            } else {
                icon.SetAsString(icon_);
                // The picture is added to the shared list and its place stored with the row.
                // Without a list the row gets -1 although it has an icon, until LoadGroupIcons
                // next corrects it.
                if (icons_ != nullptr) place = icons_->Add(QPixmap::fromImage(StoredIcon(icon_)));
            }
            groups_.FieldByName("IndIcono")->SetAsInteger(place);
        }
        groups_.Post();
        // A group moved to another kind leaves its old kind's favourites.
        if (mode_ == 1 && moves) Favoritos::ReleaseGroupFavourites(favourites_, oldKind, oldId);
        accepted_ = true;
    } catch (...) {
        // An error in Cancel is swallowed so that the first one is reported: once the inner
        // handler has ended, current_exception is the original error again.
        try {
            groups_.Cancel();
        } catch (...) {
        }
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception());
        return;
    }
    if (services_.GroupsChanged) services_.GroupsChanged();
    accept();
}

// --- The list window ----------------------------------------------------------------------------------------

TFormFavoritosGrupos::TFormFavoritosGrupos(TDataSet& groups, TFormFavoritosEditarGrupo& editor, int kindShown,
                                           QWidget* owner)
    : tFormBase(owner), groups_(groups), editor_(editor), kindShown_(kindShown) {
    setObjectName(QStringLiteral("FormFavoritosGrupos"));
    fIgnorarIdioma = true;
    HelpContext = kListHelp;
    QString title = QStringLiteral("Groupes de favoris");
    if (kindShown >= kFirstGroupKind) title += QStringLiteral(" (%1)").arg(Q(KindName(kindShown)));
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    auto* tools = new QToolBar(this);
    AccAnadir = Action(this, "AccAnadir", QStringLiteral("&Ajouter"), QKeySequence(Qt::Key_Insert));
    AccEditar = Action(this, "AccEditar", QStringLiteral("&Éditer"), QKeySequence(Qt::Key_Return));
    AccEliminar = Action(this, "AccEliminar", QStringLiteral("&Supprimer"), QKeySequence(Qt::Key_Delete));
    AccCerrar = Action(this, "AccCerrar", QStringLiteral("&Fermer"), QKeySequence(Qt::Key_Escape));
    for (QAction* action : {AccAnadir, AccEditar, AccEliminar, AccCerrar}) tools->addAction(action);
    PanelNumReg = new QLabel(this);
    PanelNumReg->setObjectName(QStringLiteral("PanelNumReg"));
    tools->addWidget(PanelNumReg);
    layout->addWidget(tools);
    DbGrid = new QTableWidget(0, 3, this);
    DbGrid->setObjectName(QStringLiteral("DbGrid"));
    DbGrid->setHorizontalHeaderLabels({QStringLiteral("Groupe"), QStringLiteral("Icône"), QStringLiteral("Type")});
    DbGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    DbGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    DbGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With this policy the grid builds its context menu from the actions added to it, so they are
    // attached to the grid as well as to the toolbar.
    DbGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    DbGrid->addActions({AccAnadir, AccEditar, AccEliminar, AccCerrar});
    DbGrid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    layout->addWidget(DbGrid);
    resize(460, 360);
    auto& options = Comun::Options();
    // OnClose writes 255 together with the grid layout, so any other value means there is no saved
    // layout to restore.
    if (options.chbParamVentanas && options.FavouriteGroupsSaved == 255)
        UtilSistema::RestoreGridLayout(UtilSistema::LayoutOf(options.FavouriteGroupsGrid), DbGrid);
    Comun::RestoreFormPlacement(*this, options.FavouriteGroupsPlacement, true);
    connect(AccAnadir, &QAction::triggered, this, [this] { Run(2); });
    connect(AccEditar, &QAction::triggered, this, [this] { Run(1); });
    connect(AccEliminar, &QAction::triggered, this, [this] { Run(3); });
    connect(AccCerrar, &QAction::triggered, this, [this] { reject(); });
    connect(DbGrid, &QTableWidget::cellDoubleClicked, this, [this] { Run(1); });
    OnClose = [this](TCloseAction&) {
        auto& stored = Comun::Options();
        stored.FavouriteGroupsSaved = 255;
        UtilSistema::SaveGridLayout(DbGrid, UtilSistema::LayoutOf(stored.FavouriteGroupsGrid));
        Comun::SaveFormPlacement(*this, stored.FavouriteGroupsPlacement);
    };
    Refresh();
}

TFormFavoritosGrupos::~TFormFavoritosGrupos() = default;

// Remembers the key of the current row before the walk, since the loop leaves the cursor past the
// last row. If that key is not met again, the first line is selected.
void TFormFavoritosGrupos::Refresh() {
    if (!groups_.Active()) groups_.Open();
    const bool hadRow = !groups_.IsEmpty();
    const std::int32_t current = hadRow ? Number(groups_, "IdGrupo") : -1;
    const int currentKind = hadRow ? Number(groups_, "Tipo") : -1;
    DbGrid->setRowCount(0);
    int selected = -1;
    for (groups_.First(); !groups_.Eof(); groups_.Next()) {
        const int row = DbGrid->rowCount();
        DbGrid->insertRow(row);
        const std::int32_t id = Number(groups_, "IdGrupo");
        const int kind = Number(groups_, "Tipo");
        auto* name = new QTableWidgetItem(Q(Text(groups_, "Grupo")));
        // The name cell carries the group's key, id in the first role and kind in the next.
        // LocateSelected reads it back, so grid lines are never matched to table rows by position.
        name->setData(Qt::UserRole, id);
        name->setData(Qt::UserRole + 1, kind);
        if (Comun::Options().chbGridsBold) {
            QFont font = name->font();
            font.setBold(true);
            name->setFont(font);
        }
        DbGrid->setItem(row, 0, name);
        auto* icon = new QTableWidgetItem;
        const QImage image = StoredIcon(Text(groups_, "Icono"));
        if (!image.isNull()) icon->setData(Qt::DecorationRole, QPixmap::fromImage(image));
        DbGrid->setItem(row, 1, icon);
        DbGrid->setItem(row, 2, new QTableWidgetItem(Q(KindName(kind))));
        // Ids repeat between kinds: group 1 of kind 2 and group 1 of kind 5 are told apart only by
        // testing both.
        if (id == current && kind == currentKind) selected = row;
    }
    if (DbGrid->rowCount() > 0) DbGrid->selectRow(selected >= 0 ? selected : 0);
    // Brings the cursor back from the end of the table to the selected line.
    LocateSelected();
    PanelNumReg->setText(QStringLiteral("%1 enregistrement(s)").arg(DbGrid->rowCount()));
}

// Moves the table's cursor to the grid's current line. False means that no line is current or that
// the group is no longer found.
bool TFormFavoritosGrupos::LocateSelected() {
    const int row = DbGrid->currentRow();
    if (row < 0 || DbGrid->item(row, 0) == nullptr) return false;
    const QTableWidgetItem* item = DbGrid->item(row, 0);
    return groups_.Locate("Tipo;IdGrupo",
                          VarArrayOf({Variant(item->data(Qt::UserRole + 1).toInt()),
                                      Variant(item->data(Qt::UserRole).toInt())}),
                          {});
}

// The mode numbers are those of OpenInMode. Editing and deleting need a row under the cursor, so
// they stop when the selected group cannot be found; adding also works on an empty list. The
// refill follows whatever the editor answered.
void TFormFavoritosGrupos::Run(int mode) {
    if (mode != 2 && (!UtilSistema::HasRecords(&groups_) || !LocateSelected())) return;
    editor_.OpenInMode(mode, kindShown_);
    Refresh();
}

void EditFavouriteGroups(TDataSet& groups, TDataSet& favourites, ui::ImageList* icons, int kind,
                         const TFavouriteGroupServices& services) {
    if (!groups.Active()) groups.Open();
    bool filtered = false;
    if (kind >= kFirstGroupKind && !groups.Filtered()) {
        groups.SetFilter("Tipo = " + std::to_string(kind));
        groups.SetFiltered(true);
        filtered = true;
    }
    // Declared before the two windows and so destroyed after them: the filter is lifted once both
    // are gone, also when an exception leaves the function. A filter that was already on is not
    // touched.
    struct TUnfilter {
        TDataSet& Groups;
        bool Filtered;
        ~TUnfilter() {
            if (!Filtered) return;
            Groups.SetFiltered(false);
            Groups.SetFilter("");
        }
    } unfilter{groups, filtered};
    // The list window keeps a reference to the editor, so the editor has to be created first and
    // outlive it.
    auto editor = MakeForm<TFormFavoritosEditarGrupo>(groups, favourites, icons, services);
    auto window = MakeForm<TFormFavoritosGrupos>(groups, *editor, kind >= kFirstGroupKind ? kind : 0);
    ui::CurrentDialogs().ExecModal(*window);
}

}  // namespace vesora::notes
