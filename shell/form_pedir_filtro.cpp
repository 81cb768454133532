// The general and category filter dialogs.
#include "shell/form_pedir_filtro.h"

#include "foundation/windows/locate_rules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "data/data_module.h"
#include "data/forms/form_control_adapters.h"
#include "foundation/forms/radio_group.h"
#include "foundation/message_boxes.h"
#include "foundation/options/comun.h"
#include "foundation/text_utils.h"
#include "foundation/util_vdb.h"
#include "foundation/windows/shell_services.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/db/typed_fields.h"
#include "platform/os/text_case.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"

namespace vesora {

using namespace PedirFiltro;
using ui::Q;
using ui::S;

namespace {

// Builds the where-clause conditions of the general and the category filter dialogs. In the
// general one, BuildFieldList describes the dataset in fields_, Choice turns the controls into
// plain values, and both go to FilterControls for the enabled states and to BuildFilterCondition
// for the text of the condition. The category one hands its fixed set of boxes to a callback at
// each show and builds its condition from the boxes left in sight and checked. In both, showing
// the dialog clears condition_ and Accept fills it before closing, so Execute may read it once the
// modal run ends in acceptance.
constexpr const char* kAllFields = "Sur tous les champs";
constexpr const char* kIncompatible = "Le texte introduit n'est pas compatible avec le champ sélectionné";

QCheckBox* NewBox(QWidget* parent, const char* name, const char* caption) {
    auto* box = new QCheckBox(QString::fromUtf8(caption), parent);
    box->setObjectName(QString::fromUtf8(name));
    return box;
}

QPushButton* NewButton(QWidget* parent, const char* name, const char* caption) {
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QString::fromUtf8(name));
    return button;
}

}  // namespace

// --- General filter ----------------------------------------------------------------------------------------

TFormPedirFiltro::TFormPedirFiltro(QWidget* owner) : tFormBase(owner) {
    setObjectName(QStringLiteral("FormPedirFiltro"));
    HelpContext = kHelpContext;
    cbCampoBusqueda = new QComboBox(this);
    cbCampoBusqueda->setObjectName(QStringLiteral("cbCampoBusqueda"));
    cbTextoBuscado = new QComboBox(this);
    cbTextoBuscado->setObjectName(QStringLiteral("cbTextoBuscado"));
    cbTextoBuscado->setEditable(true);
    // With NoInsert the combo adds nothing by itself when Enter is pressed; the list of earlier
    // texts grows in Accept alone.
    cbTextoBuscado->setInsertPolicy(QComboBox::NoInsert);
    PanelTipoCampo = new QLabel(this);
    PanelTipoCampo->setObjectName(QStringLiteral("PanelTipoCampo"));
    PanelTipoCampo->setFrameShape(QFrame::StyledPanel);
    PanelTipoCampo->setMinimumWidth(120);
    chbCaseSensitive = NewBox(this, "chbCaseSensitive", "&Tener en cuenta mayúsculas y minúsculas");
    rgOperacion = new TRadioGroup(this);
    rgOperacion->setObjectName(QStringLiteral("rgOperacion"));
    rgOperacion->setTitle(QString::fromUtf8(" Operación "));
    // The order of the items is a contract: Choice casts the chosen index straight to
    // TFilterOperation, so moving or inserting an item here changes the comparison unless the
    // enumeration moves with it. The same holds for rgPosTexto and TTextPosition.
    rgOperacion->SetItems({QString::fromUtf8("Ig&ual (=)"), QString::fromUtf8("M&enor (<)"),
                           QString::fromUtf8("Men&or o igual (<=)"), QString::fromUtf8("Ma&yor (>)"),
                           QString::fromUtf8("Mayor o igua&l (>=)")});
    rgOperacion->SetItemIndex(0);
    rgPosTexto = new TRadioGroup(this);
    rgPosTexto->setObjectName(QStringLiteral("rgPosTexto"));
    rgPosTexto->setTitle(QString::fromUtf8(" Posición del texto "));
    rgPosTexto->SetItems({QString::fromUtf8("En cual&quier posición"), QString::fromUtf8("Coinci&dencia exacta"),
                          QString::fromUtf8("Al pr&incipio"), QString::fromUtf8("Al &final")});
    rgPosTexto->SetItemIndex(0);
    chbNoCamposMemo = NewBox(this, "chbNoCamposMemo", "No &buscar en los campos memo");
    chbNoSelec = NewBox(this, "chbNoSelec", "Seleccionar los registros que &no cumplan las condiciones");
    chbNotas = NewBox(this, "chbNotas", "Con &notas");
    chbHistorial = NewBox(this, "chbHistorial", "Con &historial");
    chbDocRtf = NewBox(this, "chbDocRtf", "Con &documento");
    chbHojaCalc = NewBox(this, "chbHojaCalc", "Con ho&ja de cálculo");
    chbDocIncrustado = NewBox(this, "chbDocIncrustado", "Con documento incr&ustado");
    chbImagen = NewBox(this, "chbImagen", "Con i&magen");
    chbContactoAsociado = NewBox(this, "chbContactoAsociado", "Con contacto a&sociado");
    BtnAceptar = NewButton(this, "BtnAceptar", "&Aceptar");
    BtnAceptar->setDefault(true);
    BtnCancelar = NewButton(this, "BtnCancelar", "&Cancelar");

    auto* layout = new QGridLayout(this);
    auto* lblCampo = new QLabel(QString::fromUtf8("&Campo"), this);
    lblCampo->setObjectName(QStringLiteral("LblCampo"));
    lblCampo->setBuddy(cbCampoBusqueda);
    auto* lblTexto = new QLabel(QString::fromUtf8("&Texto buscado"), this);
    lblTexto->setObjectName(QStringLiteral("LblTexto"));
    lblTexto->setBuddy(cbTextoBuscado);
    layout->addWidget(lblTexto, 0, 0);
    layout->addWidget(cbTextoBuscado, 0, 1, 1, 2);
    layout->addWidget(lblCampo, 1, 0);
    layout->addWidget(cbCampoBusqueda, 1, 1);
    layout->addWidget(PanelTipoCampo, 1, 2);
    layout->addWidget(chbCaseSensitive, 2, 0, 1, 3);
    layout->addWidget(chbNoCamposMemo, 3, 0, 1, 3);
    layout->addWidget(rgOperacion, 4, 0, 1, 2);
    layout->addWidget(rgPosTexto, 4, 2);
    auto* specials = new QGridLayout;
    QCheckBox* boxes[] = {chbNotas, chbHistorial, chbDocRtf, chbHojaCalc, chbDocIncrustado, chbImagen,
                          chbContactoAsociado};
    // Fills two columns row by row: box 0 goes to row 0, column 0, box 1 to row 0, column 1, and
    // the seventh (i = 6) stands alone in row 3, column 0. The literal 7 must follow the length of
    // boxes.
    for (int i = 0; i < 7; ++i) specials->addWidget(boxes[i], i / 2, i % 2);
    layout->addLayout(specials, 5, 0, 1, 3);
    layout->addWidget(chbNoSelec, 6, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnAceptar);
    buttons->addWidget(BtnCancelar);
    layout->addLayout(buttons, 7, 0, 1, 3);

    // The handlers are connected last because UpdateControls reads and writes nearly all the
    // widgets, which must exist by then. The case, memo and negation boxes and the text position
    // have no handler here; their state is picked up whenever Choice next runs.
    connect(cbCampoBusqueda, &QComboBox::currentIndexChanged, this, [this] { UpdateControls(); });
    connect(cbTextoBuscado, &QComboBox::editTextChanged, this, [this] { UpdateControls(); });
    rgOperacion->OnClick = [this] { UpdateControls(); };
    for (QCheckBox* box : boxes) connect(box, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    connect(BtnAceptar, &QPushButton::clicked, this, [this] { Accept(); });
    connect(BtnCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

bool TFormPedirFiltro::Execute(TDataSet* dataSet, std::string& condition) {
    // Datasets are compared by address. A different one rebuilds the field list and puts the field
    // back on the first entry, while the text, the radio groups and the checked boxes stay as the
    // user left them.
    if (dataSet != dataSet_) {
        dataSet_ = dataSet;
        BuildFieldList();
    }
    setWindowTitle(Q(FilterCaption(Comun::ModuleNames(), module_, fields_.IsHistoryTable)));
    // The modal run shows the dialog, so showEvent has already emptied condition_ when the user
    // starts; an accepted result means that Accept has filled it again.
    if (ui::CurrentDialogs().ExecModal(*this) != QDialog::Accepted) return false;
    condition = condition_;
    return true;
}

void TFormPedirFiltro::BuildFieldList() {
    // Starting from an empty description drops the previous dataset's fields and its history and
    // contact flags, which are set again below just when there is a dataset.
    fields_ = {};
    module_ = GetModuleIdOfDataSet(dataSet_);
    fields_.NotesFieldName = TFormModuloDatos::GetNotesFieldName(module_);
    // Clearing and refilling the combo would fire currentIndexChanged and run UpdateControls on a
    // half-built fields_. The signals stay blocked until the method returns, hence the explicit
    // UpdateControls call at the end.
    QSignalBlocker quiet(cbCampoBusqueda);
    cbCampoBusqueda->clear();
    // The caption fills place 0 of fieldNames_ so that its indexes match the combo's; it is no
    // real field name. fields_.Fields has no such entry and runs one behind: the first field kept
    // is combo index 1, fieldNames_[1] and fields_.Fields[0].
    fieldNames_ = {kAllFields};
    cbCampoBusqueda->addItem(QString::fromUtf8(kAllFields));
    if (dataSet_ != nullptr) {
        fields_.IsHistoryTable = SameText(dataSet_->Name(), "TblHistorial");
        fields_.HasContactLink = dataSet_->FindField("pContacto") != nullptr;
        for (int i = 0; i < dataSet_->FieldCount(); ++i) {
            TField* field = dataSet_->Fields()->Fields(i);
            // An excluded field is skipped before any of the three lists grows, which keeps them
            // in step.
            if (IsFieldExcluded(dataSet_, 0, field->FieldName())) continue;
            // The currency mark exists on TFloatField, so the cast gives null for the other field
            // classes and the test below records them as not currency.
            const auto* real = dynamic_cast<const TFloatField*>(field);
            fields_.Fields.push_back({field->FieldName(), field->DisplayName(), field->DataType(),
                                      real != nullptr && real->Currency, UtilVdb::GetFieldTypeDisplayName(*field)});
            cbCampoBusqueda->addItem(Q(field->DisplayName()));
            fieldNames_.push_back(field->FieldName());
        }
    }
    cbCampoBusqueda->setCurrentIndex(0);
    UpdateControls();
}

TFilterChoice TFormPedirFiltro::Choice() const {
    TFilterChoice choice;
    // A combo without a selection reports -1; it is read as 0, the entry for all fields.
    choice.FieldIndex = std::max(cbCampoBusqueda->currentIndex(), 0);
    choice.Text = LocalizarRegistro::SingleLineText(S(cbTextoBuscado->currentText()));
    choice.CaseSensitive = chbCaseSensitive->isChecked();
    // The clamps keep the casts within the listed items: a group with nothing chosen, index -1,
    // counts as its first item, and 4 and 3 are the last indexes of the five operations and the
    // four positions.
    choice.Operation = static_cast<TFilterOperation>(std::clamp(rgOperacion->ItemIndex(), 0, 4));
    choice.Position = static_cast<TTextPosition>(std::clamp(rgPosTexto->ItemIndex(), 0, 3));
    // A disabled memo box counts as unchecked but keeps its mark, so the user's choice is back in
    // force when the box is enabled again.
    choice.NoMemoFields = chbNoCamposMemo->isEnabled() && chbNoCamposMemo->isChecked();
    choice.NotSelected = chbNoSelec->isChecked();
    choice.Notes = chbNotas->isChecked();
    choice.History = chbHistorial->isChecked();
    choice.RtfDocument = chbDocRtf->isChecked();
    choice.Spreadsheet = chbHojaCalc->isChecked();
    choice.EmbeddedDocument = chbDocIncrustado->isChecked();
    choice.Image = chbImagen->isChecked();
    choice.LinkedContact = chbContactoAsociado->isChecked();
    return choice;
}

void TFormPedirFiltro::UpdateControls() {
    // The choice is read once, before any control changes, so the states set below all come from
    // the same picture. Enabling or disabling a check box does not toggle it, so these calls do
    // not start the method again.
    const TFilterControls controls = FilterControls(fields_, Choice());
    rgPosTexto->setEnabled(controls.PositionEnabled);
    chbNoCamposMemo->setEnabled(controls.NoMemoEnabled);
    PanelTipoCampo->setText(Q(controls.TypeName));
    chbHistorial->setEnabled(controls.HistoryEnabled);
    chbDocIncrustado->setEnabled(controls.EmbeddedEnabled);
    chbContactoAsociado->setEnabled(controls.LinkedContactEnabled);
    BtnAceptar->setEnabled(controls.OkEnabled);
}

void TFormPedirFiltro::showEvent(QShowEvent* event) {
    tFormBase::showEvent(event);
    // Drops the condition of the previous run, as the same dialog object is shown many times.
    condition_.clear();
    UpdateControls();
    cbTextoBuscado->setFocus();
}

void TFormPedirFiltro::Accept() {
    const QString typed = cbTextoBuscado->currentText();
    // The search is for the whole text with its case, so "Ana" and "ana" are kept as two entries
    // while a repeated "Ana" adds none. The text is remembered before the condition is built, and
    // so stays in the list even when it is refused below.
    if (cbTextoBuscado->findText(typed, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0) {
        cbTextoBuscado->addItem(typed);
        // Adding the first item to an empty combo also selects it; setting the edit text again
        // makes sure that Choice reads exactly what was typed.
        cbTextoBuscado->setEditText(typed);
    }
    condition_ = BuildFilterCondition(fields_, Choice());
    // An empty condition is the sign that the text does not suit the chosen field. Returning
    // without accept() keeps the dialog open with the focus on the text, ready to be corrected.
    if (condition_.empty()) {
        Avisos::ShowMessageBox("", kIncompatible, Avisos::mkWarning);
        cbTextoBuscado->setFocus();
        return;
    }
    accept();
}

// --- Category filter ---------------------------------------------------------------------------------------

TFormPedirFiltroCat::TFormPedirFiltroCat(TShowCategories showCategories, QWidget* owner)
    : tFormBase(owner), showCategories_(std::move(showCategories)) {
    setObjectName(QStringLiteral("FormPedirFiltroCat"));
    HelpContext = kHelpContext;
    ScrollBox = new QScrollArea(this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    auto* inside = new QWidget;
    // Two columns: odd boxes on the left, even ones on the right, 19 pixels a row.
    for (int i = 1; i <= kBoxCount; ++i) {
        auto* box = new QCheckBox(inside);
        box->setObjectName(QStringLiteral("CheckBox%1").arg(i));
        // The row is (i - 1) / 2 in whole numbers: boxes 1 and 2 get y = 0, box 3 gets 19, and box
        // 256 gets 19 * 127 = 2413 in the right column.
        box->setGeometry(i % 2 == 1 ? 13 : 300, 19 * ((i - 1) / 2), 275, 17);
        Boxes.push_back(box);
    }
    // The boxes are placed by hand without a layout, so the inner widget must be given its size
    // for the scroll area to reach them all: 588 wide and 19 * 128 = 2432 high.
    inside->setMinimumSize(300 + 275 + 13, 19 * (kBoxCount / 2));
    ScrollBox->setWidget(inside);
    BtnTodos = new QToolButton(this);
    BtnTodos->setObjectName(QStringLiteral("BtnTodos"));
    BtnTodos->setText(QString::fromUtf8("T&odas"));
    BtnNinguna = new QToolButton(this);
    BtnNinguna->setObjectName(QStringLiteral("BtnNinguna"));
    BtnNinguna->setText(QString::fromUtf8("Ning&una"));
    chbTodasCat = NewBox(this, "chbTodasCat", "Los registros que tengan &todas las categorías marcadas");
    chbNoSelec = NewBox(this, "chbNoSelec", "Seleccionar los registros que &no cumplan las condiciones");
    BtnAceptar = NewButton(this, "BtnAceptar", "&Aceptar");
    BtnAceptar->setDefault(true);
    BtnCancelar = NewButton(this, "BtnCancelar", "&Cancelar");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ScrollBox, 1);
    auto* choose = new QHBoxLayout;
    choose->addWidget(BtnTodos);
    choose->addWidget(BtnNinguna);
    choose->addStretch();
    layout->addLayout(choose);
    layout->addWidget(chbTodasCat);
    layout->addWidget(chbNoSelec);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnAceptar);
    buttons->addWidget(BtnCancelar);
    layout->addLayout(buttons);
    resize(640, 420);

    connect(BtnTodos, &QToolButton::clicked, this, [this] {
        // Hidden boxes stand for no category at this show and are left alone. The other button
        // clears hidden boxes too, which changes nothing in the result because Accept skips them.
        for (QCheckBox* box : Boxes)
            if (!box->isHidden()) box->setChecked(true);
    });
    connect(BtnNinguna, &QToolButton::clicked, this, [this] {
        for (QCheckBox* box : Boxes) box->setChecked(false);
    });
    connect(BtnAceptar, &QPushButton::clicked, this, [this] { Accept(); });
    connect(BtnCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

std::string TFormPedirFiltroCat::Execute() {
    // A cancelled run returns before condition_ is read, and gives the same empty text as an
    // accepted run that produced no condition.
    if (ui::CurrentDialogs().ExecModal(*this) != QDialog::Accepted) return "";
    return condition_;
}

void TFormPedirFiltroCat::showEvent(QShowEvent* event) {
    tFormBase::showEvent(event);
    condition_.clear();
    if (showCategories_) {
        // The adapter wraps the inner widget that holds the boxes and lives just for this call, so
        // the callback must not keep a reference to it.
        TQtCategoryChecks checks(*ScrollBox->widget());
        showCategories_(checks);
    }
}

void TFormPedirFiltroCat::Accept() {
    std::vector<int> checked;
    for (QCheckBox* box : Boxes)
        if (!box->isHidden() && box->isChecked()) checked.push_back(box->property("Tag").toInt());
    condition_ = BuildCategoryCondition(checked, chbTodasCat->isChecked(), chbNoSelec->isChecked());
    accept();
}

}  // namespace vesora
