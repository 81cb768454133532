/*
 * Shows a page-by-page dialog that exports the records of a dataset to an HTML table in a file.
 * The first page shows the records, the second chooses columns and table layout with a preview,
 * and the third names the file and its surrounding texts. The controls are read into one settings
 * record, and the preview and the final file are both built from it, so the two follow the same
 * choices. Walking the records moves the caller's dataset, so its position is bookmarked on show
 * and restored on close, and its controls are disabled in between. The enlarged preview is a
 * separate window that takes over from the built-in browser while it is open. The stored option
 * block travels in as bytes and is replaced after a successful write.
 */
#include "exchange/html_export_dialog.h"

#include <QAction>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <filesystem>
#include <thread>

#include "foundation/text_utils.h"
#include "controls/db_grid.h"
#include "data/data_module.h"
#include "exchange/dialog_parts.h"
#include "foundation/cursor_stack.h"
#include "foundation/date_texts.h"
#include "foundation/file_utils.h"
#include "foundation/folders.h"
#include "foundation/message_boxes.h"
#include "foundation/options/comun.h"
#include "foundation/options/data_folders.h"
#include "foundation/program_constants.h"
#include "foundation/program_identity.h"
#include "platform/db/data_source.h"
#include "platform/db/field.h"
#include "platform/os/date_time.h"
#include "platform/os/string_list.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/screens.h"
#include "platform/ui/ui_services.h"
#include "shell/comun_forms.h"

namespace vesora {

namespace {

using Exchange::FillText;
using ui::Q;
using ui::S;

// The entries must stand in the same order as Exchange::HtmlColourNames(), because ShowColour uses
// a position in that list directly as a combo index. Moving or inserting an entry here alone would
// show the wrong colour.
const QStringList kColourItems =
    QString::fromUtf8(
        "Noir;Rouge foncé;Vert;Olive;Bleu marine;Pourpre;Vert bleuté;Gris;Argenté;"
        "Rouge;Vert;Jaune;Bleu;Fuchsia;Aiguemarine;Blanc")
        .split(';');

// The items come as one string split at each semicolon, so an entry cannot contain one. Filling
// the empty combo selects its first entry, which is why the colour combos are set back to -1 after
// this call.
QComboBox* Combo(const char* name, const QString& items, bool editable, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->addItems(items.split(';'));
    combo->setEditable(editable);
    return combo;
}

// The pattern accepts an empty box and any number of digits, so it keeps out signs and letters but
// not large values. NumberOf deals with the empty and oversized cases when the box is read.
QLineEdit* Number(const char* name, const char* text, QWidget* parent) {
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
    return edit;
}

// A colour combo's value: the colour name of the entry its text names, or
// the text as typed, at most 10 bytes on a character boundary.
std::string ComboColour(const QComboBox& combo) {
    // The lookup goes by text because a typed value does not have to match the combo's current
    // index.
    const int index = combo.findText(combo.currentText(), Qt::MatchExactly);
    // An editable combo appends text confirmed with Enter to its own list by default, so the index
    // found can lie past the known colours. Such an entry is handled as typed text below.
    if (index >= 0 && std::size_t(index) < Exchange::HtmlColourNames().size())
        return Exchange::HtmlColourNames()[index];
    QString text = combo.currentText();
    // The limit counts UTF-8 bytes while chop removes whole characters, so the size is measured
    // again after each cut. Eleven plain letters lose one; ten letters of two bytes each are cut
    // to five.
    while (text.toUtf8().size() > int(Exchange::kHtmlColourLength))
        text.chop(1);
    return S(text);
}

// The reverse of ComboColour: a known colour name selects its entry, and other text is put in the
// edit box as it stands.
void ShowColour(QComboBox& combo, const std::string& colour) {
    const auto& names = Exchange::HtmlColourNames();
    const auto found = std::find(names.begin(), names.end(), colour);
    if (found != names.end()) {
        combo.setCurrentIndex(int(found - names.begin()));
    } else {
        // Setting index -1 also clears the edit text, so it has to come before setEditText.
        combo.setCurrentIndex(-1);
        combo.setEditText(Q(colour));
    }
}

// Falls back to the given value when the box is empty, does not parse, or exceeds what 16 bits can
// hold. With a fallback of 0, "12" gives 12, while "" and "40000" give 0. There is no lower limit
// here; the validator keeps a minus sign from being typed.
std::int16_t NumberOf(const QLineEdit& edit, std::int16_t otherwise) {
    bool ok = false;
    const int value = edit.text().toInt(&ok);
    return ok && value <= 32767 ? std::int16_t(value) : otherwise;
}

// Waits while another open holds path, letting the window answer; false
// when it is still held after limit.
bool WaitUntilFileFree(const std::string& path, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // The file is tested before the clock, so a free file returns true at once whatever the limit
    // is.
    while (UtilSistema::IsFileInUse(path)) {
        if (std::chrono::steady_clock::now() >= end) return false;
        // Handling events here lets user actions run in the middle of the caller. A slot that
        // calls Refresh again is therefore possible, and Refresh guards against it with
        // waitingForCopy_.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace

// ---- Enlarged preview ------------------------------------------------------------------------

TFormVerTablaHtml::TFormVerTablaHtml(QWidget* owner) : tFormBase(owner) {
    setObjectName("FormVerTablaHtml");
    fIgnorarIdioma = true;
    fSinPosicion = true;  // it keeps its own placement
    setWindowTitle(QString::fromUtf8("Vue étendue de la table Html"));
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Web = new QTextBrowser(this);
    Web->setObjectName("Web");
    // A click on a link leaves the browser on the generated document instead of navigating away
    // from it.
    Web->setOpenLinks(false);
    layout->addWidget(Web);
    AccCerrar = new QAction(this);
    AccCerrar->setObjectName("AccCerrar");
    AccCerrar->setShortcut(Qt::Key_Escape);
    addAction(AccCerrar);
    // Escape hides the window, so the placement is saved and OnHidden runs through hideEvent.
    connect(AccCerrar, &QAction::triggered, this, [this] { hide(); });
}

// Uses the remembered placement if window positions are kept and one was stored; a width and
// height that are both zero count as none. Otherwise the window takes the full width and the top
// quarter of its monitor, so 1920 by 1080 gives 1920 by 270.
void TFormVerTablaHtml::ShowPlaced() {
    const auto& options = Comun::Options();
    const TFormPlacement& placement = options.HtmlPreviewPlacement;
    if (options.chbPosicionVentanas && int(placement.Width) + int(placement.Height) > 0) {
        // The normal rectangle is set before maximising, so that un-maximising the window returns
        // it to the remembered size.
        setGeometry(placement.Left, placement.Top, placement.Width, placement.Height);
        show();
        if (placement.State == 2) showMaximized();
        return;
    }
    const QRect monitor = ui::CurrentScreens().MonitorOf(frameGeometry());
    setGeometry(monitor.left(), monitor.top(), monitor.width(), monitor.height() / 4);
    show();
}

// Runs for a hide from code as well as for one by the user, so the placement is recorded either
// way. The callback comes last, after the placement is stored.
void TFormVerTablaHtml::hideEvent(QHideEvent* event) {
    tFormBase::hideEvent(event);
    auto& options = Comun::Options();
    if (options.chbPosicionVentanas) {
        TFormPlacement& placement = options.HtmlPreviewPlacement;
        const bool maximised = isMaximized();
        // While maximised, only the state is recorded. The earlier normal rectangle stays in the
        // options, and ShowPlaced needs it to give the window a size to return to.
        if (!maximised) {
            placement.Left = geometry().left();
            placement.Top = geometry().top();
            placement.Width = geometry().width();
            placement.Height = geometry().height();
        }
        placement.State = maximised ? 2 : 0;
        placement.Valid = true;
    }
    if (OnHidden) OnHidden();
}

// ---- Export dialog ---------------------------------------------------------------------------

TFormExportarHtml::TFormExportarHtml(TDataSet& query, std::string titleFieldName,
                                     std::string titleDisplayName, TFormModuloDatos& data,
                                     Avisos::TMessageBoxes& boxes, std::string& block, QWidget* owner)
    : tFormBase(owner),
      query_(query),
      titleFieldName_(std::move(titleFieldName)),
      titleDisplayName_(std::move(titleDisplayName)),
      data_(data),
      boxes_(boxes),
      block_(block),
      module_(data.GetModuleIdOfDataSet(&query)),
      source_(std::make_unique<TDataSource>(nullptr)) {
    setObjectName("FormExportarHtml");
    fIgnorarIdioma = true;  // the texts below are French already
    HelpContext = 24910;
    moduleName_ = Exchange::ModuleName(module_);
    const Exchange::TWizardFrame frame = Exchange::BuildWizardFrame(*this, "E&xporter en Html");
    LblInfo = frame.LblInfo;
    PageControl = frame.PageControl;
    BtnCancelar = frame.BtnCancelar;
    BtnAnterior = frame.BtnAnterior;
    BtnSiguiente = frame.BtnSiguiente;
    BtnAceptar = frame.BtnAceptar;

    auto* datos = Exchange::AddWizardPage(*PageControl, tsDatos, "tsDatos");
    GridDatos = new TDBGrid(tsDatos);
    GridDatos->setObjectName("GridDatos");
    GridDatos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    datos->addWidget(GridDatos);

    auto* html = Exchange::AddWizardPage(*PageControl, tsHtml, "tsHtml");
    auto* top = new QHBoxLayout;
    lbCampos = new QListWidget(tsHtml);
    lbCampos->setObjectName("lbCampos");
    top->addWidget(lbCampos, 1);
    PageControlConfig = new QTabWidget(tsHtml);
    PageControlConfig->setObjectName("PageControlConfig");
    auto* tsTabla = new QWidget(PageControlConfig);
    tsTabla->setObjectName("tsTabla");
    auto* tabla = new QFormLayout(tsTabla);
    const QString align = QString::fromUtf8("Défaut;Gauche;Droite;Centre");
    cbAlineacion = Combo("cbAlineacion", align, false, tsTabla);
    tabla->addRow(QString::fromUtf8("Alignement"), cbAlineacion);
    edBorde = Number("edBorde", "1", tsTabla);
    tabla->addRow(QString::fromUtf8("Bordure"), edBorde);
    cbBgColor = Combo("cbBgColor", kColourItems.join(';'), true, tsTabla);
    cbBgColor->setCurrentIndex(-1);
    BtnBgColor = new QPushButton("...", tsTabla);
    BtnBgColor->setObjectName("BtnBgColor");
    auto* bg = new QHBoxLayout;
    bg->addWidget(cbBgColor, 1);
    bg->addWidget(BtnBgColor);
    tabla->addRow(QString::fromUtf8("Couleur de fond"), bg);
    edRelleno = Number("edRelleno", "0", tsTabla);
    tabla->addRow(QString::fromUtf8("Remplissage"), edRelleno);
    edEspacio = Number("edEspacio", "0", tsTabla);
    tabla->addRow(QString::fromUtf8("Espacement"), edEspacio);
    edAnchura = Number("edAnchura", "100", tsTabla);
    tabla->addRow(QString::fromUtf8("Largeur (%)"), edAnchura);
    PageControlConfig->addTab(tsTabla, QString::fromUtf8("Configurer la table"));
    auto* tsColumnas = new QWidget(PageControlConfig);
    tsColumnas->setObjectName("tsColumnas");
    auto* columnas = new QFormLayout(tsColumnas);
    cbColHorizAlign = Combo("cbColHorizAlign", align, false, tsColumnas);
    columnas->addRow(QString::fromUtf8("Alignement horizontal"), cbColHorizAlign);
    cbColBgColor = Combo("cbColBgColor", kColourItems.join(';'), true, tsColumnas);
    cbColBgColor->setCurrentIndex(-1);
    BtnColBgColor = new QPushButton("...", tsColumnas);
    BtnColBgColor->setObjectName("BtnColBgColor");
    auto* colBg = new QHBoxLayout;
    colBg->addWidget(cbColBgColor, 1);
    colBg->addWidget(BtnColBgColor);
    columnas->addRow(QString::fromUtf8("Couleur de fond"), colBg);
    cbColVertAlign =
        Combo("cbColVertAlign", QString::fromUtf8("Défaut;En haut;Centre;En bas;Origine"), false, tsColumnas);
    columnas->addRow(QString::fromUtf8("Alignement vertical"), cbColVertAlign);
    PageControlConfig->addTab(tsColumnas, QString::fromUtf8("Configurer les colonnes"));
    top->addWidget(PageControlConfig);
    html->addLayout(top);
    auto* tools = new QHBoxLayout;
    BtnActualizar = new QPushButton(QString::fromUtf8("Ac&tualiser la table"), tsHtml);
    BtnActualizar->setObjectName("BtnActualizar");
    BtnVentana = new QPushButton(QString::fromUtf8("&Vue agrandie"), tsHtml);
    BtnVentana->setObjectName("BtnVentana");
    BtnVentana->setCheckable(true);
    tools->addWidget(BtnActualizar);
    tools->addWidget(BtnVentana);
    tools->addStretch();
    html->addLayout(tools);
    Web = new QTextBrowser(tsHtml);
    Web->setObjectName("Web");
    Web->setOpenLinks(false);
    html->addWidget(Web, 1);

    auto* fichero = Exchange::AddWizardPage(*PageControl, tsFichero, "tsFichero");
    auto* dirRow = new QHBoxLayout;
    edDir = new QLineEdit(tsFichero);
    edDir->setObjectName("edDir");
    BtnDir = new QPushButton(QString::fromUtf8("&Chercher"), tsFichero);
    BtnDir->setObjectName("BtnDir");
    BtnDir->setToolTip(QString::fromUtf8("Chercher un répertoire"));
    dirRow->addWidget(edDir, 1);
    dirRow->addWidget(BtnDir);
    fichero->addLayout(dirRow);
    edFich = new QLineEdit(tsFichero);
    edFich->setObjectName("edFich");
    fichero->addWidget(edFich);
    fichero->addWidget(new QLabel(QString::fromUtf8("&En-tête de la table"), tsFichero));
    mCabecera = new QPlainTextEdit(tsFichero);
    mCabecera->setObjectName("mCabecera");
    fichero->addWidget(mCabecera);
    fichero->addWidget(new QLabel(QString::fromUtf8("&Pied de la table"), tsFichero));
    mPie = new QPlainTextEdit(tsFichero);
    mPie->setObjectName("mPie");
    fichero->addWidget(mPie);
    ProgressBar = new QProgressBar(tsFichero);
    ProgressBar->setObjectName("ProgressBar");
    fichero->addWidget(ProgressBar);

    // A shortcut with widget context reacts while the widget that owns the action has the focus,
    // so the action is added to lbCampos. Ctrl+Up and Ctrl+Down therefore move a field when the
    // list is focused and leave the other controls alone.
    auto fieldAction = [this](QAction*& target, const char* name, const QKeySequence& keys) {
        target = new QAction(this);
        target->setObjectName(name);
        if (!keys.isEmpty()) {
            target->setShortcut(keys);
            target->setShortcutContext(Qt::WidgetShortcut);
            lbCampos->addAction(target);
        }
    };
    fieldAction(AccSubir, "AccSubir", QKeySequence(Qt::CTRL | Qt::Key_Up));
    fieldAction(AccBajar, "AccBajar", QKeySequence(Qt::CTRL | Qt::Key_Down));
    fieldAction(AccOrdenDefecto, "AccOrdenDefecto", QKeySequence());
    connect(AccSubir, &QAction::triggered, this, [this] { MoveField(-1); });
    connect(AccBajar, &QAction::triggered, this, [this] { MoveField(+1); });
    connect(AccOrdenDefecto, &QAction::triggered, this, [this] { RestoreDefaultOrder(); });
    // This signal is also emitted when code changes an item, not just when the user ticks one.
    // Code that fills or reorders the list therefore blocks lbCampos first and refreshes
    // afterwards if it needs to.
    connect(lbCampos, &QListWidget::itemChanged, this, [this] { Refresh(); });
    // The activated signal reports a choice by the user and stays silent on setCurrentIndex, so
    // loading settings into the combos does not rebuild the preview. Code that sets a colour
    // itself must call Refresh, as ChooseColour does.
    for (QComboBox* combo : {cbAlineacion, cbBgColor, cbColHorizAlign, cbColBgColor, cbColVertAlign})
        connect(combo, &QComboBox::activated, this, [this] { Refresh(); });
    connect(BtnActualizar, &QPushButton::clicked, this, [this] { Refresh(); });
    // The preview is rebuilt when Enter is pressed, not on each digit, because a rebuild walks the
    // query and may wait for the preview copy.
    for (QLineEdit* edit : {edBorde, edRelleno, edEspacio, edAnchura})
        connect(edit, &QLineEdit::returnPressed, this, [this] { Refresh(); });
    connect(BtnBgColor, &QPushButton::clicked, this, [this] { ChooseColour(cbBgColor); });
    connect(BtnColBgColor, &QPushButton::clicked, this, [this] { ChooseColour(cbColBgColor); });
    connect(BtnVentana, &QPushButton::clicked, this, [this] { ToggleEnlargedPreview(); });
    connect(edDir, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    connect(edFich, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    connect(BtnDir, &QPushButton::clicked, this, [this] {
        if (PageControl->currentWidget() == tsFichero)
            Comun::BrowseFolderInto("Sélectionnez le répertoire destination",
                                    Comun::ResolveFolder(S(edDir->text()), ""), edDir);
    });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { CloseForm(); });
    connect(BtnAnterior, &QPushButton::clicked, this, [this] { BtnAnteriorClick(); });
    connect(BtnSiguiente, &QPushButton::clicked, this, [this] { BtnSiguienteClick(); });
    connect(BtnAceptar, &QPushButton::clicked, this, [this] { BtnAceptarClick(); });

    Preview = new TFormVerTablaHtml(this);
    Preview->FinishCreation();
    // Closing the enlarged preview only brings the preview back into the dialog.
    Preview->OnHidden = [this] {
        // ToggleEnlargedPreview clears enlarged_ before it hides the window, so this test
        // separates a close by the user from one already handled there. The same handler is
        // installed again in that method, and the two must stay alike.
        if (enlarged_) {
            enlarged_ = false;
            BtnVentana->setChecked(false);
            Refresh();
        }
    };
    // Has to follow the creation of the widgets, the connections and Preview, because it fills the
    // controls, and setting edDir already calls UpdateButtons through textChanged.
    FormCreate();
    OnShow = [this] { FormShow(); };
    OnCloseQuery = [this](bool& canClose) { FormCloseQuery(canClose); };
    OnClose = [this](TCloseAction& action) { FormClose(action); };
}

// The grid is a child widget, destroyed by the base class after the members, source_ included.
// Detaching it first keeps it from holding a pointer to a data source that is gone.
TFormExportarHtml::~TFormExportarHtml() {
    GridDatos->SetDataSource(nullptr);
    source_->SetDataSet(nullptr);
}

// Prepares what does not depend on the dialog being shown: texts, field list, stored settings and
// default header. What depends on the query's current position, such as the bookmark, waits for
// FormShow.
void TFormExportarHtml::FormCreate() {
    setWindowTitle(Q(FillText("Exporter les données de \"%s\" au format HTML", {moduleName_})));
    const int count = query_.Active() ? query_.RecordCount() : 0;
    LblInfo->setText(Q(UtilSistema::CountedText(
        count, "Aucun enregistrement n'est présent dans la base de données de \"%s\" : le tableau HTML sera vide.",
        "L'enregistrement présent dans la base de données de \"%s\" va être exporté vers un tableau HTML.",
        "Les %d enregistrements présents dans la base de données de \"%s\" vont être exportés vers un tableau HTML.",
        {moduleName_})));
    edDir->setText(Q(Comun::ResolveFolder(Comun::Options().ExchangeLastFolder.Get(), "")));
    TStringList fields;
    data_.ListExportFields(query_, fields);
    // A position in fields_ identifies a field from here on: the list items carry it as user data
    // and the stored settings save it. Reordering the visible list leaves fields_ untouched.
    for (int i = 0; i < fields.Count(); ++i)
        fields_.emplace_back(fields[i], static_cast<const TField*>(fields.GetObject(i)));
    // The decoded record holds the field choices of every module. It stays in settings_ even when
    // the controls start from defaults, so that encoding it later keeps the choices of the other
    // modules.
    settings_ = Exchange::DecodeHtmlSettings(block_);
    ApplySettings(settings_.Stored && Comun::Options().chbParamVentanas);
    mCabecera->setPlainText(
        Q(FillText("Enregistrements de \"%s\" de %s, %s", {moduleName_, Versiones::GetProgramTitle(),
                                                           UtilSistema::FormatDateInWords(false, Now())})));
    PageControl->setCurrentWidget(tsDatos);
}

// Loads the controls from the stored settings if keep is set, or from default ones otherwise. It
// does not change settings_; the next ReadSettings carries the shown values over.
void TFormExportarHtml::ApplySettings(bool keep) {
    // Setting check states would emit itemChanged for items of a half-filled list, and each signal
    // would call Refresh, which reads the list back into settings_.
    const QSignalBlocker blocker(lbCampos);
    Exchange::THtmlSettings shown = keep ? settings_ : Exchange::THtmlSettings{};
    if (!keep && module_ >= 1 && module_ <= Exchange::kHtmlModules) shown.Modules[module_ - 1].Stored = false;
    // The stored numbers are limited to the last entry of each combo. The horizontal lists have
    // four entries, so a stored 7 becomes 3, while the vertical list has five and stops at 4.
    cbAlineacion->setCurrentIndex(std::min<int>(shown.TableAlign, 3));
    cbColHorizAlign->setCurrentIndex(std::min<int>(shown.RowAlign, 3));
    cbColVertAlign->setCurrentIndex(std::min<int>(shown.RowVAlign, 4));
    ShowColour(*cbBgColor, shown.TableColour);
    ShowColour(*cbColBgColor, shown.RowColour);
    edBorde->setText(QString::number(shown.Border));
    edRelleno->setText(QString::number(shown.CellPadding));
    edEspacio->setText(QString::number(shown.CellSpacing));
    edAnchura->setText(QString::number(shown.WidthPercent));
    lbCampos->clear();
    for (const auto& choice : Exchange::ArrangeHtmlFields(shown, module_, int(fields_.size()))) {
        auto* item = new QListWidgetItem(Q(fields_[choice.Field].first), lbCampos);
        // The item keeps its field's index in fields_, not its row, so Columns, ReadSettings and
        // RestoreDefaultOrder can still find the field after rows have moved.
        item->setData(Qt::UserRole, choice.Field);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(choice.Checked ? Qt::Checked : Qt::Unchecked);
    }
}

// Copies the controls into settings_, the record used by both the preview and the export. It has
// to run after a change and before BuildHtmlDocument, or the document would be built from older
// values.
void TFormExportarHtml::ReadSettings() {
    settings_.Stored = true;
    // A combo without a selection reports -1, which would become 255 in an unsigned byte; it is
    // stored as 0, the default entry.
    settings_.TableAlign = std::uint8_t(std::max(cbAlineacion->currentIndex(), 0));
    settings_.RowAlign = std::uint8_t(std::max(cbColHorizAlign->currentIndex(), 0));
    settings_.RowVAlign = std::uint8_t(std::max(cbColVertAlign->currentIndex(), 0));
    settings_.TableColour = ComboColour(*cbBgColor);
    settings_.RowColour = ComboColour(*cbColBgColor);
    settings_.Border = NumberOf(*edBorde, 0);
    settings_.CellPadding = NumberOf(*edRelleno, 0);
    settings_.CellSpacing = NumberOf(*edEspacio, 0);
    settings_.WidthPercent = NumberOf(*edAnchura, 100);
    // Module numbers start at 1 while the array starts at 0. For a module outside the range, the
    // table settings above are still read, but no field choice is kept.
    if (module_ < 1 || module_ > Exchange::kHtmlModules) return;
    auto& choice = settings_.Modules[module_ - 1];
    choice.Stored = true;
    // Every stored position is rewritten, so nothing remains from a longer list. With five fields
    // listed, positions 0 to 4 take the list's order and ticks, and position 5 becomes field 5,
    // unchecked. Fields listed past kHtmlFieldPositions are not stored, though Columns still uses
    // them.
    for (int i = 0; i < Exchange::kHtmlFieldPositions; ++i) {
        const bool listed = i < lbCampos->count();
        choice.Checked[i] = listed && lbCampos->item(i)->checkState() == Qt::Checked;
        choice.Field[i] =
            listed ? std::uint8_t(lbCampos->item(i)->data(Qt::UserRole).toInt()) : std::uint8_t(i);
    }
}

// Returns the ticked fields in the order of the list. If none is ticked it returns all of them, so
// a non-empty list does not lead to a table without columns.
std::vector<Exchange::THtmlColumn> TFormExportarHtml::Columns() const {
    std::vector<Exchange::THtmlColumn> checked, all;
    for (int i = 0; i < lbCampos->count(); ++i) {
        const auto& field = fields_[lbCampos->item(i)->data(Qt::UserRole).toInt()];
        all.push_back({field.first, field.second});
        if (lbCampos->item(i)->checkState() == Qt::Checked) checked.push_back({field.first, field.second});
    }
    return checked.empty() ? all : checked;
}

void TFormExportarHtml::Refresh() {
    // Done before the early returns, so settings_ follows the controls even when no preview can be
    // drawn now.
    ReadSettings();
    if (!isVisible() || busy_) return;
    // A refresh asked while one waits for the copy is run by the waiting one.
    if (waitingForCopy_) {
        refreshAgain_ = true;
        return;
    }
    // The copy of the preview may still be read by a program the user opened
    // it in: wait until it is free, answering the user meanwhile, but not for
    // ever. The browser is given the text itself, so a copy that cannot be
    // written stops nothing.
    const std::string copy = UtilSistema::JoinPath(Constantes::GetTempFolder(), "Test.htm");
    bool copyFree = false;
    // A Refresh that arrives during the wait sets refreshAgain_ and returns, and the loop then
    // waits once more. However many requests arrive, the document is built once, after the last
    // wait.
    do {
        refreshAgain_ = false;
        waitingForCopy_ = true;
        copyFree = WaitUntilFileFree(copy, CopyWaitLimit);
        waitingForCopy_ = false;
        // Events were handled during the wait, so the dialog may have been hidden and the controls
        // changed. The first ends the refresh; the second is why the settings are read again
        // below.
        if (!isVisible()) return;
        ReadSettings();
    } while (refreshAgain_);
    // The previous walk or the user's browsing can have left the query on another record, so the
    // build starts from the first one. The user's own position is held in bookmark_.
    query_.First();
    preview_ = Exchange::BuildHtmlDocument(query_, Columns(), settings_, {}, {}, 3);
    if (copyFree) {
        try {
            Exchange::WriteFileWhole(copy, preview_);
        } catch (const std::exception&) {
        }
    }
    // One browser receives the document. The other keeps its older text, so switching between the
    // two views has to be followed by a Refresh.
    QTextBrowser* browser = enlarged_ ? Preview->Web : Web;
    browser->setHtml(Q(preview_));
    previewBuilt_ = true;
    // When Enter in a number box caused the refresh, the box's text is selected so that the next
    // number typed replaces it.
    if (auto* edit = qobject_cast<QLineEdit*>(focusWidget())) edit->selectAll();
}

// Connects the query to the grid and records its position before the preview or the export can
// move it. FormClose undoes this part by returning to the bookmark and removing the temporary
// folder prepared here.
void TFormExportarHtml::FormShow() {
    source_->SetDataSet(&query_);
    GridDatos->SetDataSource(source_.get());
    GridDatos->SetColumns({{titleFieldName_, titleDisplayName_}});
    bookmark_ = query_.GetBookmark();
    ReadSettings();
    const int count = query_.RecordCount();
    edFich->setText(Q(Exchange::ProposedFileName(moduleName_, count, ".htm")));
    Constantes::PrepareTempFolder();
    PageControl->setCurrentWidget(tsDatos);
    UpdateButtons();
    BtnSiguiente->setFocus();
}

// Derives the buttons from the current page, busy_ and the two file boxes. It must be called after
// a page change or a change of busy_; edits in the folder and name boxes call it themselves. Names
// made of spaces count as empty.
void TFormExportarHtml::UpdateButtons() {
    QWidget* page = PageControl->currentWidget();
    BtnAnterior->setEnabled(page != tsDatos && !busy_);
    BtnSiguiente->setEnabled(page != tsFichero && !busy_);
    BtnAceptar->setEnabled(page == tsFichero && !busy_ && !edDir->text().trimmed().isEmpty() &&
                           !edFich->text().trimmed().isEmpty());
}

void TFormExportarHtml::BtnSiguienteClick() {
    QWidget* page = PageControl->currentWidget();
    if (page == tsDatos) {
        // The record view is not redrawn while the preview walks the records.
        if (!controlsDisabled_) {
            query_.DisableControls();
            controlsDisabled_ = true;
        }
        PageControl->setCurrentWidget(tsHtml);
        // Coming back to this page keeps the preview already built, since changes to the settings
        // refresh it when they are made.
        if (!previewBuilt_) {
            UtilSistema::TCursorScope cursor(UtilSistema::crHourGlass);
            // Refresh may handle events while it waits for the copy, so the dialog is disabled to
            // keep clicks from starting something else in the middle of this step.
            setEnabled(false);
            Refresh();
            setEnabled(true);
        }
    } else if (page == tsHtml) {
        // The enlarged view belongs to the layout page. Closing it here also redraws the preview
        // in the built-in browser, which is then current if the user comes back.
        if (enlarged_) ToggleEnlargedPreview();
        PageControl->setCurrentWidget(tsFichero);
        mCabecera->setFocus();
    }
    UpdateButtons();
}

// Controls stay disabled between the file and layout pages, because the preview may still walk the
// query; they are enabled again when the records page is shown.
void TFormExportarHtml::BtnAnteriorClick() {
    QWidget* page = PageControl->currentWidget();
    if (page == tsFichero) {
        PageControl->setCurrentWidget(tsHtml);
    } else if (page == tsHtml) {
        PageControl->setCurrentWidget(tsDatos);
        if (controlsDisabled_) {
            query_.EnableControls();
            controlsDisabled_ = false;
        }
    }
    UpdateButtons();
}

void TFormExportarHtml::MoveField(int delta) {
    const int row = lbCampos->currentRow();
    const int target = row + delta;
    // No selection gives row -1, and moving down from there would give target 0, which is a valid
    // row; hence the separate test on row. Moving row 0 up gives -1 and stops as well.
    if (row < 0 || target < 0 || target >= lbCampos->count()) return;
    {
        const QSignalBlocker blocker(lbCampos);
        // takeItem hands the item over with its tick and field index, and insertItem gives it back
        // to the list. The target is counted in the list without the item, so moving row 2 down
        // inserts it at 3, after its old neighbour.
        QListWidgetItem* item = lbCampos->takeItem(row);
        lbCampos->insertItem(target, item);
        lbCampos->setCurrentRow(target);
    }
    Refresh();
}

void TFormExportarHtml::RestoreDefaultOrder() {
    if (!boxes_.AskQuestion("", "Désirez-vous restaurer l'ordre initial des champs ?", false,
                            Avisos::mkConfirmation, Avisos::bsYesNo))
        return;
    {
        const QSignalBlocker blocker(lbCampos);
        // Each item goes into the slot of its field index and the slots are then read in order, so
        // a list showing fields 2, 0, 1 becomes 0, 1, 2. The items themselves are moved, so their
        // ticks survive.
        std::vector<QListWidgetItem*> items(fields_.size(), nullptr);
        while (lbCampos->count() > 0) {
            QListWidgetItem* item = lbCampos->takeItem(0);
            items[item->data(Qt::UserRole).toInt()] = item;
        }
        for (QListWidgetItem* item : items)
            if (item) lbCampos->addItem(item);
    }
    Refresh();
}

void TFormExportarHtml::ChooseColour(QComboBox* combo) {
    QColorDialog dialog(this);
    dialog.setObjectName("ColorDialog");
    dialog.setOption(QColorDialog::DontUseNativeDialog, true);
    if (ui::CurrentDialogs().ExecModal(dialog) != QDialog::Accepted) return;
    const QColor colour = dialog.selectedColor();
    combo->setCurrentIndex(-1);
    // The colour is written as six hexadecimal digits without a prefix, which fits the ten-byte
    // limit of ComboColour. Red 255, green 128, blue 0 gives "FF8000".
    combo->setEditText(QString::asprintf("%02X%02X%02X", colour.red(), colour.green(), colour.blue()));
    combo->setFocus();
    Refresh();
}

// Switches between the built-in and the enlarged preview. The flag changes first because Refresh
// chooses its browser by it and the hide handler tests it. The button is set as well, since this
// is also called from code without a click; setChecked does not emit clicked, so it does not come
// back here.
void TFormExportarHtml::ToggleEnlargedPreview() {
    enlarged_ = !enlarged_;
    BtnVentana->setChecked(enlarged_);
    if (enlarged_) {
        Preview->ShowPlaced();
    } else {
        // The handler is taken off while this method hides the window, as the Refresh below does
        // the redraw. hideEvent still saves the placement. The handler must be put back, or a
        // later close by the user would leave enlarged_ and the button set.
        Preview->OnHidden = nullptr;
        Preview->hide();
        Preview->OnHidden = [this] {
            if (enlarged_) {
                enlarged_ = false;
                BtnVentana->setChecked(false);
                Refresh();
            }
        };
    }
    Refresh();
}

// All checks and questions come before busy_ is set, so a refusal simply returns with the dialog
// still usable. After that point TRestore clears the busy state and closes the dialog, even if
// building or writing throws.
void TFormExportarHtml::BtnAceptarClick() {
    if (PageControl->currentWidget() != tsFichero || busy_) return;
    const std::string folder = S(edDir->text().trimmed());
    if (!Exchange::ConfirmTargetFolder(boxes_, folder)) {
        edDir->setFocus();
        return;
    }
    const std::string file = S(edFich->text().trimmed());
    // The comparison is exact, so "list.HTM" and "list.html" are refused. A bare ".htm" is refused
    // too, because a name that starts with its only dot has no extension.
    if (std::filesystem::path(file).extension().string() != ".htm") {
        boxes_.ShowMessageBox("", "L'extension d'un fichier HTML doit être \".htm\"", Avisos::mkError);
        edFich->setFocus();
        return;
    }
    // The file goes into the folder chosen: a name holding a path would
    // write elsewhere.
    if (!UtilSistema::IsBareFileName(file)) {
        boxes_.ShowMessageBox("", Exchange::FillText("Nom de fichier incorrect :\r\r%s", {file}), Avisos::mkWarning);
        edFich->setFocus();
        return;
    }
    const std::string path = UtilSistema::JoinPath(folder, file);
    if (!Exchange::ConfirmOverwrite(boxes_, path)) return;
    // The folder is remembered once the user has confirmed the target, before writing, so it is
    // proposed again even if the export fails.
    Comun::Options().ExchangeLastFolder.Set(folder);
    ReadSettings();
    busy_ = true;
    UpdateButtons();
    BtnCancelar->setEnabled(false);
    // An accepted result does not prove that a file was written, because TRestore also closes with
    // Accepted after a failure. ShowHtmlExportDialog therefore checks Written() too.
    setResult(QDialog::Accepted);
    ProgressBar->setRange(0, std::max(query_.RecordCount(), 0));
    ProgressBar->setValue(0);
    UtilSistema::TCursorScope cursor(UtilSistema::crHourGlass);
    // Each record walked advances the bar; the query's own handler comes back after.
    struct TRestore {
        TFormExportarHtml& form;
        TDataSetNotifyEvent afterScroll;
        ~TRestore() {
            form.busy_ = false;
            form.query_.AfterScroll = afterScroll;
            // Closes once the export is over, whatever its outcome (posted
            // before, the close would be refused while the export is busy).
            QMetaObject::invokeMethod(
                &form, [&form = form] { form.done(QDialog::Accepted); }, Qt::QueuedConnection);
        }
    } restore{*this, query_.AfterScroll};
    query_.AfterScroll = [this](TDataSet*) { ProgressBar->setValue(ProgressBar->value() + 1); };
    auto lines = [](const QPlainTextEdit& memo) {
        std::vector<std::string> result;
        const QString text = memo.toPlainText();
        // Splitting an empty text would give one empty line, so an empty memo is returned as no
        // lines at all. Blank lines inside a text are kept: "a", a blank line and "b" give three
        // entries.
        if (text.isEmpty()) return result;
        for (const QString& line : text.split('\n'))
            result.push_back(S(line));
        return result;
    };
    query_.First();
    const std::string document =
        Exchange::BuildHtmlDocument(query_, Columns(), settings_, lines(*mCabecera), lines(*mPie), 0);
    Exchange::WriteFileWhole(path, document);
    // Reached only if building and writing did not throw, so a failed export leaves both written_
    // and the stored settings block as they were.
    written_ = true;
    // The settings go back into the option record once an export is written.
    block_ = Exchange::EncodeHtmlSettings(settings_);
    boxes_.ShowMessageBox(
        "",
        FillText("La base de données de \"%s\" a été parfaitement exportée vers le fichier suivant :\r\r%s",
                 {moduleName_, path}),
        Avisos::mkInformation);
}

// Closing is refused during an export, which is still using the query and the controls, and during
// the wait in Refresh, which goes on with this dialog once its event handling returns.
void TFormExportarHtml::FormCloseQuery(bool& canClose) {
    canClose = !busy_ && !waitingForCopy_;
}

void TFormExportarHtml::FormClose(TCloseAction&) {
    // Closing the enlarged view calls Refresh, which can move the query and write the preview
    // copy. It therefore comes before the bookmark is restored and the temporary folder is
    // removed.
    if (enlarged_) ToggleEnlargedPreview();
    if (controlsDisabled_) {
        query_.EnableControls();
        controlsDisabled_ = false;
    }
    // The move is made after the controls are enabled again, so views attached to the query can
    // follow it. A query closed in the meantime is left alone.
    if (!bookmark_.empty() && query_.Active()) query_.GotoBookmark(bookmark_);
    bookmark_.clear();
    Constantes::RemoveTempFolder();
}

namespace ExportarHtml {

// Runs the dialog modally and returns true only if a file was written. The option record keeps the
// settings in two parts, a byte array and a flag, which are joined into one block for the dialog
// and split again afterwards.
bool ShowHtmlExportDialog(TDataSet& query, const std::string& titleFieldName,
                          const std::string& titleDisplayName, TFormModuloDatos& data,
                          Avisos::TMessageBoxes& boxes) {
    auto& stored = Comun::Options().HtmlExport;
    std::string block(reinterpret_cast<const char*>(stored.Settings.data()), stored.Settings.size());
    // The flag travels as the last byte of the block, after the settings bytes; the copy back
    // below relies on this order.
    block.push_back(char(std::uint8_t(stored.Flag)));
    auto form = MakeForm<TFormExportarHtml>(query, titleFieldName, titleDisplayName, data, boxes, block);
    const bool written = ui::CurrentDialogs().ExecModal(*form) == QDialog::Accepted && form->Written();
    // The block is copied back on cancel too, but the dialog replaces it only after a successful
    // write, so otherwise the same bytes return. The size test guards the copy, which expects
    // Settings to hold one byte less than kHtmlBlockSize.
    if (block.size() == Exchange::kHtmlBlockSize) {
        std::copy(block.begin(), block.end() - 1, stored.Settings.begin());
        stored.Flag = std::uint8_t(block.back());
    }
    return written;
}

}  // namespace ExportarHtml

}  // namespace vesora
