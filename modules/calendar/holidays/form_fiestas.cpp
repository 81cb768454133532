/*
 * Shows the holiday table in a modal grid window and edits one row at a time in a second dialog.
 * The list window creates its editor once and opens it through Run with mode 1 to edit, 2 to add
 * or 3 to delete; both work on the same dataset, and its current row is the one affected. The
 * editor keeps the values it loaded, compares them on closing, and touches the table only once the
 * entry has passed validation. A row without a year stands for a holiday that repeats every year.
 * Grid layout and window size are kept in the shared option record.
 */
#include "modules/calendar/holidays/form_fiestas.h"

#include <QAction>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include "controls/db_grid.h"
#include "foundation/date_texts.h"
#include "foundation/error_log.h"
#include "foundation/forms/edit_looks.h"
#include "foundation/forms/edit_validation_qt.h"
#include "foundation/forms/grid_layout_qt.h"
#include "foundation/message_boxes.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "foundation/standard_questions.h"
#include "foundation/text_utils.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/grid/dataset_model.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"
#include "shell/window_routines.h"

namespace vesora {
namespace {

constexpr int kHelpContext = 515;

using ui::Q;

// The action is added to the owner itself because a Qt shortcut works only while its action
// belongs to a widget; with the window context it then fires wherever the focus is in that window.
QAction* Action(QWidget* owner, const char* name, const QString& caption, QKeySequence key) {
    auto* action = new QAction(caption, owner);
    action->setObjectName(QString::fromUtf8(name));
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    owner->addAction(action);
    return action;
}

// With autoDefault off, a focused button does not take over as the dialog's default, so Enter
// stays with the button that was set as default.
QPushButton* Button(QWidget* owner, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, owner);
    button->setObjectName(QString::fromUtf8(name));
    button->setAutoDefault(false);
    return button;
}

// The buddy receives the focus when the user presses the letter marked with & in the caption.
QLabel* Label(QWidget* owner, const char* name, const QString& caption, QWidget* buddy) {
    auto* label = new QLabel(caption, owner);
    label->setObjectName(QString::fromUtf8(name));
    label->setBuddy(buddy);
    return label;
}

// Returns an empty string both for a column the table lacks and for a null value. LoadRow relies
// on this to recognise a row without a year.
std::string FieldText(const TDataSet& table, const char* name) {
    const TField* field = table.FindField(name);
    return field == nullptr || field->IsNull() ? std::string() : field->AsString();
}

// Takes the year from the replaceable clock service instead of the system time, so validation
// follows whatever clock is installed.
int CurrentYear() {
    return ui::CurrentClock().Now().Year;
}

}  // namespace

// --- The editor -----------------------------------------------------------------------------------------

TFormEditarFiesta::TFormEditarFiesta(TDataSet& table, QWidget* owner) : tFormBase(owner), table_(table) {
    setObjectName(QStringLiteral("FormEditarFiesta"));
    HelpContext = kHelpContext;
    auto* layout = new QVBoxLayout(this);
    PanelDatos = new QWidget(this);
    PanelDatos->setObjectName(QStringLiteral("PanelDatos"));
    auto* fields = new QFormLayout(PanelDatos);
    edAnio = new QLineEdit(PanelDatos);
    edAnio->setObjectName(QStringLiteral("edAnio"));
    edAnio->setMaxLength(4);
    cbMes = new QComboBox(PanelDatos);
    cbMes->setObjectName(QStringLiteral("cbMes"));
    for (int month = 1; month <= 12; ++month)
        cbMes->addItem(Q(UtilSistema::CapitalizeFirst(UtilSistema::GetMonthName(month, true))));
    // Adding the first item to an empty combo selects it, so the selection is cleared again. The
    // items run from month 1 to 12, which makes the month the index plus one, and no selection
    // counts as 0.
    cbMes->setCurrentIndex(-1);
    edDia = new QLineEdit(PanelDatos);
    edDia->setObjectName(QStringLiteral("edDia"));
    edDia->setMaxLength(2);
    edFiesta = new QLineEdit(PanelDatos);
    edFiesta->setObjectName(QStringLiteral("edFiesta"));
    edFiesta->setMaxLength(50);
    fields->addRow(Label(PanelDatos, "LblAnio", QStringLiteral("Añ&o"), edAnio), edAnio);
    fields->addRow(Label(PanelDatos, "LblMes", QStringLiteral("&Mes"), cbMes), cbMes);
    fields->addRow(Label(PanelDatos, "LblDia", QStringLiteral("&Día"), edDia), edDia);
    fields->addRow(Label(PanelDatos, "LblFiesta", QStringLiteral("&Fiesta"), edFiesta), edFiesta);
    chbTodosAnios = new QCheckBox(QStringLiteral("&Esta fiesta se repetirá todos los años"), this);
    chbTodosAnios->setObjectName(QStringLiteral("chbTodosAnios"));
    layout->addWidget(chbTodosAnios);
    layout->addWidget(PanelDatos);
    auto* buttons = new QHBoxLayout;
    BtnAceptar = Button(this, "BtnAceptar", QStringLiteral("&Aceptar"));
    BtnAceptar->setDefault(true);
    BtnCancelar = Button(this, "BtnCancelar", QStringLiteral("&Cancelar"));
    buttons->addStretch();
    buttons->addWidget(BtnAceptar);
    buttons->addWidget(BtnCancelar);
    layout->addLayout(buttons);
    UtilSistema::AttachNumberValidation(edDia, false, false);
    UtilSistema::AttachNumberValidation(edAnio, false, false);
    UtilSistema::AttachFocusHighlight(PanelDatos);

    // textChanged also fires when LoadRow fills the edits; UpdateAcceptButton ignores those calls
    // because shown_ is still false then.
    for (QLineEdit* edit : {edAnio, edDia, edFiesta})
        connect(edit, &QLineEdit::textChanged, this, [this] { UpdateAcceptButton(); });
    connect(cbMes, &QComboBox::currentIndexChanged, this, [this] { UpdateAcceptButton(); });
    connect(chbTodosAnios, &QCheckBox::toggled, this, [this] {
        ApplyYearLook();
        UpdateAcceptButton();
    });
    connect(BtnAceptar, &QPushButton::clicked, this, [this] { BtnAceptarClick(); });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { reject(); });
    // Deletion and a finished save close without a question. Otherwise the user is asked if a
    // value differs from the loaded one or dirty_ is set. Once closing is agreed, shown_ goes
    // false so that later control signals no longer touch the button.
    OnCloseQuery = [this](bool& canClose) {
        if (done_ || mode_ == 3) return;
        if (Modified() || dirty_) canClose = UtilSistema::ConfirmCancelChanges();
        if (canClose) shown_ = false;
    };
}

TFormEditarFiesta::~TFormEditarFiesta() = default;

// Fills the controls and remembers the same values for Modified. Add mode starts blank instead of
// reading the current row, which is still the one selected in the list.
void TFormEditarFiesta::LoadRow() {
    const bool fresh = mode_ == 2;
    loaded_.YearText = fresh ? "" : FieldText(table_, "Anio");
    loaded_.DayText = fresh ? "" : FieldText(table_, "Dia");
    const std::string month = fresh ? "" : FieldText(table_, "Mes");
    loaded_.Month = month.empty() ? 0 : std::atoi(month.c_str());
    // An existing row with an empty year is a yearly holiday; a new entry has an empty year too,
    // so it is excluded explicitly and starts unticked.
    loaded_.EveryYear = !fresh && loaded_.YearText.empty();
    loadedName_ = fresh ? "" : FieldText(table_, "Fiesta");
    edAnio->setText(Q(loaded_.YearText));
    edDia->setText(Q(loaded_.DayText));
    edFiesta->setText(Q(loadedName_));
    // A month outside 1 to 12 selects nothing. March, stored as 3, selects index 2, and Modified
    // adds the one back.
    cbMes->setCurrentIndex(loaded_.Month >= 1 && loaded_.Month <= 12 ? loaded_.Month - 1 : -1);
    chbTodosAnios->setChecked(loaded_.EveryYear);
}

// Compares the texts as typed, so changing a day from 5 to 05 counts as a change although both
// give the same number.
bool TFormEditarFiesta::Modified() const {
    return edAnio->text().toStdString() != loaded_.YearText ||
           edDia->text().toStdString() != loaded_.DayText || edFiesta->text().toStdString() != loadedName_ ||
           cbMes->currentIndex() + 1 != loaded_.Month || chbTodosAnios->isChecked() != loaded_.EveryYear;
}

void TFormEditarFiesta::ApplyYearLook() {
    if (mode_ == 3) return;
    UtilSistema::SetControlEditable(edAnio, chbTodosAnios->isChecked() ? 0 : 1, false);
}

// Only the name decides whether OK is enabled; year, month and day are checked when it is pressed.
// In delete mode the button keeps the state OpenInMode gave it.
void TFormEditarFiesta::UpdateAcceptButton() {
    if (!shown_ || mode_ == 3) return;
    const bool enabled = !edFiesta->text().trimmed().isEmpty();
    BtnAceptar->setEnabled(enabled);
    dirty_ = enabled;
}

// Resets the state left by the previous opening, since the same dialog object serves every call.
// The row is loaded while shown_ is false, so filling the controls neither enables OK nor sets
// dirty_.
void TFormEditarFiesta::OpenInMode(int mode) {
    mode_ = mode;
    shown_ = false;
    dirty_ = false;
    done_ = false;
    BtnAceptar->setEnabled(false);
    // With the show-before-delete option off the dialog never appears; DeleteHoliday still goes
    // through its own confirmation call.
    if (mode == 3 && !Comun::Options().chbVerRegBorrar) {
        DeleteHoliday();
        return;
    }
    static const char* const captions[] = {"", "Éditer jour férié", "Ajouter jour férié",
                                           "Supprimer jour férié"};
    // A mode outside 1 to 3 falls back to the edit caption, which keeps the index inside the
    // array.
    setWindowTitle(Q(captions[mode >= 1 && mode <= 3 ? mode : 1]));
    UtilSistema::ColorContainerEdits(PanelDatos, mode == 3 ? 2 : 1);
    PanelDatos->setEnabled(mode != 3);
    chbTodosAnios->setEnabled(mode != 3);
    LoadRow();
    // The toggled signal comes only when the tick really changes, so the year field is set here as
    // well for a row that leaves the box as it was.
    ApplyYearLook();
    if (mode == 3)
        BtnAceptar->setEnabled(true);
    else
        chbTodosAnios->setFocus();
    shown_ = true;
    ui::CurrentDialogs().ExecModal(*this);
    shown_ = false;
}

// The focus goes to the control the check blames, so the user can correct it at once; the dialog
// stays open with its values.
void TFormEditarFiesta::Refuse(const Fiestas::THolidayCheck& check) {
    Avisos::ShowMessageBox("Attention", check.Message, Avisos::mkWarning);
    switch (check.Control) {
        case Fiestas::THolidayControl::Year:
            edAnio->setFocus();
            break;
        case Fiestas::THolidayControl::Month:
            cbMes->setFocus();
            break;
        case Fiestas::THolidayControl::Day:
            edDia->setFocus();
            break;
        case Fiestas::THolidayControl::None:
            break;
    }
}

// The dataset enters edit or append only here, so cancelling the dialog needs no undo in the
// table. On success the dialog closes; on failure it stays open with what was typed.
void TFormEditarFiesta::Store() {
    try {
        if (mode_ == 2)
            table_.Append();
        else
            table_.Edit();
        TField& year = *table_.FieldByName("Anio");
        // A ticked box clears the year even if the edit still holds text, because the empty year
        // is what marks the holiday as yearly.
        if (chbTodosAnios->isChecked())
            year.Clear();
        else
            year.SetAsInteger(edAnio->text().toInt());
        table_.FieldByName("Mes")->SetAsInteger(cbMes->currentIndex() + 1);
        table_.FieldByName("Dia")->SetAsInteger(edDia->text().toInt());
        table_.FieldByName("Fiesta")->SetAsString(edFiesta->text().toStdString());
        table_.Post();
    } catch (...) {
        // Takes the table out of its editing state so the next attempt can start again. The state
        // is tested because Append or Edit may themselves have failed. An error from Cancel is
        // swallowed so that the one reported below is still the original.
        try {
            if (table_.State() == dsEdit || table_.State() == dsInsert) table_.Cancel();
        } catch (...) {
        }
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception());
        return;
    }
    dirty_ = false;
    done_ = true;
    accept();
}

// Serves both the direct deletion and the one confirmed in the dialog, and acts on the table's
// current row. The holiday's name is read before the deletion, while the row still exists.
void TFormEditarFiesta::DeleteHoliday() {
    if (!Comun::ConfirmDeleteByOption(FieldText(table_, "Fiesta"), false)) return;
    try {
        table_.Delete();
    } catch (...) {
        Excepciones::ExcepcionGlobal().HandleException(std::current_exception(),
                                                       "Erreur lors de la suppression d'un enregistrement");
    }
}

void TFormEditarFiesta::BtnAceptarClick() {
    if (mode_ == 3) {
        DeleteHoliday();
        dirty_ = false;
        done_ = true;
        accept();
        return;
    }
    // The entry carries year and day as typed text and the month as a number, 0 when none is
    // chosen, so the check can judge missing values before Store converts them.
    const Fiestas::THolidayEntry entry{edAnio->text().toStdString(), cbMes->currentIndex() + 1,
                                       edDia->text().toStdString(), chbTodosAnios->isChecked()};
    const Fiestas::THolidayCheck check = Fiestas::ValidateHoliday(entry, CurrentYear());
    if (!check.Valid) {
        Refuse(check);
        return;
    }
    Store();
}

// --- The list window --------------------------------------------------------------------------------------

TFormFiestas::TFormFiestas(TDataSet& table, TDataSource& source, QWidget* owner)
    : tFormBase(owner), table_(table) {
    setObjectName(QStringLiteral("FormFiestas"));
    setWindowTitle(QStringLiteral("Días festivos"));
    HelpContext = kHelpContext;
    setMinimumSize(500, 400);
    auto* layout = new QVBoxLayout(this);
    auto* tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("ToolBar"));
    AccEditar = Action(this, "AccEditar", QStringLiteral("&Editar registro"), QKeySequence(Qt::Key_Return));
    AccAnadir = Action(this, "AccAnadir", QStringLiteral("&Añadir registro"), QKeySequence(Qt::Key_Insert));
    AccEliminar =
        Action(this, "AccEliminar", QStringLiteral("E&liminar regisro"), QKeySequence(Qt::Key_Delete));
    AccCerrar = Action(this, "AccCerrar", QStringLiteral("Cerrar la ventana"), QKeySequence(Qt::Key_Escape));
    for (QAction* action : {AccEditar, AccAnadir, AccEliminar, AccCerrar})
        tools->addAction(action);
    layout->addWidget(tools);
    DbGrid = new TDBGrid(this);
    DbGrid->setObjectName(QStringLiteral("DbGrid"));
    // The grid reads sAnio and sMes, while the editor reads and writes Anio and Mes. The cell
    // reader below finds the holiday's name by its position, column 3, so reordering this list
    // means changing it too.
    DbGrid->SetColumns({{"sAnio", "Année", Qt::AlignCenter},
                        {"sMes", "Mois", Qt::AlignLeft | Qt::AlignVCenter},
                        {"Dia", "Jour", Qt::AlignCenter},
                        {"Fiesta", "Jour férié", Qt::AlignLeft | Qt::AlignVCenter}});
    DbGrid->SetDataSource(&source);
    // The holiday's name in navy, bold when the options highlight important text.
    DbGrid->DataModel()->SetCellReader([this](const TField* field, int column, int role) -> QVariant {
        if (role == Qt::TextAlignmentRole) return int(DbGrid->Column(column).Alignment);
        if (field == nullptr) return {};
        if (role == Qt::DisplayRole) return Q(field->DisplayText());
        // From here on only the name column gets a look of its own; an empty result leaves the
        // other cells to the grid's defaults.
        if (column != 3) return {};
        if (role == Qt::ForegroundRole) return QColor(0, 0, 0x80);
        if (role == Qt::FontRole && Comun::Options().chbGridsBold) {
            QFont font = DbGrid->font();
            font.setBold(true);
            return font;
        }
        return {};
    });
    layout->addWidget(DbGrid);
    resize(560, 420);

    editor_ = MakeForm<TFormEditarFiesta>(table_);
    // Remembers whether the caller had the table open, so the destructor closes it only if this
    // window opened it.
    wasOpen_ = table_.Active();
    if (!wasOpen_) table_.Open();
    int column = 0;
    for (int width : {50, 90, 35, 340})
        DbGrid->setColumnWidth(column++, width);
    // Comes after the default widths so that a stored layout replaces them.
    if (Comun::Options().chbParamVentanas) RestoreSettings();

    connect(AccEditar, &QAction::triggered, this, [this] { Run(1); });
    connect(AccAnadir, &QAction::triggered, this, [this] { Run(2); });
    connect(AccEliminar, &QAction::triggered, this, [this] { Run(3); });
    connect(AccCerrar, &QAction::triggered, this, [this] { reject(); });
    connect(DbGrid, &QAbstractItemView::doubleClicked, this, [this] { Run(1); });
    OnShow = [this] {
        const TOptionRecord& options = Comun::Options();
        const TFormPlacement& placement = options.HolidaysPlacement;
        // A width and height that add up to 0 mean no size was stored, and the constructor's 560
        // by 420 stays. The size is set before maximizing, so leaving the maximized state returns
        // to it.
        if (options.chbPosicionVentanas && placement.Width.Get() + placement.Height.Get() > 0) {
            resize(placement.Width.Get(), placement.Height.Get());
            if (placement.State.Get() == 2) setWindowState(Qt::WindowMaximized);
        }
    };
    OnClose = [this](TCloseAction&) { SaveSettings(); };
}

TFormFiestas::~TFormFiestas() {
    // An exception leaving a destructor would end the program, so a failing Close is swallowed.
    try {
        if (!wasOpen_ && table_.Active()) table_.Close();
    } catch (...) {
    }
}

void TFormFiestas::RestoreSettings() {
    UtilSistema::RestoreGridLayout(UtilSistema::LayoutOf(Comun::Options().HolidaysGrid), DbGrid);
}

// The grid layout is stored on each close; the window placement only when its option is on.
void TFormFiestas::SaveSettings() {
    TOptionRecord& options = Comun::Options();
    UtilSistema::SaveGridLayout(DbGrid, UtilSistema::LayoutOf(options.HolidaysGrid));
    if (!options.chbPosicionVentanas) return;
    TFormPlacement& placement = options.HolidaysPlacement;
    placement.State = static_cast<std::uint8_t>(isMaximized() ? 2 : 0);
    // A maximized window keeps the stored width and height untouched, so the screen-filling size
    // does not replace the normal one.
    if (!isMaximized()) {
        placement.Width = width();
        placement.Height = height();
    }
    placement.Valid = true;
}

void TFormFiestas::Run(int mode) {
    // Editing and deleting need a current row; adding also works on an empty table.
    if (mode != 2 && !UtilSistema::HasRecords(&table_)) return;
    editor_->OpenInMode(mode);
}

// The grid reads through source while edits go to table, so the caller must pass a source that
// feeds from that table. The window is destroyed on return, which also closes the table if it was
// closed before.
void EditHolidays(TDataSet& table, TDataSource& source) {
    auto window = MakeForm<TFormFiestas>(table, source);
    ui::CurrentDialogs().ExecModal(*window);
}

}  // namespace vesora
