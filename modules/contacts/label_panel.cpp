/*
 * Builds the two settings panels for label sheets and for envelope or letter pages, and moves
 * values between their fields and plain settings structs. SetSettings() fills the fields and
 * Settings() reads them back, so the widgets hold the current values, except the font, which lives
 * in font_. A CargarConfig call stores the target block and fills the panel from it; ClosePanel()
 * later writes the fields back to that same block. The CargarConfig call must come first, because
 * it sets both the block and the SaveLayout flag that ClosePanel() checks.
 */
#include "modules/contacts/label_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>

#include "modules/contacts/contact_report_papers.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"

namespace vesora::contacts {

namespace {

using ui::Q;

// The length limit and the digit pattern together set the range: two digits allow 0 to 99 and no
// minus sign. The pattern also accepts no digits at all, so a field can be left blank, which
// Value() reports as no value. The validator is a child of the edit and is deleted with it.
QLineEdit* Number(QWidget* owner, const char* name, int digits) {
    auto* edit = new QLineEdit(owner);
    edit->setObjectName(QString::fromUtf8(name));
    edit->setMaxLength(digits);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    edit->setMaximumWidth(60);
    return edit;
}

// toInt() fails on blank text, so a blank field gives nullopt while "0" gives 0. Callers rely on
// that difference: blank means that nothing was entered, not zero.
std::optional<int> Value(const QLineEdit* edit) {
    bool ok = false;
    const int value = edit->text().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// The reverse of Value(): a missing value clears the field, so a blank survives a trip through
// SetSettings() and Settings().
void Show(QLineEdit* edit, const std::optional<int>& value) { edit->setText(value ? QString::number(*value) : QString()); }

// Settings() hands out the position in this list and not the name, so the order of PaperNames()
// gives PaperIndex its meaning.
QComboBox* Papers(QWidget* owner) {
    auto* box = new QComboBox(owner);
    box->setObjectName(QStringLiteral("cbPapel"));
    for (const std::string& name : PaperNames()) box->addItem(Q(name));
    return box;
}

// The position is what the settings carry: 0 is portrait and 1 is landscape. Reordering the
// entries would change what stored settings mean.
QComboBox* Orientations(QWidget* owner) {
    auto* box = new QComboBox(owner);
    box->setObjectName(QStringLiteral("cbOrientacion"));
    box->addItems({QStringLiteral("Portrait"), QStringLiteral("Paysage")});
    return box;
}

// Returns the same pointer with its own type, so a widget can be created, named and assigned to
// its member in one expression.
template <class T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromUtf8(name));
    return widget;
}

// The font dialog from the panel's font; sizes 5 to 21.
bool PickFont(QWidget* owner, TReportFontChoice& font) {
    // Style is a set of bits: 1 bold, 2 italic, 4 underline, 8 strikeout. A Style of 5 therefore
    // opens the dialog with bold and underline set.
    QFont start(Q(font.Name), font.Size);
    start.setBold(font.Style & 1);
    start.setItalic(font.Style & 2);
    start.setUnderline(font.Style & 4);
    start.setStrikeOut(font.Style & 8);
    QFontDialog dialog(start, owner);
    dialog.setObjectName(QStringLiteral("FontDialog"));
    dialog.setOption(QFontDialog::DontUseNativeDialog, true);
    // Cancelling leaves the caller's font untouched, and the false result tells the caller not to
    // redraw it.
    if (ui::CurrentDialogs().ExecModal(dialog) != QDialog::Accepted) return false;
    const QFont chosen = dialog.selectedFont();
    font.Name = chosen.family().toStdString();
    // pointSize() is -1 for a font sized in pixels, which the clamp turns into 5. A choice of 30
    // becomes 21.
    font.Size = std::clamp(chosen.pointSize(), 5, 21);
    // Packs the style into the same bits that were read above, so bold with italic gives 3. The
    // whole byte is rebuilt and no earlier bit is carried over.
    font.Style = static_cast<std::uint8_t>((chosen.bold() ? 1 : 0) | (chosen.italic() ? 2 : 0) |
                                           (chosen.underline() ? 4 : 0) | (chosen.strikeOut() ? 8 : 0));
    return true;
}

// The text gives the name and size, while bold and italic are shown by the edit's own font. The
// edit keeps its family and size, so a large report font does not stretch the panel. Underline and
// strikeout are stored in the choice but not shown here.
void ShowFont(QLineEdit* edit, const TReportFontChoice& font) {
    edit->setText(Q(FontText(font)));
    QFont shown = edit->font();
    shown.setBold(font.Style & 1);
    shown.setItalic(font.Style & 2);
    edit->setFont(shown);
}

}  // namespace

std::string FontText(const TReportFontChoice& font) { return " " + font.Name + ", " + std::to_string(font.Size); }

// --- Labels ------------------------------------------------------------------------------------------------

TFormEtiquetas::TFormEtiquetas(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FormEtiquetas"));
    auto* grid = new QGridLayout(this);
    auto* labels = new QGroupBox(QStringLiteral(" Étiquettes "), this);
    auto* sizes = new QGridLayout(labels);
    rbNumEtiqAncho = Named(new QRadioButton(QStringLiteral("&Nombre d'étiquettes en largeur"), labels), "rbNumEtiqAncho");
    edNumEtiqAncho = Number(labels, "edNumEtiqAncho", 1);
    rbAnchuraFija = Named(new QRadioButton(QStringLiteral("Lar&geur de chaque étiquette (mm)"), labels), "rbAnchuraFija");
    edAnchuraFija = Number(labels, "edAnchuraFija", 3);
    rbNumEtiqAlto = Named(new QRadioButton(QStringLiteral("No&mbre d'étiquettes en hauteur"), labels), "rbNumEtiqAlto");
    edNumEtiqAlto = Number(labels, "edNumEtiqAlto", 2);
    rbAlturaFija = Named(new QRadioButton(QStringLiteral("Ha&uteur de chaque étiquette (mm)"), labels), "rbAlturaFija");
    edAlturaFija = Number(labels, "edAlturaFija", 3);
    // Adding a widget to this layout makes the group box its parent. Radio buttons exclude each
    // other among those with the same parent, so the width pair and the height pair work
    // independently. With all four left directly under one box, choosing a height mode would clear
    // the width mode.
    auto* across = new QGroupBox(QStringLiteral(" Largeur "), labels);
    auto* acrossLayout = new QGridLayout(across);
    acrossLayout->addWidget(rbNumEtiqAncho, 0, 0);
    acrossLayout->addWidget(edNumEtiqAncho, 0, 1);
    acrossLayout->addWidget(rbAnchuraFija, 1, 0);
    acrossLayout->addWidget(edAnchuraFija, 1, 1);
    auto* down = new QGroupBox(QStringLiteral(" Hauteur "), labels);
    auto* downLayout = new QGridLayout(down);
    downLayout->addWidget(rbNumEtiqAlto, 0, 0);
    downLayout->addWidget(edNumEtiqAlto, 0, 1);
    downLayout->addWidget(rbAlturaFija, 1, 0);
    downLayout->addWidget(edAlturaFija, 1, 1);
    sizes->addWidget(across, 0, 0);
    sizes->addWidget(down, 1, 0);
    grid->addWidget(labels, 0, 0, 2, 1);

    auto* shift = new QGroupBox(QStringLiteral(" Décalage du texte "), this);
    auto* shiftLayout = new QFormLayout(shift);
    edDespHorizontal = Number(shift, "edDespHorizontal", 2);
    edDespVertical = Number(shift, "edDespVertical", 2);
    shiftLayout->addRow(QStringLiteral("Vers l&a droite (car.)"), edDespHorizontal);
    shiftLayout->addRow(QStringLiteral("Vers le &bas (lignes)"), edDespVertical);
    grid->addWidget(shift, 0, 1);
    auto* various = new QGroupBox(QStringLiteral(" Divers "), this);
    auto* variousLayout = new QFormLayout(various);
    edMargenEtiq = Number(various, "edMargenEtiq", 2);
    SkipEdt = Number(various, "SkipEdt", 2);
    variousLayout->addRow(QStringLiteral("Ma&rge intérieure (mm)"), edMargenEtiq);
    variousLayout->addRow(QStringLiteral("Sauter des &rangées sans étiquettes"), SkipEdt);
    chbBordes = Named(new QCheckBox(QStringLiteral("&Présenter les bords des étiquettes pour faciliter le réglage"), various),
                      "chbBordes");
    variousLayout->addRow(chbBordes);
    grid->addWidget(various, 1, 1);

    auto* paper = new QGroupBox(QStringLiteral(" Papier "), this);
    auto* paperLayout = new QFormLayout(paper);
    cbPapel = Papers(paper);
    cbOrientacion = Orientations(paper);
    edFont = Named(new QLineEdit(paper), "edFont");
    edFont->setReadOnly(true);
    BtnFont = Named(new QPushButton(QStringLiteral("..."), paper), "BtnFont");
    auto* fontRow = new QHBoxLayout;
    fontRow->addWidget(edFont, 1);
    fontRow->addWidget(BtnFont);
    paperLayout->addRow(QStringLiteral("&Taille"), cbPapel);
    paperLayout->addRow(QStringLiteral("&Orientation"), cbOrientacion);
    paperLayout->addRow(QStringLiteral("Police"), fontRow);
    grid->addWidget(paper, 2, 0);
    auto* margins = new QGroupBox(QStringLiteral(" Marges (mm) "), this);
    auto* marginsLayout = new QFormLayout(margins);
    edLeftMargin = Number(margins, "edLeftMargin", 2);
    edTopMargin = Number(margins, "edTopMargin", 2);
    edRightMargin = Number(margins, "edRightMargin", 2);
    edBottomMargin = Number(margins, "edBottomMargin", 2);
    marginsLayout->addRow(QStringLiteral("&Gauche"), edLeftMargin);
    marginsLayout->addRow(QStringLiteral("&Haut"), edTopMargin);
    marginsLayout->addRow(QStringLiteral("&Droite"), edRightMargin);
    marginsLayout->addRow(QStringLiteral("&Bas"), edBottomMargin);
    grid->addWidget(margins, 2, 1);

    // Switching a pair emits toggled for both of its buttons, so UpdateModes() runs twice. That
    // does no harm, since it only derives the read-only flags from the current button states.
    for (QRadioButton* button : {rbNumEtiqAncho, rbAnchuraFija, rbNumEtiqAlto, rbAlturaFija})
        connect(button, &QRadioButton::toggled, this, [this] { UpdateModes(); });
    connect(BtnFont, &QPushButton::clicked, this, [this] { ChooseFont(); });
    // The design values, then the defaults.
    SetSettings(TLabelSettings{});
}

// Makes the field of the chosen mode editable and the other one read-only. The inactive field
// keeps its value and Settings() still returns it, so switching back brings the earlier number
// into use again. Only the first button of each pair is tested, which relies on exactly one of the
// two being checked.
void TFormEtiquetas::UpdateModes() {
    edNumEtiqAncho->setReadOnly(!rbNumEtiqAncho->isChecked());
    edAnchuraFija->setReadOnly(rbNumEtiqAncho->isChecked());
    edNumEtiqAlto->setReadOnly(!rbNumEtiqAlto->isChecked());
    edAlturaFija->setReadOnly(rbNumEtiqAlto->isChecked());
}

// font_ is the real value and edFont only displays it, so both must change together. Settings()
// takes the font from font_ and never parses the text.
void TFormEtiquetas::ChooseFont() {
    if (PickFont(this, font_)) ShowFont(edFont, font_);
}

// Returns both the count and the fixed size for each direction, whichever is active; AcrossByCount
// and DownByCount say which one was chosen. Blank fields stay nullopt here, and filling them in is
// left to the user of the settings.
TLabelSettings TFormEtiquetas::Settings() const {
    TLabelSettings s;
    s.AcrossByCount = rbNumEtiqAncho->isChecked();
    s.LabelsAcross = Value(edNumEtiqAncho);
    s.FixedWidth = Value(edAnchuraFija);
    s.DownByCount = rbNumEtiqAlto->isChecked();
    s.LabelsDown = Value(edNumEtiqAlto);
    s.FixedHeight = Value(edAlturaFija);
    s.OffsetRight = Value(edDespHorizontal);
    s.OffsetDown = Value(edDespVertical);
    s.InnerMargin = Value(edMargenEtiq);
    s.RowsToSkip = Value(SkipEdt);
    s.Borders = chbBordes->isChecked();
    // This is -1 when the box has no current entry.
    s.PaperIndex = cbPapel->currentIndex();
    s.Orientation = cbOrientacion->currentIndex();
    s.Font = font_;
    s.LeftMargin = Value(edLeftMargin);
    s.TopMargin = Value(edTopMargin);
    s.RightMargin = Value(edRightMargin);
    s.BottomMargin = Value(edBottomMargin);
    return s;
}

void TFormEtiquetas::SetSettings(const TLabelSettings& s) {
    // Qt ignores setChecked(false) on the checked button of an exclusive pair, so the switch is
    // made by whichever of these two calls passes true. With AcrossByCount false and the count
    // mode active, the first call does nothing and the second checks rbAnchuraFija, which clears
    // the other button. Both calls are needed to cover both directions.
    rbNumEtiqAncho->setChecked(s.AcrossByCount);
    rbAnchuraFija->setChecked(!s.AcrossByCount);
    Show(edNumEtiqAncho, s.LabelsAcross);
    Show(edAnchuraFija, s.FixedWidth);
    rbNumEtiqAlto->setChecked(s.DownByCount);
    rbAlturaFija->setChecked(!s.DownByCount);
    Show(edNumEtiqAlto, s.LabelsDown);
    Show(edAlturaFija, s.FixedHeight);
    Show(edDespHorizontal, s.OffsetRight);
    Show(edDespVertical, s.OffsetDown);
    Show(edMargenEtiq, s.InnerMargin);
    Show(SkipEdt, s.RowsToSkip);
    chbBordes->setChecked(s.Borders);
    cbPapel->setCurrentIndex(s.PaperIndex);
    cbOrientacion->setCurrentIndex(s.Orientation);
    font_ = s.Font;
    ShowFont(edFont, font_);
    Show(edLeftMargin, s.LeftMargin);
    Show(edTopMargin, s.TopMargin);
    Show(edRightMargin, s.RightMargin);
    Show(edBottomMargin, s.BottomMargin);
    // toggled is emitted only when a button changes state, so loading settings with the same modes
    // sends no signal. This call sets the read-only flags in that case too.
    UpdateModes();
}

// The panel does not own the block, which must stay alive until the last ClosePanel(). The current
// field values go into the load as its third argument. With a null block they are simply shown
// again, so a panel that was already edited keeps its contents. SaveLayout is switched on here, so
// a caller that wants no saving must clear it after this call.
void TFormEtiquetas::CargarConfigEtiquetas(TLabelSheetLayout* block, bool remember) {
    block_ = block;
    SaveLayout = true;
    SetSettings(block != nullptr ? LoadLabelLayout(*block, remember, Settings()) : Settings());
}

// The panel does not call this itself when it is closed or destroyed; its owner has to, while both
// the fields and the block still exist.
void TFormEtiquetas::ClosePanel() {
    if (block_ != nullptr && SaveLayout) SaveLabelLayout(Settings(), *block_);
}

// --- Envelopes and letters ---------------------------------------------------------------------------------

TFormSobres::TFormSobres(int kind, QWidget* parent) : QWidget(parent), kind_(kind) {
    setObjectName(kind == ekLetters ? QStringLiteral("FormCartas") : QStringLiteral("FormSobres"));
    auto* grid = new QGridLayout(this);
    auto* zone = new QGroupBox(QStringLiteral(" Zone de présentation des données "), this);
    auto* zoneLayout = new QFormLayout(zone);
    edCxZona = Number(zone, "edCxZona", 3);
    edCyZona = Number(zone, "edCyZona", 3);
    edAnchuraZona = Number(zone, "edAnchuraZona", 3);
    edAlturaZona = Number(zone, "edAlturaZona", 3);
    zoneLayout->addRow(QStringLiteral("Marge &gauche (mm)"), edCxZona);
    zoneLayout->addRow(QStringLiteral("Marge &supérieure (mm)"), edCyZona);
    zoneLayout->addRow(QStringLiteral("Lar&geur de la zone (mm)"), edAnchuraZona);
    zoneLayout->addRow(QStringLiteral("Hau&teur de la zone (mm)"), edAlturaZona);
    chbBordes = Named(new QCheckBox(QStringLiteral("&Présenter les bords de la zone pour faciliter le réglage"), zone),
                      "chbBordes");
    chbUnRegistro = Named(new QCheckBox(QStringLiteral("I&mprimer un seul enregistrement pour faire un essai"), zone),
                          "chbUnRegistro");
    zoneLayout->addRow(chbBordes);
    zoneLayout->addRow(chbUnRegistro);
    grid->addWidget(zone, 0, 0);
    auto* paper = new QGroupBox(QStringLiteral(" Papier "), this);
    auto* paperLayout = new QFormLayout(paper);
    cbPapel = Papers(paper);
    cbOrientacion = Orientations(paper);
    edFont = Named(new QLineEdit(paper), "edFont");
    edFont->setReadOnly(true);
    BtnFont = Named(new QPushButton(QStringLiteral("..."), paper), "BtnFont");
    auto* fontRow = new QHBoxLayout;
    fontRow->addWidget(edFont, 1);
    fontRow->addWidget(BtnFont);
    chbPapelManual = Named(new QCheckBox(QStringLiteral("Taille &du papier en millimètres"), paper), "chbPapelManual");
    edAnchuraPapel = Number(paper, "edAnchuraPapel", 3);
    edAlturaPapel = Number(paper, "edAlturaPapel", 3);
    paperLayout->addRow(QStringLiteral("&Taille"), cbPapel);
    paperLayout->addRow(QStringLiteral("&Orientation"), cbOrientacion);
    paperLayout->addRow(QStringLiteral("Police"), fontRow);
    paperLayout->addRow(chbPapelManual);
    paperLayout->addRow(QStringLiteral("La&rgeur du papier (mm)"), edAnchuraPapel);
    paperLayout->addRow(QStringLiteral("Ha&uteur du papier (mm)"), edAlturaPapel);
    grid->addWidget(paper, 0, 1);
    // Envelopes keep their orientation as loaded; only letters choose it.
    cbOrientacion->setEnabled(kind == ekLetters);
    connect(chbPapelManual, &QCheckBox::toggled, this, [this] { UpdatePaperMode(); });
    connect(BtnFont, &QPushButton::clicked, this, [this] { ChooseFont(); });
    SetSettings(EnvelopeDefaults(kind));
}

// Leaves one way of giving the paper size open: the millimetre fields when the box is checked, the
// paper list otherwise. The values of the closed way are kept and still returned by Settings().
void TFormSobres::UpdatePaperMode() {
    const bool manual = chbPapelManual->isChecked();
    edAnchuraPapel->setReadOnly(!manual);
    edAlturaPapel->setReadOnly(!manual);
    cbPapel->setEnabled(!manual);
}

void TFormSobres::ChooseFont() {
    if (PickFont(this, font_)) ShowFont(edFont, font_);
}

TEnvelopeSettings TFormSobres::Settings() const {
    TEnvelopeSettings s;
    s.ZoneLeft = Value(edCxZona);
    s.ZoneTop = Value(edCyZona);
    s.ZoneWidth = Value(edAnchuraZona);
    s.ZoneHeight = Value(edAlturaZona);
    s.PaperWidth = Value(edAnchuraPapel);
    s.PaperHeight = Value(edAlturaPapel);
    s.Borders = chbBordes->isChecked();
    s.FirstRecordOnly = chbUnRegistro->isChecked();
    s.PaperInMillimetres = chbPapelManual->isChecked();
    s.PaperIndex = cbPapel->currentIndex();
    s.Orientation = cbOrientacion->currentIndex();
    s.Font = font_;
    return s;
}

void TFormSobres::SetSettings(const TEnvelopeSettings& s) {
    Show(edCxZona, s.ZoneLeft);
    Show(edCyZona, s.ZoneTop);
    Show(edAnchuraZona, s.ZoneWidth);
    Show(edAlturaZona, s.ZoneHeight);
    Show(edAnchuraPapel, s.PaperWidth);
    Show(edAlturaPapel, s.PaperHeight);
    chbBordes->setChecked(s.Borders);
    chbUnRegistro->setChecked(s.FirstRecordOnly);
    chbPapelManual->setChecked(s.PaperInMillimetres);
    cbPapel->setCurrentIndex(s.PaperIndex);
    // Disabling the box stops only the user, so a loaded orientation is still set here for
    // envelopes and goes back out unchanged through Settings().
    cbOrientacion->setCurrentIndex(s.Orientation);
    font_ = s.Font;
    ShowFont(edFont, font_);
    // A new check box starts unchecked, so settings with PaperInMillimetres false cause no toggled
    // signal. Without this call the millimetre fields of a new panel would then stay editable.
    UpdatePaperMode();
}

// Unlike the label panel, a null block here resets the fields to the defaults of the kind. The
// block is not owned and must outlive the last ClosePanel().
void TFormSobres::CargarConfigSobres(TEnvelopeLayout* block, bool remember) {
    block_ = block;
    SaveLayout = true;
    SetSettings(block != nullptr ? LoadEnvelopeLayout(*block, remember, kind_) : EnvelopeDefaults(kind_));
}

// Saves with the same kind_ that was used for loading. Before any CargarConfigSobres() call the
// block is null and nothing is written.
void TFormSobres::ClosePanel() {
    if (block_ != nullptr && SaveLayout) SaveEnvelopeLayout(Settings(), *block_, kind_);
}

}  // namespace vesora::contacts
