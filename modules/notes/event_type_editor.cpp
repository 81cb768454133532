/*
 * Lets the user list, add, change and delete event types in a table that both windows share.
 * EditEventTypes opens the list, whose Run moves the table to the selected row, calls the editor's
 * OpenInMode and then rebuilds the grid. The editor works on the table's current row, so the table
 * must be positioned before it opens. Name and icon stay in the editor until BtnAceptarClick posts
 * them; icon_ holds the bytes and newPicture_ tells whether they replace the stored ones.
 */
#include "modules/notes/event_type_editor.h"

#include <QAction>
#include <QFileDialog>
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

#include "foundation/error_log.h"
#include "foundation/message_boxes.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "foundation/standard_questions.h"
#include "modules/notes/event_type_icon.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"
#include "shell/form_comun.h"

namespace vesora::notes {
namespace {

constexpr int kListHelp = 24110;
constexpr int kEditorHelp = 24112;
constexpr int kNameBytes = 40;
constexpr const char* kPictureTitle = "Sélectionnez un graphique pour un type d'évènement (16x16 pixels)";

using ui::Q;

QPushButton* Button(QWidget* owner, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, owner);
    button->setObjectName(QString::fromUtf8(name));
    // Without this, a focused button in a dialog takes over the Enter key from the default button,
    // BtnAceptar.
    button->setAutoDefault(false);
    return button;
}

QAction* Action(QWidget* owner, const char* name, const QString& caption, QKeySequence key) {
    auto* action = new QAction(caption, owner);
    action->setObjectName(QString::fromUtf8(name));
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    // A shortcut fires only for an action attached to a widget, so the action is added to the
    // owner as well as to any toolbar.
    owner->addAction(action);
    return action;
}

// A table without the field, a null field and an empty one give the same result, an empty string
// meaning no icon.
std::string StoredBytes(const TDataSet& table) {
    const TField* field = table.FindField("Icono");
    return field != nullptr && !field->IsNull() ? field->AsString() : std::string();
}

std::string DefaultChooser(const std::string& title, const std::string& folder) {
    QFileDialog dialog(nullptr, Q(title), Q(folder),
                       QStringLiteral("Images (*.jpg *.jpeg *.bmp *.png);;JPEG (*.jpg *.jpeg);;Bitmaps (*.bmp)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (ui::CurrentDialogs().ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return "";
    return dialog.selectedFiles().front().toStdString();
}

}  // namespace

// Returns a reference to one function shared by the whole program, so assigning to the result
// installs the question. It starts unset, and DeleteCurrent tests it before the call.
std::function<bool(const std::string&)>& ConfirmEventTypeDelete() {
    static std::function<bool(const std::string&)> confirm;
    return confirm;
}

// Starts as DefaultChooser and is called without a test in BtnSelecIconoClick, so a replacement
// must not be an empty function.
std::function<std::string(const std::string&, const std::string&)>& ChooseEventPicture() {
    static std::function<std::string(const std::string&, const std::string&)> choose = DefaultChooser;
    return choose;
}

// --- The editor -----------------------------------------------------------------------------------------

TFormEventosImgEditar::TFormEventosImgEditar(TDataSet& table, QWidget* owner) : tFormBase(owner), table_(table) {
    setObjectName(QStringLiteral("FormEventosImgEditar"));
    fIgnorarIdioma = true;
    HelpContext = kEditorHelp;
    auto* layout = new QVBoxLayout(this);
    auto* nameRow = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("&Type d'événement"), this);
    edEvento = new QLineEdit(this);
    edEvento->setObjectName(QStringLiteral("edEvento"));
    edEvento->setMaxLength(kNameBytes);
    label->setBuddy(edEvento);
    nameRow->addWidget(label);
    nameRow->addWidget(edEvento, 1);
    layout->addLayout(nameRow);
    auto* iconRow = new QHBoxLayout;
    Imagen = new QLabel(this);
    Imagen->setObjectName(QStringLiteral("Imagen"));
    Imagen->setFixedSize(20, 20);
    Imagen->setAlignment(Qt::AlignCenter);
    Imagen->setFrameShape(QFrame::Box);
    BtnSelecIcono = Button(this, "BtnSelecIcono", QStringLiteral("&Chercher"));
    BtnLimpiar = Button(this, "BtnLimpiar", QStringLiteral("Suppri&mer"));
    BtnGrabar = Button(this, "BtnGrabar", QStringLiteral("En&registrer"));
    iconRow->addWidget(new QLabel(QStringLiteral("Icône"), this));
    iconRow->addWidget(Imagen);
    iconRow->addWidget(BtnSelecIcono);
    iconRow->addWidget(BtnLimpiar);
    iconRow->addWidget(BtnGrabar);
    iconRow->addStretch();
    layout->addLayout(iconRow);
    auto* buttons = new QHBoxLayout;
    BtnAceptar = Button(this, "BtnAceptar", QStringLiteral("&Valider"));
    BtnAceptar->setDefault(true);
    BtnCancelar = Button(this, "BtnCancelar", QStringLiteral("&Annuler"));
    buttons->addStretch();
    buttons->addWidget(BtnAceptar);
    buttons->addWidget(BtnCancelar);
    layout->addLayout(buttons);
    connect(edEvento, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    connect(BtnSelecIcono, &QPushButton::clicked, this, [this] { BtnSelecIconoClick(); });
    connect(BtnLimpiar, &QPushButton::clicked, this, [this] { BtnLimpiarClick(); });
    connect(BtnGrabar, &QPushButton::clicked, this, [this] { BtnGrabarClick(); });
    connect(BtnAceptar, &QPushButton::clicked, this, [this] { BtnAceptarClick(); });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { reject(); });
    // Asks before input is lost. In mode 2 a typed name or a chosen picture counts as a change; in
    // mode 1 a name that differs from the stored one, or a changed icon.
    OnCloseQuery = [this](bool& canClose) {
        // BtnAceptarClick sets accepted_ before it closes the window, so a stored record raises no
        // question. Deleting has no input to lose.
        if (accepted_ || mode_ == 3) return;
        const bool changed = (mode_ == 2 && !edEvento->text().isEmpty()) || newPicture_ ||
                             (mode_ == 1 && edEvento->text().toStdString() != table_.FieldByName("sEvento")->AsString());
        if (changed) canClose = UtilSistema::ConfirmCancelChanges();
    };
}

TFormEventosImgEditar::~TFormEventosImgEditar() = default;

// Asks through the installed question, or the standard one when none is set, then deletes the
// current row. A refusal and a failed deletion both give false; the failure is reported here and
// does not reach the caller.
bool TFormEventosImgEditar::DeleteCurrent() {
    const std::string name = table_.FieldByName("sEvento")->AsString();
    const auto& confirm = ConfirmEventTypeDelete();
    if (!(confirm ? confirm(name) : UtilSistema::ConfirmDeleteRecord(name))) return false;
    try {
        table_.Delete();
        return true;
    } catch (...) {
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception(),
                                                       "Erreur lors de la suppression d'un enregistrement");
        return false;
    }
}

bool TFormEventosImgEditar::OpenInMode(int mode) {
    // The same form serves one opening after another, so what the last one left is reset first.
    // mode_ must be set before the setText below, whose signal runs UpdateButtons.
    mode_ = mode;
    accepted_ = false;
    newPicture_ = false;
    // With this option off the window is not shown for a deletion: the question in DeleteCurrent
    // is the only step.
    if (mode == 3 && !Comun::Options().chbVerRegBorrar) return DeleteCurrent();
    static const char* const captions[] = {"", "Éditer type d'événements", "Ajouter type d'événements",
                                           "Supprimer type d'événements"};
    // A mode outside 1 to 3 takes the caption of mode 1 rather than reading past the array.
    setWindowTitle(Q(captions[mode >= 1 && mode <= 3 ? mode : 1]));
    const bool editable = mode != 3;
    edEvento->setReadOnly(!editable);
    BtnSelecIcono->setEnabled(editable);
    edEvento->setText(mode == 2 ? QString() : Q(table_.FieldByName("sEvento")->AsString()));
    icon_ = mode == 2 ? std::string() : StoredBytes(table_);
    ShowIcon();
    BtnLimpiar->setEnabled(editable && !icon_.empty());
    BtnGrabar->setEnabled(editable && !icon_.empty());
    BtnAceptar->setEnabled(mode == 3);
    // Called directly because setText sends no signal when the text stays the same, as when mode 2
    // follows an empty name. In mode 3 it leaves the button enabled as set above.
    UpdateButtons();
    if (editable) edEvento->setFocus();
    else BtnCancelar->setFocus();
    // Blocks until the window closes; the button handlers have set accepted_ by then.
    ui::CurrentDialogs().ExecModal(*this);
    return accepted_;
}

void TFormEventosImgEditar::ShowIcon() {
    const QImage image = StoredIcon(icon_);
    // Only the picture on screen is scaled; the bytes in icon_ stay as they are.
    Imagen->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image.scaled(16, 16)));
}

void TFormEventosImgEditar::UpdateButtons() {
    // A name of spaces alone counts as empty, in line with the trimming done on storing.
    if (mode_ != 3) BtnAceptar->setEnabled(!edEvento->text().trimmed().isEmpty());
}

std::string TFormEventosImgEditar::PictureFolder() const {
    const auto& options = Comun::Options();
    std::string folder = options.IconsFolder.Get();
    // The folder used last may have been removed since; the photo folder then takes its place.
    if (folder.empty() || !std::filesystem::is_directory(folder)) folder = options.edDirFotos.Get();
    return folder;
}

void TFormEventosImgEditar::BtnSelecIconoClick() {
    const std::string file = ChooseEventPicture()(kPictureTitle, PictureFolder());
    if (file.empty()) return;
    const auto icon =
        ChosenIcon(file, kEventIconWidth, kEventIconHeight, "Erreur en lisant un graphique pour un type d'évènement ");
    // A cancelled choice or an unreadable picture leaves icon_ and newPicture_ untouched.
    // ChosenIcon has already told the user why.
    if (!icon) return;
    // Changes the editor's copy only; the table gets it when the user validates.
    icon_ = *icon;
    newPicture_ = true;
    ShowIcon();
    BtnLimpiar->setEnabled(true);
    BtnGrabar->setEnabled(true);
    UpdateButtons();
}

void TFormEventosImgEditar::BtnLimpiarClick() {
    if (!ConfirmIconRemoval()) return;
    icon_.clear();
    // An empty icon_ with newPicture_ set is what makes BtnAceptarClick clear the stored field.
    // Without the flag the old icon would stay in the record.
    newPicture_ = true;
    ShowIcon();
    BtnLimpiar->setEnabled(false);
    BtnGrabar->setEnabled(false);
    UpdateButtons();
}

void TFormEventosImgEditar::BtnGrabarClick() {
    TFormComun* comun = FormComun();
    const QImage picture = StoredIcon(icon_);
    // Does nothing without the shared form that owns the save dialog, or when the bytes do not
    // decode to a picture.
    if (comun == nullptr || picture.isNull()) return;
    const std::string file =
        comun->ChooseFileFor(comun->SaveImgDlg(), "Sélectionnez le fichier où sera enregistré le graphique",
                             "Bitmaps (*.bmp)", PictureFolder(), "bmp");
    if (file.empty()) return;
    if (!picture.save(Q(file), "BMP")) {
        Avisos::ShowMessageBox(
            "", "Une erreur s'est produite lors de l'enregistrement du fichier suivant :\r\r" + file,
            Avisos::mkWarning);
        return;
    }
    // Reached only after a successful save, so PictureFolder next proposes a folder that worked.
    Comun::Options().IconsFolder.Set(std::filesystem::path(file).parent_path().string());
}

void TFormEventosImgEditar::BtnAceptarClick() {
    if (mode_ == 3) {
        // The window closes whether or not the row was deleted; OpenInMode returns accepted_ to
        // tell the two apart.
        accepted_ = DeleteCurrent();
        accept();
        return;
    }
    try {
        if (mode_ == 2) table_.Append();
        else table_.Edit();
        table_.FieldByName("sEvento")->SetAsString(edEvento->text().trimmed().toStdString());
        // When editing, an icon the user did not touch is left out of the update; a new record
        // gets its icon field set either way.
        if (mode_ == 2 || newPicture_) {
            TField& icon = *table_.FieldByName("Icono");
            if (icon_.empty()) icon.Clear();
            else icon.SetAsString(icon_);
        }
        table_.Post();
        accepted_ = true;
    } catch (...) {
        // Takes the table out of its edit state. A failure of Cancel is swallowed so that the
        // first error is the one reported.
        try {
            table_.Cancel();
        } catch (...) {
        }
        // The inner handler has ended, so current_exception is again the error from the edit or
        // the post.
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception());
        // The window stays open with the input intact, so the user can correct it and try again.
        return;
    }
    accept();
}

// --- The list window --------------------------------------------------------------------------------------

TFormEventosImg::TFormEventosImg(TDataSet& table, TFormEventosImgEditar& editor, QWidget* owner)
    : tFormBase(owner), table_(table), editor_(editor) {
    setObjectName(QStringLiteral("FormEventosImg"));
    fIgnorarIdioma = true;
    setWindowTitle(QStringLiteral("Types d'événements"));
    HelpContext = kListHelp;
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
    DbGrid->setHorizontalHeaderLabels({QStringLiteral("Type d'événement"), QStringLiteral("Icône"),
                                       QStringLiteral("Taille")});
    DbGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    DbGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    DbGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DbGrid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    layout->addWidget(DbGrid);
    resize(420, 360);
    connect(AccAnadir, &QAction::triggered, this, [this] { Run(2); });
    connect(AccEditar, &QAction::triggered, this, [this] { Run(1); });
    connect(AccEliminar, &QAction::triggered, this, [this] { Run(3); });
    connect(AccCerrar, &QAction::triggered, this, [this] { reject(); });
    connect(DbGrid, &QTableWidget::cellDoubleClicked, this, [this] { Run(1); });
    // Comes last because it fills DbGrid and PanelNumReg and reads the table, which must already
    // be open.
    Refresh();
}

TFormEventosImg::~TFormEventosImg() = default;

void TFormEventosImg::Refresh() {
    // Taken before the loop, which moves the table off its current row.
    const int current = table_.IsEmpty() ? -1 : table_.FieldByName("IdRegistro")->AsInteger();
    DbGrid->setRowCount(0);
    int selected = -1;
    for (table_.First(); !table_.Eof(); table_.Next()) {
        const int row = DbGrid->rowCount();
        DbGrid->insertRow(row);
        auto* name = new QTableWidgetItem(Q(table_.FieldByName("sEvento")->AsString()));
        const std::int32_t id = table_.FieldByName("IdRegistro")->AsInteger();
        // The record's id travels with the row, so LocateSelected can find the record whatever its
        // place in the table.
        name->setData(Qt::UserRole, id);
        DbGrid->setItem(row, 0, name);
        const std::string bytes = StoredBytes(table_);
        auto* icon = new QTableWidgetItem;
        const QImage image = StoredIcon(bytes);
        // Bytes that do not decode leave the icon cell blank, while the size column still shows
        // their count.
        if (!image.isNull()) icon->setData(Qt::DecorationRole, QPixmap::fromImage(image));
        DbGrid->setItem(row, 1, icon);
        DbGrid->setItem(row, 2, new QTableWidgetItem(bytes.empty() ? QString() : QString::number(bytes.size())));
        if (id == current) selected = row;
    }
    // With ids 4, 7 and 9 and 7 current, row 1 is selected again; if the id is not found, row 0
    // is.
    if (DbGrid->rowCount() > 0) DbGrid->selectRow(selected >= 0 ? selected : 0);
    // The loop left the table at its end; this brings it back to the selected row.
    LocateSelected();
    PanelNumReg->setText(QStringLiteral("%1 enregistrement(s)").arg(DbGrid->rowCount()));
}

// Moves the table to the record of the grid's current row. False when the grid has no current row
// or the record is not found.
bool TFormEventosImg::LocateSelected() {
    const int row = DbGrid->currentRow();
    if (row < 0 || DbGrid->item(row, 0) == nullptr) return false;
    return table_.Locate("IdRegistro", Variant(DbGrid->item(row, 0)->data(Qt::UserRole).toInt()), {});
}

void TFormEventosImg::Run(int mode) {
    // Selecting a row in the grid does not move the table, so it is moved here before an edit or a
    // deletion. Adding needs no row and works on an empty table.
    if (mode != 2 && (!UtilSistema::HasRecords(&table_) || !LocateSelected())) return;
    editor_.OpenInMode(mode);
    // Runs after a cancelled edit too, so the grid and the table's position agree again.
    Refresh();
}

void EditEventTypes(TDataSet& table) {
    if (!table.Active()) table.Open();
    // The list window keeps a reference to this editor, so the editor is made first and must
    // outlive it.
    auto editor = MakeForm<TFormEventosImgEditar>(table);
    auto window = MakeForm<TFormEventosImg>(table, *editor);
    ui::CurrentDialogs().ExecModal(*window);
}

}  // namespace vesora::notes
