/*
 * Lets the user edit a lookup table through a list window and a small record dialog.
 * EditLookupTable() opens a second cursor on the table, builds both forms on it and runs the list.
 * An action in the list first moves the cursor to the selected row, then RunEditor() sets the
 * dialog's Mode (0 add, 1 edit, 2 delete) and calls Prepare() before showing it. The dialog writes
 * to the table, and the list is rebuilt afterwards. Both forms share that one cursor, so no edit
 * may be left pending between actions.
 */
#include "modules/contacts/lookup_editor.h"
#include "modules/contacts/lookup_form_parts.h"

#include <QAction>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "data/data_module.h"
#include "engine/components/table_component.h"
#include "foundation/error_log.h"
#include "foundation/forms/form_appearance.h"
#include "foundation/forms/grid_layout_qt.h"
#include "foundation/options/comun.h"
#include "foundation/standard_questions.h"
#include "foundation/text_utils.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/utf8_text.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"

namespace vesora::contacts {
namespace {

using ui::Q;

constexpr int kHelpContext = 515;

}  // namespace

// setMaxLength() counts characters, while the limit is in UTF-8 bytes, where an accented letter
// takes two. With a limit of 5, "école" passes the character limit but needs 6 bytes, so the
// handler cuts it to "écol". Each call adds another handler, so call this once per edit.
void LimitEditBytes(QLineEdit* edit, int maxBytes) {
    edit->setMaxLength(maxBytes);
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, maxBytes](const QString& text) {
        const std::string bytes = text.toStdString();
        if (static_cast<int>(bytes.size()) <= maxBytes) return;
        const int cursor = edit->cursorPosition();
        const QString cut = Q(CutUtf8(bytes, static_cast<std::size_t>(maxBytes)));
        // This emits textChanged again; the nested run finds the text within the limit and returns
        // at the size test.
        edit->setText(cut);
        // setText() moves the cursor to the end, so the earlier position is put back, held within
        // the shorter text.
        edit->setCursorPosition(std::min(cursor, static_cast<int>(cut.size())));
    });
}

// --- The record dialog --------------------------------------------------------------------------------

TFormEditarBdAux::TFormEditarBdAux(TFormModuloDatos& data, TDataSet& table, const TLookupList* list, QWidget* owner)
    : tFormBase(owner), data_(data), table_(table), list_(list) {
    setObjectName(QStringLiteral("FormEditarBdAux"));
    fIgnorarIdioma = true;
    HelpContext = kHelpContext;
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    LblDato = new QLabel(this);
    LblDato->setObjectName(QStringLiteral("LblDato"));
    EditDato = new QLineEdit(this);
    EditDato->setObjectName(QStringLiteral("EditDato"));
    LblDato->setBuddy(EditDato);
    row->addStretch();
    row->addWidget(LblDato);
    row->addSpacing(15);
    row->addWidget(EditDato);
    row->addStretch();
    layout->addStretch();
    layout->addLayout(row);
    layout->addStretch();
    auto* buttons = new QHBoxLayout;
    BtnAceptar = MakeButton(this, "BtnAceptar", QStringLiteral("&Valider"), QStringLiteral("Valider les données et fermer la boîte de dialogue"));
    BtnAceptar->setDefault(true);
    BtnAceptar->setEnabled(false);
    BtnCancelar = MakeButton(this, "BtnCancelar", QStringLiteral("&Annuler"), QStringLiteral("Refuser les données et fermer la boîte de dialogue"));
    buttons->addStretch();
    buttons->addWidget(BtnAceptar);
    buttons->addSpacing(30);
    buttons->addWidget(BtnCancelar);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(EditDato, &QLineEdit::textChanged, this, [this] { ActualizarBotonAceptar(); });
    connect(BtnAceptar, &QPushButton::clicked, this, [this] { BtnAceptarClick(); });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { CloseForm(); });
    BindRecordDialog(*this, EditDato, BtnAceptar, table_, Mode, accepted_);
}

TFormEditarBdAux::~TFormEditarBdAux() = default;

// Sizes the dialog for the field: a size of 20 gives an edit as wide as 22 letters S. A table
// without a list entry gets 40. Call it once per dialog, because LimitEditBytes() connects a new
// handler each time.
void TFormEditarBdAux::FitToField() {
    const int size = list_ != nullptr ? list_->Size : 40;
    LimitEditBytes(EditDato, size);
    const QFontMetrics metrics(EditDato->font());
    EditDato->setFixedWidth(metrics.horizontalAdvance(QString(size + 2, QLatin1Char('S'))));
    LblDato->setText(Q(LookupLabel(list_)));
    // The 75 leaves room around the two widgets: a label of 80 and an edit of 200 give 355, while
    // 60 and 100 give 235 and are raised to 300.
    setFixedWidth(std::max(300, LblDato->sizeHint().width() + EditDato->width() + 75));
}

// Puts the table into the state the mode needs and loads the field. On success an append or edit
// is pending, which BtnAceptarClick() or the caller must finish or cancel. On failure the pending
// change is cancelled, the message has been shown and the dialog must not be opened.
bool TFormEditarBdAux::Prepare() {
    accepted_ = false;
    EditDato->setEnabled(Mode != 2);
    EditDato->setReadOnly(Mode == 2);
    try {
        if (Mode == 0) {
            // Cleared first, so that a list with another id rule does not pick up the id found for
            // an earlier add. The search runs before Append() opens the new row, and the id is
            // used only when the dialog is accepted.
            freeId_ = 0;
            if (list_ != nullptr && list_->IdRule == TLookupIdRule::FreeCategory)
                freeId_ = data_.FindFreeCategoryId(table_);
            else if (list_ != nullptr && list_->IdRule == TLookupIdRule::FreeUserField)
                freeId_ = data_.FindFreeUserFieldId(table_);
            table_.Append();
            EditDato->clear();
        } else {
            // Delete mode comes through here too, so its row is also in edit state until
            // BtnAceptarClick() cancels that.
            table_.Edit();
            EditDato->setText(Q(table_.FieldByName(LookupValueField(list_))->AsString()));
        }
    } catch (...) {
        CancelPending(table_);
        ShowPrepareError(Mode);
        return false;
    }
    // Must follow the loading of the text, because setText() emits textChanged and that enables
    // the button. Set here, the button stays off in add and edit mode until the user changes
    // something, and is on at once for a delete.
    BtnAceptar->setEnabled(Mode == 2);
    return true;
}

// In delete mode the text is only shown, so the button keeps the state that Prepare() gave it,
// even for a record with a blank value.
void TFormEditarBdAux::ActualizarBotonAceptar() {
    if (Mode != 2) BtnAceptar->setEnabled(!EditDato->text().isEmpty());
}

// accept() is reached only after the table was changed without an exception. A declined
// confirmation or a failure ends in reject(), and RunEditor() relies on that result to decide
// whether to record a change.
void TFormEditarBdAux::BtnAceptarClick() {
    accepted_ = true;
    const std::string text = EditDato->text().toStdString();
    if (Mode == 2) {
        if (!ConfirmDeleteByOption(text)) {
            CancelPending(table_);
            reject();
            return;
        }
        try {
            // Drops the edit that Prepare() opened, so the delete does not start with a pending
            // change on the row.
            CancelPending(table_);
            DeleteLookupRow(data_, table_, list_);
        } catch (...) {
            Excepciones::ExcepcionGlobal().HandleException(std::current_exception(), kDeleteError);
            reject();
            return;
        }
        accept();
        return;
    }
    // Kept so that a failed add can put the counter back; the number meant for the row that was
    // not stored is then available for the next one.
    const int counterBefore = Counter;
    try {
        // Only a new row gets an id. An edit changes the value and keeps the key, so records that
        // refer to it still match.
        if (Mode == 0) AssignNewId(table_, list_, freeId_, Counter);
        table_.FieldByName(LookupValueField(list_))->SetAsString(text);
        table_.Post();
    } catch (...) {
        Counter = counterBefore;
        CancelPending(table_);
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception(), Mode == 0 ? kAddError : kEditError);
        reject();
        return;
    }
    accept();
}

// --- The list window -----------------------------------------------------------------------------------

TFormBdAux::TFormBdAux(TFormModuloDatos& data, TDataSet& table, const TLookupList* list, TFormEditarBdAux& editor,
                       QWidget* owner)
    : tFormBase(owner), data_(data), table_(table), list_(list), editor_(editor), keyField_(KeyFieldOf(table)) {
    setObjectName(QStringLiteral("FormBdAux"));
    fIgnorarIdioma = true;
    HelpContext = kHelpContext;
    setWindowTitle(Q(LookupTitle(list)));
    resize(336, 470);
    setMinimumSize(290, 250);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar"));
    PanelNumReg = new QLabel(this);
    PanelNumReg->setObjectName(QStringLiteral("PanelNumReg"));
    PanelNumReg->setToolTip(QStringLiteral("Nombre d'enregistrements"));
    bar->addWidget(PanelNumReg);
    AccPrimero = MakeAction(this, "AccPrimero", QStringLiteral("Premier"), QStringLiteral("Premier enregistrement"), {});
    AccAnterior = MakeAction(this, "AccAnterior", QStringLiteral("Précédent"), QStringLiteral("Enregistrement précédent"), {});
    AccSiguiente = MakeAction(this, "AccSiguiente", QStringLiteral("Suivant"), QStringLiteral("Enregistrement suivant"), {});
    AccUltimo = MakeAction(this, "AccUltimo", QStringLiteral("Dernier"), QStringLiteral("Dernier enregistrement"), {});
    AccEditar = MakeAction(this, "AccEditar", QStringLiteral("É&diter l'enregistrement"),
                       QStringLiteral("Modifier les données de l'enregistrement actuel"), QKeySequence(Qt::Key_Return));
    AccAnadir = MakeAction(this, "AccAnadir", QStringLiteral("&Ajouter un enregistrement"),
                       QStringLiteral("Ajouter un nouvel enregistrement"), QKeySequence(Qt::Key_Insert));
    AccEliminar = MakeAction(this, "AccEliminar", QStringLiteral("&Supprimer l'enregistrement"),
                         QStringLiteral("Supprimer l'enregistrement actuel"), QKeySequence(Qt::Key_Delete));
    AccCerrar = MakeAction(this, "AccCerrar", QStringLiteral("Fermer la fenêtre"), QStringLiteral("Fermer la fenêtre"),
                       QKeySequence(Qt::Key_Escape));
    for (QAction* action : {AccPrimero, AccAnterior, AccSiguiente, AccUltimo}) bar->addAction(action);
    bar->addSeparator();
    for (QAction* action : {AccEditar, AccAnadir, AccEliminar, AccCerrar}) bar->addAction(action);
    layout->addWidget(bar);
    Grid = new QTableWidget(0, 1, this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setHorizontalHeaderLabels({windowTitle()});
    Grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    Grid->horizontalHeader()->setStretchLastSection(true);
    Grid->verticalHeader()->hide();
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setStyleSheet(QStringLiteral("QTableWidget { background-color: rgb(208, 213, 210); }"));
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(Grid, 1);
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    PopupMenu->addAction(AccEditar);
    PopupMenu->setDefaultAction(AccEditar);
    PopupMenu->addAction(AccAnadir);
    PopupMenu->addSeparator();
    PopupMenu->addAction(AccEliminar);
    PopupMenu->addSeparator();
    PopupMenu->addAction(AccCerrar);

    // Clamping makes the moves stop at the ends: with 10 rows, Next on row 9 asks for 10 and stays
    // on 9. The empty grid is excluded because std::clamp needs an upper bound that is not below
    // the lower one. The slots hold copies of this lambda, so they work after the constructor has
    // returned.
    const auto go = [this](int row) {
        if (Grid->rowCount() > 0) Grid->setCurrentCell(std::clamp(row, 0, Grid->rowCount() - 1), 0);
    };
    connect(AccPrimero, &QAction::triggered, this, [go] { go(0); });
    connect(AccAnterior, &QAction::triggered, this, [this, go] { go(Grid->currentRow() - 1); });
    connect(AccSiguiente, &QAction::triggered, this, [this, go] { go(Grid->currentRow() + 1); });
    connect(AccUltimo, &QAction::triggered, this, [this, go] { go(Grid->rowCount() - 1); });
    connect(AccEditar, &QAction::triggered, this, [this] { AccEditarExecute(); });
    connect(AccAnadir, &QAction::triggered, this, [this] { AccAnadirExecute(); });
    connect(AccEliminar, &QAction::triggered, this, [this] { AccEliminarExecute(); });
    connect(AccCerrar, &QAction::triggered, this, [this] { CloseForm(); });
    connect(Grid, &QTableWidget::cellDoubleClicked, this, [this] { AccEditarExecute(); });
    connect(Grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu->popup(Grid->viewport()->mapToGlobal(at)); });

    // Restoring the column layout depends on this option, while OnClose saves it in either case.
    if (Comun::Options().chbParamVentanas)
        UtilSistema::RestoreGridLayout(UtilSistema::LayoutOf(Comun::Options().LookupEditorGrid), Grid);

    OnShow = [this] {
        const TOptionRecord& options = Comun::Options();
        // The count and the entries stand out as the appearance options say;
        // the column's title keeps its own font.
        UtilSistema::SetFontBoldAndColor(PanelNumReg, options.chbGridsBold, options.edColorTextoResaltado);
        QPalette palette = PanelNumReg->palette();
        palette.setColor(QPalette::Window, ui::ColorValueToQColor(options.edColorControlesInfo));
        PanelNumReg->setPalette(palette);
        PanelNumReg->setAutoFillBackground(true);
        // The header is a child of the grid and would take over the grid's new font and colours,
        // so its own are read before the change and set again after it.
        const QFont titleFont = Grid->horizontalHeader()->font();
        const QPalette titlePalette = Grid->horizontalHeader()->palette();
        UtilSistema::SetFontBoldAndColor(Grid, options.chbGridsBold, options.edColorTextoResaltado);
        Grid->horizontalHeader()->setFont(titleFont);
        Grid->horizontalHeader()->setPalette(titlePalette);
        const TFormPlacement& placement = options.LookupEditorPlacement;
        // Valid stays off until a placement has been saved, and the size tests reject an empty
        // one; in both cases the constructor's size remains.
        if (options.chbPosicionVentanas && placement.Valid && placement.Width.Get() > 0 && placement.Height.Get() > 0) {
            resize(placement.Width.Get(), placement.Height.Get());
            // The size is set before maximizing, so that leaving the maximized state returns to
            // the saved size.
            if (placement.State.Get() == 2) setWindowState(Qt::WindowMaximized);
        }
    };
    OnClose = [this](TCloseAction&) {
        TOptionRecord& options = Comun::Options();
        UtilSistema::SaveGridLayout(Grid, UtilSistema::LayoutOf(options.LookupEditorGrid));
        if (!options.chbPosicionVentanas) return;
        TFormPlacement& placement = options.LookupEditorPlacement;
        // A maximized window does not overwrite the stored size, so the last normal size is still
        // there for the next opening.
        if (!isMaximized()) {
            placement.Width = width();
            placement.Height = height();
        }
        placement.State = static_cast<std::uint8_t>(isMaximized() ? 2 : 0);
        placement.Valid = true;
    };
    Refresh();
}

TFormBdAux::~TFormBdAux() = default;

// Rebuilds the grid from the table and selects the earlier record by key, since its row number may
// have changed. With key 7 selected, the selection follows 7 wherever it now stands; if 7 was
// deleted, the first row is selected. After an add the earlier record stays selected, not the new
// one.
void TFormBdAux::Refresh() {
    const QTableWidgetItem* current = Grid->currentRow() < 0 ? nullptr : Grid->item(Grid->currentRow(), 0);
    // The key is copied before the grid is emptied, because setRowCount(0) deletes the items. Zero
    // means that nothing was selected.
    const int currentKey = current != nullptr ? current->data(Qt::UserRole).toInt() : 0;
    Grid->setRowCount(0);
    const std::string field = LookupValueField(list_);
    TField* value = table_.FindField(field);
    TField* key = keyField_.empty() ? nullptr : table_.FindField(keyField_);
    int select = 0;
    // This walk leaves the cursor at the end of the table, so an action on the selected row has to
    // call LocateCurrent() first.
    for (table_.First(); !table_.Eof(); table_.Next()) {
        const int row = Grid->rowCount();
        Grid->insertRow(row);
        auto* item = new QTableWidgetItem(value != nullptr ? Q(value->AsString()) : QString());
        const int id = key != nullptr ? key->AsInteger() : 0;
        // The key travels with the item and is the only link from a grid row back to its record.
        item->setData(Qt::UserRole, id);
        Grid->setItem(row, 0, item);
        if (id == currentKey && currentKey != 0) select = row;
    }
    if (Grid->rowCount() > 0) Grid->setCurrentCell(select, 0);
    ShowRecordCount();
}

void TFormBdAux::ShowRecordCount() { PanelNumReg->setText(QString::number(Grid->rowCount())); }

// Moves the cursor to the record of the selected grid row; selecting a row in the grid does not do
// that. Returns false when no row is selected, when the table has no key field, or when the record
// can no longer be found.
bool TFormBdAux::LocateCurrent() {
    const QTableWidgetItem* item = Grid->currentRow() < 0 ? nullptr : Grid->item(Grid->currentRow(), 0);
    if (item == nullptr || keyField_.empty()) return false;
    return table_.Locate(keyField_, Variant(item->data(Qt::UserRole).toInt()), {});
}

// The mode is an index into the verbs, so it must be 0, 1 or 2. For 1 and 2 the caller must
// already have placed the cursor on the record.
void TFormBdAux::RunEditor(int mode) {
    static const char* const verbs[] = {"Ajouter ", "Éditer ", "Supprimer "};
    editor_.setWindowTitle(Q(verbs[mode] + UtilSistema::LowerCaseAccented(windowTitle().toStdString())));
    editor_.Mode = mode;
    // Prepare() has already reported the error and cancelled the change, so only the list needs to
    // be brought up to date.
    if (!editor_.Prepare()) {
        Refresh();
        return;
    }
    const int result = ui::CurrentDialogs().ExecModal(editor_);
    // Covers a dialog that was closed without accepting, where the append or edit from Prepare()
    // would otherwise stay open during Refresh().
    CancelPending(table_);
    if (result == QDialog::Accepted) {
        // Deletions are recorded apart from other changes, and ChangeCode() later gives the
        // outcome of the whole session.
        if (mode == 2) changed_.Deleted();
        else changed_.Changed();
    }
    Refresh();
}

// The limit is checked against the grid's row count, which matches the table because each action
// ends in Refresh(). An empty text means that there is still room.
void TFormBdAux::AccAnadirExecute() {
    const TLimitBox full = LimitReached(list_, Grid->rowCount());
    if (!full.Text.empty()) {
        Avisos::ShowMessageBox(full.Title, full.Text, Avisos::mkError);
        return;
    }
    RunEditor(0);
}

// Does nothing, without a message, when the table is empty or the row cannot be located.
void TFormBdAux::AccEditarExecute() {
    if (!UtilSistema::HasRecords(&table_) || !LocateCurrent()) return;
    RunEditor(1);
}

// There are two ways to delete. With chbVerRegBorrar on, the record is first shown in the dialog,
// which asks for confirmation itself; otherwise the question comes straight away. Confirming here
// before RunEditor(2) would ask twice.
void TFormBdAux::AccEliminarExecute() {
    if (!UtilSistema::HasRecords(&table_) || !LocateCurrent()) return;
    if (Comun::Options().chbVerRegBorrar) {
        RunEditor(2);
        return;
    }
    if (!ConfirmDeleteByOption(table_.FieldByName(LookupValueField(list_))->AsString())) return;
    try {
        DeleteLookupRow(data_, table_, list_);
        // Reached only if the delete did not throw, so a failed attempt is not reported as a
        // change.
        changed_.Deleted();
    } catch (...) {
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception(),
                                                       "Erreur lors de la suppression d'un enregistrement");
    }
    Refresh();
}

// --- The entry point -------------------------------------------------------------------------------------

int EditLookupTable(TDataSet& table, TFormModuloDatos& data) {
    auto* source = dynamic_cast<TVdbTable*>(&table);
    if (source == nullptr) return 0;
    const TLookupList* list = FindLookupList(source->TableName());
    // Working on a second cursor keeps the caller's table in place while the user browses and
    // edits.
    TVdbTable copy(nullptr);
    OpenSecondCursor(copy, *source);
    int changed = 0;
    {
        // The inner scope ends the life of both forms before FinishEdit(), since they hold
        // references to the cursor. The window is declared after the editor and so goes first, as
        // it refers to the editor.
        auto editor = MakeForm<TFormEditarBdAux>(data, copy, list);
        // The counter is set once here and then carried by the editor from one add to the next
        // within the session.
        editor->Counter = FirstCounterValue(data, copy, list);
        editor->FitToField();
        auto window = MakeForm<TFormBdAux>(data, copy, list, *editor);
        ui::CurrentDialogs().ExecModal(*window);
        changed = window->ChangeCode();
    }
    FinishEdit(copy, table, changed);
    return changed;
}

}  // namespace vesora::contacts
