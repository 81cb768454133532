/*
 * Lets the user list, filter, add, edit and delete the rows of the mail-merge wildcard table. The
 * list window and its editor share one borrowed dataset, and its current row is what ties them
 * together: the value memo shows it, the editor loads it, and saving or deleting acts on it.
 * Requests from the list go through RunEditor, which refuses predefined rows, runs the editor
 * modally and then refreshes the list. Filtering is a callback on the dataset that reads the
 * window's filter_, so the callback has to come off before the window goes. Size, column layout
 * and filter are written to the options on closing and applied again on showing.
 */
#include "comms/mail_wildcard_windows.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>
#include <cmath>
#include <filesystem>

#include "comms/mail_address_list.h"
#include "comms/window_parts.h"
#include "controls/db_grid.h"
#include "data/forms/memo_handlers.h"
#include "foundation/forms/edit_looks.h"
#include "foundation/forms/form_appearance.h"
#include "foundation/forms/grid_layout_qt.h"
#include "foundation/options/comun.h"
#include "foundation/options/data_folders.h"
#include "foundation/standard_questions.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/grid/dataset_model.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"
#include "shell/form_comun.h"
#include "shell/window_routines.h"

namespace vesora {
namespace {

using comms::Action;
using comms::Button;
using comms::Caption;
using comms::FieldTitle;
using comms::LocateId;
using comms::Text;
using ui::Q;

constexpr int kListHelpContext = 326032;
constexpr int kEditorHelpContext = 326033;
// The least height of both the grid and the value memo below it; the saved splitter position is
// held to it too.
constexpr int kMinimumValueHeight = 78;
constexpr int kNameLength = 20;  // sComodin's size

std::string S(const QString& text) {
    return text.toStdString();
}

// An empty string counts as blank as well, since the search then finds nothing. Other kinds of
// space, such as a no-break space, count as text.
bool Blank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace

// --- Rules -------------------------------------------------------------------------------------------

std::string PredefinedWildcardText(const std::string& name) {
    // The name is expected with its delimiters already on: RunEditor passes "<<" + sComodin +
    // ">>".
    return "Le joker " + name + " est prédéfini et ne peut être ni modifié ni effacé";
}

// A field shown as "Nombre" gives "[Nombre]". The result goes into the value memo as ordinary text
// and is stored in mValor like a typed value.
std::string FieldBindingValue(const std::string& displayName) {
    return "[" + displayName + "]";
}

// Asked twice by the editor: to enable the OK button while typing, and once more just before the
// row is written. A name of three spaces is refused like an empty one.
bool CanStoreWildcard(const std::string& name, const std::string& value) {
    return !Blank(name) && !Blank(value);
}

// Choices other than 0 and 1 accept every row, so the callback hides nothing while filter_ is -1.
bool WildcardFilterAccepts(int choice, bool predefined) {
    if (choice == 0) return predefined;
    if (choice == 1) return !predefined;
    return true;
}

// Gives false only when the question was asked and declined; with the option off the row goes at
// once. It checks neither for an empty table nor for a predefined row, so the caller must have
// done so, as RunEditor does.
bool DeleteWildcardByOption(TDataSet& wildcards) {
    if (Comun::Options().chbConfirmarBorrar &&
        !UtilSistema::ConfirmDeleteRecord("<<" + Text(wildcards, "sComodin") + ">>"))
        return false;
    wildcards.Delete();
    return true;
}

// --- The list window ---------------------------------------------------------------------------------

TFormComodinesEmail::TFormComodinesEmail(TDataSet& wildcards, std::vector<TMergeField> fields, QWidget* owner,
                                         TFormModuloDatos* module)
    : tFormBase(owner),
      wildcards_(wildcards),
      source_(std::make_unique<TDataSource>(nullptr)),
      fields_(std::move(fields)),
      module_(module) {
    setObjectName(QStringLiteral("FormComodinesEmail"));
    HelpContext = kListHelpContext;
    setWindowTitle(QStringLiteral("Comodines para mensajes de correo electrónico"));
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Default size, 60 % of the usable width and 90 % of the height: 1920 x 1040 gives 1152 x
        // 936. A size saved in the options replaces it in OnShow.
        resize(static_cast<int>(std::lround(area.width() * 0.6)),
               static_cast<int>(std::lround(area.height() * 0.9)));
    }
    auto* layout = new QVBoxLayout(this);
    auto* info =
        new QLabel(QStringLiteral("Un comodín escrito « <<NOMBRE>> » en un mensaje se sustituye, para cada "
                                  "destinatario, por el valor que le da esta lista."),
                   this);
    info->setObjectName(QStringLiteral("LblInfo"));
    info->setWordWrap(true);
    UtilSistema::StyleInfoPanel(info, 0);
    layout->addWidget(info);
    auto* bar = new QToolBar(this);
    AccCrear = Action(this, "AccCrear", QStringLiteral("&Nuevo"), QKeySequence(Qt::Key_Insert));
    AccEditar = Action(this, "AccEditar", QStringLiteral("E&ditar"), QKeySequence(Qt::Key_Return));
    AccBorrar = Action(this, "AccBorrar", QStringLiteral("&Eliminar"), QKeySequence(Qt::Key_Delete));
    AccSuprimirFiltro = Action(this, "AccSuprimirFiltro", QStringLiteral("&Quitar filtro"), QKeySequence());
    // Matches filter_, which starts at -1; from here on SetFilterChoice keeps the two in step.
    AccSuprimirFiltro->setEnabled(false);
    AccCerrar = Action(this, "AccCerrar", QStringLiteral("&Cerrar"), QKeySequence(Qt::Key_Escape));
    for (QAction* action : {AccCrear, AccEditar, AccBorrar})
        bar->addAction(action);
    bar->addSeparator();
    cbFiltro = new QComboBox(this);
    cbFiltro->setObjectName(QStringLiteral("cbFiltro"));
    cbFiltro->addItems({QStringLiteral("Comodines predefinidos"), QStringLiteral("Comodines del usuario")});
    // Filling an empty combo box selects its first item, which would look like an active filter.
    cbFiltro->setCurrentIndex(-1);
    bar->addWidget(cbFiltro);
    bar->addAction(AccSuprimirFiltro);
    bar->addSeparator();
    bar->addAction(AccCerrar);
    layout->addWidget(bar);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("Splitter"));
    splitter->setChildrenCollapsible(false);
    Grid = new TDBGrid(splitter);
    Grid->setObjectName(QStringLiteral("Grid"));
    // The titles stay empty until the table has been opened further down. The text of the sValor
    // column is not taken from that field: the cell reader below supplies it from mValor.
    Grid->SetColumns({{"sComodin", ""}, {"sValor", ""}, {"fPredefinido", "", Qt::AlignCenter}});
    Grid->setColumnWidth(0, 160);
    Grid->setColumnWidth(1, 380);
    Grid->horizontalHeader()->setStretchLastSection(true);
    // The first title is bold; so is the name of a predefined row. The value
    // shows on one line, whatever the table's own copy of it holds. The
    // readers hold the grid, not the window: the grid may still ask while the
    // window is being freed.
    Grid->DataModel()->HeaderReader = [grid = Grid](int section, int role) -> QVariant {
        if (section < 0 || section >= static_cast<int>(grid->Columns().size())) return {};
        if (role == Qt::DisplayRole) return Q(grid->Column(section).Title);
        if (role == Qt::FontRole && section == 0) {
            QFont bold = grid->horizontalHeader()->font();
            bold.setBold(true);
            return bold;
        }
        return {};
    };
    // The predefined flag and the value are read from the dataset itself, not from the field
    // passed in, so the reader depends on the dataset giving the values of the row being drawn. It
    // captures the dataset by reference, which must therefore outlive the grid's use of it.
    Grid->DataModel()->SetCellReader([grid = Grid, &wildcards = wildcards_](const TField* field, int column, int role) -> QVariant {
        if (role == Qt::TextAlignmentRole) return int(grid->Column(column).Alignment);
        if (role == Qt::FontRole && column == 0 && wildcards.FieldByName("fPredefinido")->AsBoolean()) {
            QFont bold = grid->font();
            bold.setBold(true);
            return bold;
        }
        if (role != Qt::DisplayRole) return {};
        if (column == 1) {
            QString value = Q(Text(wildcards, "mValor"));
            // The pair is replaced first so that a Windows line break becomes one space: "a\r\nb"
            // gives "a b". In the other order the "\r" would be left in the text.
            return value.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
        }
        if (column == 2)
            return wildcards.FieldByName("fPredefinido")->AsBoolean() ? QStringLiteral("Oui") : QStringLiteral("Non");
        // Only the name column gets this far, as columns 1 and 2 have returned above.
        return field == nullptr ? QVariant() : QVariant(Q(field->DisplayText()));
    });
    Grid->setMinimumHeight(kMinimumValueHeight);
    mValor = new QPlainTextEdit(splitter);
    mValor->setObjectName(QStringLiteral("mValor"));
    mValor->setReadOnly(true);
    mValor->setMinimumHeight(kMinimumValueHeight);
    layout->addWidget(splitter, 1);
    PanelNumReg = new QLabel(this);
    PanelNumReg->setObjectName(QStringLiteral("PanelNumReg"));
    layout->addWidget(PanelNumReg);
    // source_ is handed over here before it has a dataset; that is set further down, once the
    // table is open.
    if (module != nullptr) AttachMemoHandlers(*module, *mValor, source_.get(), "mValor");

    // Has to be read before Open. The destructor uses it to leave open a table that the caller had
    // already opened.
    opened_ = !wildcards_.Active();
    if (opened_) wildcards_.Open();
    // The columns are titled with their fields' display labels; the value
    // column shows the memo's text under the memo's label.
    Grid->Column(0).Title = FieldTitle(wildcards_, "sComodin");
    Grid->Column(1).Title = FieldTitle(wildcards_, "mValor");
    Grid->Column(2).Title = FieldTitle(wildcards_, "fPredefinido");
    Grid->LayoutChanged();
    // The callback reads filter_ at the time of the call, so a new choice needs no new callback,
    // only a fresh pass over the rows. It captures the window, while the dataset outlives it; the
    // destructor takes it off for that reason.
    wildcards_.SetOnFilterRecord([this](TDataSet* data, bool& accept) {
        accept = WildcardFilterAccepts(filter_, data->FieldByName("fPredefinido")->AsBoolean());
    });
    source_->SetDataSet(&wildcards_);
    Grid->SetDataSource(source_.get());
    // The value and the actions follow the table's current row; the count
    // follows its rows.
    source_->OnDataChange = [this](TObject*, TField*) { ShowCurrent(); };
    connect(Grid->DataModel(), &grid::TDataSetTableModel::RowsRebuilt, this, [this] { Refresh(); });
    {
        // WildcardsSaved becomes 255 when the window closes. Until then there is no stored layout,
        // and the widths set above stand.
        const TOptionRecord& options = Comun::Options();
        if (options.chbParamVentanas && options.WildcardsSaved.Get() == 255)
            UtilSistema::RestoreGridLayout(UtilSistema::LayoutOf(Comun::Options().WildcardsGrid), Grid);
    }
    // On a predefined row AccEditar is disabled, but a double click still gets through to
    // RunEditor, which answers with the refusal message.
    connect(Grid, &QAbstractItemView::doubleClicked, this, [this] { RunEditor(1); });
    connect(AccEditar, &QAction::triggered, this, [this] { RunEditor(1); });
    connect(AccCrear, &QAction::triggered, this, [this] { RunEditor(2); });
    connect(AccBorrar, &QAction::triggered, this, [this] { RunEditor(3); });
    connect(AccCerrar, &QAction::triggered, this, [this] { CloseForm(); });
    // The activated signal comes only from a choice by the user, so the setCurrentIndex call
    // inside SetFilterChoice does not lead back here.
    connect(cbFiltro, qOverload<int>(&QComboBox::activated), this,
            [this](int index) { SetFilterChoice(index); });
    connect(AccSuprimirFiltro, &QAction::triggered, this, [this] { SetFilterChoice(-1); });

    OnShow = [this, splitter] {
        // The translated items come without a choice.
        cbFiltro->setCurrentIndex(filter_);
        const TOptionRecord& options = Comun::Options();
        // The value shows as information; the count stands out as the
        // appearance options say.
        Comun::StyleInfoPanel(*splitter, nullptr);
        UtilSistema::SetFontBoldAndColor(PanelNumReg, options.chbGridsBold, options.edColorTextoResaltado);
        QPalette count = PanelNumReg->palette();
        count.setColor(QPalette::Window, ui::ColorValueToQColor(options.edColorControlesInfo));
        PanelNumReg->setPalette(count);
        PanelNumReg->setAutoFillBackground(true);
        // A sum of zero means that no size has been stored, and the default from the constructor
        // is kept.
        if (options.chbPosicionVentanas &&
            options.WildcardsPlacement.Width.Get() + options.WildcardsPlacement.Height.Get() > 0) {
            // The normal size is set before maximizing, so that it is there to return to when the
            // window is restored.
            resize(options.WildcardsPlacement.Width.Get(), options.WildcardsPlacement.Height.Get());
            if (options.WildcardsPlacement.State.Get() == 2) setWindowState(Qt::WindowMaximized);
        }
        if (options.chbParamVentanas && options.WildcardsSaved.Get() == 255) {
            // The stored number is the memo's height and the grid gets the rest, but not less than
            // the minimum: with a splitter of 700 and a memo of 200 the grid gets 500, with a
            // splitter of 250 it gets 78 and not 50.
            if (const int value = options.WildcardsInfoHeight.Get(); value > 0)
                splitter->setSizes({std::max(kMinimumValueHeight, splitter->height() - value), value});
            // Whatever is stored besides 0 and 1 leaves the list unfiltered.
            if (const int filter = options.WildcardsFilter.Get(); filter >= 0 && filter <= 1)
                SetFilterChoice(filter);
        }
        // Comes after the filter, so that the window starts on the first row the filter lets
        // through.
        if (wildcards_.Active()) wildcards_.First();
        Refresh();
    };
    OnClose = [this](TCloseAction&) {
        TOptionRecord& options = Comun::Options();
        // The layout is stored whatever chbParamVentanas says; that option is tested only when the
        // layout is to be applied.
        UtilSistema::SaveGridLayout(Grid, UtilSistema::LayoutOf(options.WildcardsGrid));
        if (options.chbPosicionVentanas) {
            // The width and height of a maximized window are not stored, so the last normal size
            // is kept beside State 2.
            if (!isMaximized()) {
                options.WildcardsPlacement.Width = width();
                options.WildcardsPlacement.Height = height();
            }
            options.WildcardsPlacement.State = static_cast<std::uint8_t>(isMaximized() ? 2 : 0);
        }
        options.WildcardsInfoHeight = static_cast<std::uint16_t>(std::max(0, mValor->height()));
        // Must be stored before the SetFilterChoice(-1) below, which resets filter_; afterwards
        // the user's choice would be lost.
        options.WildcardsFilter = filter_;
        options.WildcardsSaved = 255;
        // Takes the filter off the borrowed table as soon as the window closes, so that its other
        // users see all rows again.
        SetFilterChoice(-1);
    };
    // Sets the count, the value and the actions right away, without waiting for OnShow.
    Refresh();
}

// The order matters. The change callback goes first, so that the steps after it cannot call
// ShowCurrent on a window being freed. The grid then lets go of source_, because members are
// destroyed before the child widgets, which the base class frees later. The filter callback goes
// last, since it points to this window, and the table is closed only if the constructor opened it.
TFormComodinesEmail::~TFormComodinesEmail() {
    source_->OnDataChange = nullptr;
    Grid->SetDataSource(nullptr);
    wildcards_.SetFiltered(false);
    wildcards_.SetOnFilterRecord({});
    if (opened_ && wildcards_.Active()) wildcards_.Close();
}

// The single place where filter_ changes; the combo box, its colour, the dataset and
// AccSuprimirFiltro follow from it. An index outside 0 and 1 becomes -1, so a stray value switches
// filtering off.
void TFormComodinesEmail::SetFilterChoice(int index) {
    filter_ = index < 0 || index > 1 ? -1 : index;
    cbFiltro->setCurrentIndex(filter_);
    QPalette palette = cbFiltro->palette();
    // QWidget::palette() is the window's own palette, not the local variable, so the plain
    // background comes back when the filter is removed. An active filter shows as a light tint of
    // the highlight colour.
    palette.setColor(QPalette::Base, filter_ < 0
                                         ? QWidget::palette().color(QPalette::Base)
                                         : QWidget::palette().color(QPalette::Highlight).lighter(170));
    cbFiltro->setPalette(palette);
    // Switched off and on again so that the dataset reads its rows anew.
    wildcards_.SetFiltered(false);
    if (filter_ >= 0) wildcards_.SetFiltered(true);
    AccSuprimirFiltro->setEnabled(filter_ >= 0);
    Refresh();
}

// The count is that of the grid model's rows, not one asked of the table.
void TFormComodinesEmail::Refresh() {
    PanelNumReg->setText(QStringLiteral("%1 enregistrement(s)").arg(Grid->model()->rowCount()));
    ShowCurrent();
}

// IsEmpty is asked only of an open table. The methods that read fields of the current row test
// this first.
bool TFormComodinesEmail::HasCurrent() const {
    return wildcards_.Active() && !wildcards_.IsEmpty();
}

// Also false when there is no row, so a false result alone does not mean that the row may be
// edited; ShowCurrent and RunEditor test HasCurrent as well.
bool TFormComodinesEmail::CurrentPredefined() const {
    return HasCurrent() && wildcards_.FieldByName("fPredefinido")->AsBoolean();
}

// Runs on each data change of source_ and from Refresh. Without a row the memo is emptied, so the
// value of a deleted row does not linger.
void TFormComodinesEmail::ShowCurrent() {
    const bool found = HasCurrent();
    mValor->setPlainText(found ? Q(Text(wildcards_, "mValor")) : QString());
    AccEditar->setEnabled(found && !CurrentPredefined());
    AccBorrar->setEnabled(found && !CurrentPredefined());
}

// Adding skips the checks because it needs no current row; editing and deleting need one that is
// not predefined. The test is made here as well as in the enabled state of the actions, since not
// every way in passes through an action.
void TFormComodinesEmail::RunEditor(int mode) {
    if (mode != 2) {
        if (!HasCurrent()) return;
        if (CurrentPredefined()) {
            ui::CurrentDialogs().ShowMessageBox(
                "", PredefinedWildcardText("<<" + Text(wildcards_, "sComodin") + ">>"), ui::kBoxError);
            return;
        }
    }
    // With chbVerRegBorrar off, the row is deleted from the list without being shown. Otherwise
    // the editor opens read-only and its OK button deletes. Both ways end in
    // DeleteWildcardByOption, so the confirmation option applies to either.
    if (mode == 3 && !Comun::Options().chbVerRegBorrar) {
        DeleteWildcardByOption(wildcards_);
        Refresh();
        return;
    }
    // The editor gets the same dataset and data source, and so works on the row selected in the
    // grid. The list is refreshed afterwards even if the editor was cancelled.
    auto editor = MakeForm<TFormEditarComodin>(wildcards_, fields_, mode, this, module_, source_.get());
    ui::CurrentDialogs().ExecModal(*editor);
    Refresh();
}

void ShowWildcardsWindow(TDataSet& wildcards, const std::vector<TMergeField>& fields, TFormModuloDatos* module) {
    auto form = MakeForm<TFormComodinesEmail>(wildcards, fields, nullptr, module);
    ui::CurrentDialogs().ExecModal(*form);
}

// --- The editor --------------------------------------------------------------------------------------

TFormEditarComodin::TFormEditarComodin(TDataSet& wildcards, std::vector<TMergeField> fields, int mode,
                                       QWidget* owner, TFormModuloDatos* module, TDataSource* source)
    : tFormBase(owner), wildcards_(wildcards), fields_(std::move(fields)), mode_(mode) {
    setObjectName(QStringLiteral("FormEditarComodin"));
    HelpContext = kEditorHelpContext;
    setWindowTitle(mode == 1   ? QStringLiteral("Éditer joker d'e-mail")
                   : mode == 2 ? QStringLiteral("Ajouter joker d'e-mail")
                               : QStringLiteral("Supprimer joker d'e-mail"));
    resize(520, 360);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto* nameRow = new QHBoxLayout;
    edComodin = new QLineEdit(this);
    edComodin->setObjectName(QStringLiteral("edComodin"));
    edComodin->setMaxLength(kNameLength);
    nameRow->addWidget(edComodin);
    auto* note = new QLabel(QStringLiteral("(sin los delimitadores << y >>)"), this);
    note->setObjectName(QStringLiteral("LblDelimitadores"));
    nameRow->addWidget(note);
    form->addRow(Caption(this, "LblComodin", QStringLiteral("&Comodín:"), edComodin), nameRow);
    mValor = new QPlainTextEdit(this);
    mValor->setObjectName(QStringLiteral("mValor"));
    if (module != nullptr) AttachMemoHandlers(*module, *mValor, source, "mValor");
    form->addRow(Caption(this, "LblValor", QStringLiteral("&Valor:"), mValor), mValor);
    auto* sourceRow = new QHBoxLayout;
    cbCampo = new QComboBox(this);
    cbCampo->setObjectName(QStringLiteral("cbCampo"));
    for (const TMergeField& field : fields_)
        cbCampo->addItem(Q(field.DisplayName));
    // Filling the box selects the first field, although the value is not bound to it.
    cbCampo->setCurrentIndex(-1);
    BtnFich = Button(this, "BtnFich", QStringLiteral("Desde un &fichero..."));
    sourceRow->addWidget(cbCampo, 1);
    sourceRow->addWidget(BtnFich);
    form->addRow(Caption(this, "LblCampo", QStringLiteral("Valor de un c&ampo:"), cbCampo), sourceRow);
    layout->addLayout(form, 1);
    auto* buttons = new QHBoxLayout;
    BtnAceptar =
        Button(this, "BtnAceptar", mode == 3 ? QStringLiteral("&Supprimer") : QStringLiteral("&Valider"));
    BtnCancelar = Button(this, "BtnCancelar", QStringLiteral("&Cancelar"));
    buttons->addStretch();
    buttons->addWidget(BtnAceptar);
    buttons->addWidget(BtnCancelar);
    layout->addLayout(buttons);

    // Filled before the signals are connected, so loading a row does not run the handlers for
    // typed text. When adding, both boxes stay empty.
    if (mode != 2) {
        edComodin->setText(Q(Text(wildcards_, "sComodin")));
        mValor->setPlainText(Q(Text(wildcards_, "mValor")));
    }
    if (mode == 3) {
        for (QWidget* widget : std::initializer_list<QWidget*>{edComodin, cbCampo, BtnFich})
            widget->setEnabled(false);
        // Read-only and not disabled, so that a long value can still be scrolled before it is
        // deleted.
        mValor->setReadOnly(true);
    }
    // The zero character keeps name and value apart: without it "AB" with "C" and "A" with "BC"
    // would compare equal. The text is read back from the controls and not from the fields,
    // because the memo gives line breaks as "\n", and a stored "\r\n" would otherwise pass for a
    // change.
    original_ = S(edComodin->text() + QChar(0) + mValor->toPlainText());

    // The name is kept in capitals as it is typed.
    connect(edComodin, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Putting the text back with setText does not raise textEdited again, so this does not
        // loop. It does move the cursor to the end, hence the saved position: a letter typed in
        // the middle of a name leaves the cursor where it was.
        const QString upper = text.toUpper();
        if (upper == text) return;
        const int position = edComodin->cursorPosition();
        edComodin->setText(upper);
        edComodin->setCursorPosition(position);
    });
    // Deleting needs no valid input, so in mode 3 the button is always enabled.
    auto update = [this] {
        BtnAceptar->setEnabled(mode_ == 3 ||
                               CanStoreWildcard(S(edComodin->text()), S(mValor->toPlainText())));
    };
    connect(edComodin, &QLineEdit::textChanged, this, update);
    connect(mValor, &QPlainTextEdit::textChanged, this, [this, update] {
        // A value typed by hand is no longer a field's.
        if (!settingValue_) cbCampo->setCurrentIndex(-1);
        update();
    });
    connect(cbCampo, qOverload<int>(&QComboBox::activated), this, [this] { cbCampoClick(); });
    connect(BtnFich, &QPushButton::clicked, this, [this] { BtnFichClick(); });
    connect(BtnAceptar, &QPushButton::clicked, this, [this] { BtnAceptarClick(); });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { CloseForm(); });
    OnShow = [this] {
        // In mode 3 the name box is disabled and could not take the focus.
        if (mode_ != 3) edComodin->setFocus();
    };
    OnCloseQuery = [this](bool& canClose) {
        // The question stands last, so it is asked only when there are changes that would be lost.
        // BtnAceptarClick sets saved_ before it closes the window, which skips the question.
        canClose = saved_ || mode_ == 3 || !Changed() || UtilSistema::ConfirmCancelChanges();
    };
    // Sets the button's first state, as the text was filled in before the signals were connected.
    // A new row starts with it disabled.
    update();
}

TFormEditarComodin::~TFormEditarComodin() = default;

bool TFormEditarComodin::Changed() const {
    // Must build the string exactly as the constructor builds original_. Text typed and then taken
    // back counts as unchanged.
    return S(edComodin->text() + QChar(0) + mValor->toPlainText()) != original_;
}

// Replaces the whole value with the field's binding, "[Nombre]" for the field "Nombre".
// settingValue_ is raised meanwhile because setPlainText raises textChanged, whose handler would
// take the new text for typed text and clear the combo box.
void TFormEditarComodin::cbCampoClick() {
    if (cbCampo->currentIndex() < 0) return;
    const int index = cbCampo->currentIndex();
    settingValue_ = true;
    mValor->setPlainText(Q(FieldBindingValue(S(cbCampo->currentText()))));
    settingValue_ = false;
    cbCampo->setCurrentIndex(index);
}

// The result tells whether a file was picked, not whether it had text: an empty file still gives
// its path. Without the common form there is no dialog, and the box is left alone as after a
// cancel.
std::string ReadChosenMessageFile(QPlainTextEdit& into) {
    TFormComun* comun = FormComun();
    if (comun == nullptr) return {};
    const std::string path =
        comun->ChooseFileFor(comun->OpenDlg(), "Sélectionnez un fichier", kMessageFileFilter,
                             Comun::ResolveFolder(Comun::Options().BulkMailLastFolder.Get(), ""));
    if (path.empty()) return {};
    // Replaces the whole content of the box. The file is read as raw bytes and DecodeMailText
    // turns them into text.
    into.setPlainText(Q(DecodeMailText(comms::ReadWholeFile(path))));
    Comun::Options().BulkMailLastFolder = std::filesystem::path(path).parent_path().string();
    return path;
}

void TFormEditarComodin::BtnFichClick() {
    // The value now comes from the file, so no field may stay selected. After a cancelled dialog
    // the selection is kept.
    if (!ReadChosenMessageFile(*mValor).empty()) cbCampo->setCurrentIndex(-1);
}

void TFormEditarComodin::BtnAceptarClick() {
    if (mode_ == 3) {
        // When the question is declined, the editor stays open and the row remains.
        if (!DeleteWildcardByOption(wildcards_)) return;
        saved_ = true;
        accept();
        return;
    }
    if (!CanStoreWildcard(S(edComodin->text()), S(mValor->toPlainText()))) return;
    try {
        if (mode_ == 2) {
            wildcards_.Append();
            // Marks the row as the user's, so it can be edited and deleted later. Filter choice 1
            // shows it, choice 0 leaves it out.
            wildcards_.FieldByName("fPredefinido")->SetAsBoolean(false);
        } else {
            wildcards_.Edit();
        }
        // Trimming happens only here, as the typing handler changes nothing but the case: " nombre
        // " is stored as "NOMBRE". Capitals are applied again for a name that was loaded from the
        // table and never retyped.
        wildcards_.FieldByName("sComodin")->SetAsString(S(edComodin->text().trimmed().toUpper()));
        wildcards_.FieldByName("mValor")->SetAsString(S(mValor->toPlainText()));
        wildcards_.Post();
    } catch (...) {
        // Drops the half-made row or edit, so that the shared table does not stay in edit state
        // behind the list. saved_ is still false when the error is passed on, so closing the
        // editor still asks about the unsaved text.
        wildcards_.Cancel();
        throw;
    }
    saved_ = true;
    accept();
}

}  // namespace vesora
