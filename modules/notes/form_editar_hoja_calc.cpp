// The spreadsheet editor window and its insert/delete-cells dialog.
#include "modules/notes/form_editar_hoja_calc.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFileDialog>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "controls/grid_printing.h"
#include "controls/util_dev_express.h"
#include "foundation/error_log.h"
#include "foundation/forms/control_hooks.h"
#include "foundation/message_boxes.h"
#include "foundation/options/comun.h"
#include "modules/notes/file_choice.h"
#include "modules/notes/spreadsheet_storage.h"
#include "platform/sheet/evaluator.h"
#include "platform/sheet/xls_file.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"

namespace vesora::notes {

using ui::Q;
using ui::S;

namespace {

constexpr int kHelpContext = 47010;
constexpr const char* kXlsFilter = "Microsoft Excel 97 et postérieur (*.xls)";
// Held true by EditarHojaCalcBd for as long as its modal editor runs, so a second call made
// meanwhile returns false instead of opening another window.
bool gEditorOpen = false;

// The caption is UTF-8 and its ampersand marks the mnemonic; the tooltip is the same text without
// it, so "&Quitter" gives "Quitter". Adding the action to the owner as well as to a menu lets its
// shortcut work anywhere in that window.
QAction* MakeAction(QWidget* owner, const char* name, const char* caption, bool checkable = false) {
    auto* action = new QAction(QString::fromUtf8(caption), owner);
    action->setObjectName(name);
    QString hint = action->text();
    action->setToolTip(hint.remove('&'));
    action->setCheckable(checkable);
    owner->addAction(action);
    return action;
}

// The OK and Cancel buttons of a small dialog, in a row below its fields.
void AddButtons(QDialog& dialog, QVBoxLayout& layout, const char* ok, const char* cancel, QPushButton*& okButton,
                QPushButton*& cancelButton) {
    // Hands both new buttons back through the reference parameters, so the form's BtnAceptar and
    // BtnCancelar are set on return. They belong to the dialog, not to the layout.
    auto* buttons = new QHBoxLayout;
    okButton = new QPushButton(QString::fromUtf8(ok), &dialog);
    cancelButton = new QPushButton(QString::fromUtf8(cancel), &dialog);
    okButton->setObjectName("BtnAceptar"), cancelButton->setObjectName("BtnCancelar");
    okButton->setDefault(true);
    buttons->addWidget(okButton), buttons->addWidget(cancelButton);
    layout.addLayout(buttons);
    // accept() and reject() end the modal run with the code the callers compare with
    // QDialog::Accepted. The fields are read afterwards, so the buttons themselves store nothing.
    QObject::connect(okButton, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancelButton, &QPushButton::clicked, &dialog, &QDialog::reject);
}

}  // namespace

// One shared instance, created on first use. Its PrintOrPreview member is empty until somebody
// assigns it: RefreshStates keeps the print commands disabled while it is, and the print handler
// tests it again before the call.
TSpreadsheetPrinting& SpreadsheetPrinting() {
    static TSpreadsheetPrinting printing;
    return printing;
}

// ---- the insert/delete-cells dialog ----

TFormEditarHojaCalcModif::TFormEditarHojaCalcModif(bool insert, QWidget* owner) : tFormBase(owner) {
    setObjectName("FormEditarHojaCalcModif");
    fIgnorarIdioma = true;
    setWindowTitle(insert ? "Insert" : "Delete");
    auto* layout = new QVBoxLayout(this);
    // Inserting and deleting differ in the wording alone. The column button means a horizontal
    // shift and the row button a vertical one in both cases, so Result need not know which of the
    // two was asked for.
    rbShiftCol = new QRadioButton(insert ? "Shift cells right" : "Shift cells left", this);
    rbShiftRw = new QRadioButton(insert ? "Shift cells bottom" : "Shift cells top", this);
    rbRw = new QRadioButton("Entire row", this);
    rbCol = new QRadioButton("Entire column", this);
    rbShiftCol->setObjectName("rbShiftCol"), rbShiftRw->setObjectName("rbShiftRw");
    rbRw->setObjectName("rbRw"), rbCol->setObjectName("rbCol");
    for (QRadioButton* b : {rbShiftCol, rbShiftRw, rbRw, rbCol}) layout->addWidget(b);
    // Entire row is the starting choice and also what Result falls back to. The OnShow handler
    // below puts the focus on the same button, so Enter straight away accepts it.
    rbRw->setChecked(true);
    AddButtons(*this, *layout, "Ok", "Cancel", BtnAceptar, BtnCancelar);
    OnShow = [this] { rbRw->setFocus(); };
}

// The four radio buttons share one parent, which makes them exclusive in Qt. Three tests are
// therefore enough, and the last return stands for rbRw.
TShiftMode TFormEditarHojaCalcModif::Result() const {
    if (rbShiftCol->isChecked()) return TShiftMode::Horizontal;
    if (rbShiftRw->isChecked()) return TShiftMode::Vertical;
    if (rbCol->isChecked()) return TShiftMode::EntireColumn;
    return TShiftMode::EntireRow;
}

// Returns an empty optional when the dialog is cancelled, which the insert and delete commands
// take as nothing to do. The choice is read from the widgets while the form still exists.
std::optional<TShiftMode> AskShiftMode(bool insert, QWidget* owner) {
    auto form = MakeForm<TFormEditarHojaCalcModif>(insert, owner);
    if (ui::CurrentDialogs().ExecModal(*form) != QDialog::Accepted) return std::nullopt;
    return form->Result();
}

// ---- the cell-format dialog ----

namespace {

// Runs parallel to kNumberFormatNames: the position in the list box is the position here. Choosing
// "0,00 %", entry 6, stores format 10. A new format must be added at the same place in both
// tables.
constexpr uint16_t kNumberFormats[] = {0, 1, 2, 3, 4, 9, 10, 14};
constexpr const char* kNumberFormatNames[] = {"Standard", "0", "0,00", "# ##0", "# ##0,00", "0 %", "0,00 %",
                                              "Date courte"};

}  // namespace

TFormFormatoCeldas::TFormFormatoCeldas(const TSpreadsheetCommands::TCellFormat& format, QWidget* owner)
    : tFormBase(owner) {
    setObjectName("FormFormatoCeldas");
    fIgnorarIdioma = true;
    setWindowTitle("Format des cellules");
    auto* layout = new QVBoxLayout(this);
    auto* fields = new QFormLayout;
    cbNumero = new QComboBox(this), cbHorizontal = new QComboBox(this), cbVertical = new QComboBox(this);
    cbNumero->setObjectName("cbNumero"), cbHorizontal->setObjectName("cbHorizontal");
    cbVertical->setObjectName("cbVertical");
    for (const char* name : kNumberFormatNames) cbNumero->addItem(name);
    for (const char* name : {"Standard", "Gauche", "Centre", "Droite"}) cbHorizontal->addItem(name);
    for (const char* name : {"Haut", "Centre", "Bas"}) cbVertical->addItem(name);
    // Looks for the cell's format among the offered ones. Format 9 is found at position 5 and
    // selects "0 %"; a number missing from the table leaves the box with no entry selected.
    const auto* known = std::find(std::begin(kNumberFormats), std::end(kNumberFormats), format.NumberFormat);
    // A format of another program's file stays as it is unless one is chosen.
    cbNumero->setCurrentIndex(known == std::end(kNumberFormats) ? -1 : int(known - std::begin(kNumberFormats)));
    // The alignment is cast straight to a list index and back in Result, so the order of the
    // horizontal entries has to follow the values of THAlign.
    cbHorizontal->setCurrentIndex(int(format.HAlign));
    // The three entries stand for the values 0, 1 and 2. A larger value, such as 3, selects the
    // last entry rather than an index the list does not have.
    cbVertical->setCurrentIndex(std::min<int>(format.VAlign, 2));
    chbAjustar = new QCheckBox("Renvoyer à la ligne automatiquement", this);
    chbAjustar->setObjectName("chbAjustar");
    chbAjustar->setChecked(format.Wrap);
    fields->addRow("Nombre :", cbNumero);
    fields->addRow("Alignement horizontal :", cbHorizontal);
    fields->addRow("Alignement vertical :", cbVertical);
    layout->addLayout(fields);
    layout->addWidget(chbAjustar);
    AddButtons(*this, *layout, "&Valider", "&Annuler", BtnAceptar, BtnCancelar);
    // The whole format is kept, because Result starts from it and overwrites just the four
    // properties that have a control here.
    original_ = format;
}

TSpreadsheetCommands::TCellFormat TFormFormatoCeldas::Result() const {
    TSpreadsheetCommands::TCellFormat f = original_;
    // Index -1 means that the cell's format was not in the list and none was chosen, so the number
    // already in the copy stays. Without the test the table would be read before its start.
    if (cbNumero->currentIndex() >= 0) f.NumberFormat = kNumberFormats[cbNumero->currentIndex()];
    f.HAlign = sheet::THAlign(cbHorizontal->currentIndex());
    f.VAlign = uint8_t(cbVertical->currentIndex());
    f.Wrap = chbAjustar->isChecked();
    return f;
}

// ---- the page set-up of the sheet's reports ----

namespace {

// Runs parallel to kPaperNames: the index of the list box is used to read this table in Result, so
// both need the same order and length.
constexpr report::TQRPaperSize kPapers[] = {report::TQRPaperSize::A4, report::TQRPaperSize::A5,
                                            report::TQRPaperSize::Letter, report::TQRPaperSize::Legal};
constexpr const char* kPaperNames[] = {"A4", "A5", "Lettre", "Légal"};
constexpr double kMaxMargin = 50;  // millimetres; leaves room on an A5 page

}  // namespace

TFormConfigurarPagina::TFormConfigurarPagina(const report::TQRPage& page, QWidget* owner) : tFormBase(owner) {
    setObjectName("FormConfigurarPagina");
    fIgnorarIdioma = true;
    setWindowTitle("Mise en page");
    auto* layout = new QVBoxLayout(this);
    auto* fields = new QFormLayout;
    cbPapel = new QComboBox(this);
    cbPapel->setObjectName("cbPapel");
    for (const char* name : kPaperNames) cbPapel->addItem(name);
    // A paper that is not one of the four offered selects entry 0, A4, and that is then the size
    // Result returns.
    const auto* paper = std::find(std::begin(kPapers), std::end(kPapers), page.PaperSize);
    cbPapel->setCurrentIndex(paper == std::end(kPapers) ? 0 : int(paper - std::begin(kPapers)));
    rbVertical = new QRadioButton("Portrait", this);
    rbHorizontal = new QRadioButton("Paysage", this);
    rbVertical->setObjectName("rbVertical"), rbHorizontal->setObjectName("rbHorizontal");
    (page.Orientation == report::TQROrientation::poLandscape ? rbHorizontal : rbVertical)->setChecked(true);
    auto* orientation = new QHBoxLayout;
    orientation->addWidget(rbVertical), orientation->addWidget(rbHorizontal);
    fields->addRow("Papier :", cbPapel);
    fields->addRow("Orientation :", orientation);
    // Pairs the address of each member pointer with the margin it shows, so one loop can create
    // the four boxes and store them in the form. This table, the object names and the labels are
    // read with the same index and must keep the order left, top, right, bottom.
    const std::pair<QDoubleSpinBox**, double> margins[] = {{&edIzquierda, page.LeftMargin},
                                                           {&edSuperior, page.TopMargin},
                                                           {&edDerecha, page.RightMargin},
                                                           {&edInferior, page.BottomMargin}};
    const char* const names[] = {"edIzquierda", "edSuperior", "edDerecha", "edInferior"};
    const char* const labels[] = {"Marge gauche (mm) :", "Marge haute (mm) :", "Marge droite (mm) :",
                                  "Marge basse (mm) :"};
    for (std::size_t i = 0; i < std::size(margins); ++i) {
        auto* edit = new QDoubleSpinBox(this);
        edit->setObjectName(names[i]);
        // The box limits its value to this range and rounds it to one decimal. A margin of 12.7 is
        // shown as it is, while one of 60 would be shown, and returned by Result, as 50.
        edit->setRange(0, kMaxMargin);
        edit->setDecimals(1);
        edit->setValue(margins[i].second);
        *margins[i].first = edit;
        fields->addRow(labels[i], edit);
    }
    layout->addLayout(fields);
    AddButtons(*this, *layout, "&Valider", "&Annuler", BtnAceptar, BtnCancelar);
    original_ = page;
}

// Starts from the page the dialog was opened with, so settings without a control here pass through
// unchanged. The list index is raised to 0 at least, since an empty selection would give -1 and
// read outside the table.
report::TQRPage TFormConfigurarPagina::Result() const {
    report::TQRPage page = original_;
    page.PaperSize = kPapers[std::max(0, cbPapel->currentIndex())];
    page.Orientation = rbHorizontal->isChecked() ? report::TQROrientation::poLandscape
                                                 : report::TQROrientation::poPortrait;
    page.LeftMargin = edIzquierda->value(), page.TopMargin = edSuperior->value();
    page.RightMargin = edDerecha->value(), page.BottomMargin = edInferior->value();
    return page;
}

// The page used when nothing else was chosen: Letter with margins of 12.7 mm, which is half an
// inch. The other members keep the defaults of TQRPage.
report::TQRPage SheetReportPage() {
    report::TQRPage page;
    page.PaperSize = report::TQRPaperSize::Letter;
    page.LeftMargin = page.TopMargin = page.RightMargin = page.BottomMargin = 12.7;
    return page;
}

// Returns an empty optional on cancel, and the caller then keeps the page it had. The given page
// is not modified; the result is a new value.
std::optional<report::TQRPage> AskSheetPage(const report::TQRPage& page, QWidget* owner) {
    auto form = MakeForm<TFormConfigurarPagina>(page, owner);
    if (ui::CurrentDialogs().ExecModal(*form) != QDialog::Accepted) return std::nullopt;
    return form->Result();
}

// ---- the editor ----

TFormEditarHojaCalc::TFormEditarHojaCalc(TSpreadsheetEditorArgs args, QWidget* owner)
    : tFormBase(owner),
      State(args.Mode, args.Table != nullptr, args.Caption),
      args_(std::move(args)),
      commands_(cxSSBook.Commands()) {
    // The initialisers above depend on the order in which the class declares its members, not on
    // the order they are written in. State reads the mode, table and caption from args, so it has
    // to come before args_, which moves them out, and commands_ needs cxSSBook to exist already.
    setObjectName("FormEditarHojaCalc");
    HelpContext = kHelpContext;
    // The captions below are the French ones already.
    fIgnorarIdioma = true;
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    // Creates the actions and the border, undo and redo menus. It has to run before the menus and
    // toolbars below, which take those pointers as they are at that moment.
    BuildCommands();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* menus = new QMenuBar(this);
    menus->setObjectName("MenuPrincipal");
    layout->setMenuBar(menus);

    QMenu* file = menus->addMenu("&Fichier");
    file->setObjectName("dxFileBar");
    for (QAction* a : {AccNuevo, AccAbrir, AccGuardar, AccGuardarComo}) file->addAction(a);
    QMenu* area = file->addMenu("Zone d'impression");
    area->addAction(AccDefinirZona), area->addAction(AccAnularZona);
    for (QAction* a : {AccVistaPrevia, AccImprimir, AccConfigurarPagina}) file->addAction(a);
    file->addSeparator();
    file->addAction(AccSalvarCerrar), file->addAction(AccCerrar);

    QMenu* edit = menus->addMenu("Édit&er");
    edit->setObjectName("dxBarEdit");
    for (QAction* a : {actUndo, actRedo}) edit->addAction(a);
    edit->addSeparator();
    for (QAction* a : {actCut, actCopy, actPaste}) edit->addAction(a);

    QMenu* insert = menus->addMenu("&Insérer");
    insert->setObjectName("dxBarSubItem6");
    for (QAction* a : {dxBarButton6, dxBarButton26, dxBarButton27, dxBarButton28}) insert->addAction(a);

    QMenu* cells = menus->addMenu("Cellules");
    cells->setObjectName("dxBarCells");
    // Some commands sit in several menus; dxBarButton6 is in this one and in the insert menu. It
    // is the same QAction in both places, so RefreshStates enables or disables it once for both.
    for (QAction* a : {dxBarButton31, dxBarMerge, dxBarUnMerge, dxBarAutoFit, dxBarButton6, dxBarButton7})
        cells->addAction(a);
    QMenu* columns = cells->addMenu("Colonnes");
    for (QAction* a : {FreezeColumns, UnfreezeColumns, HideColumns, ShowColumns}) columns->addAction(a);
    QMenu* rows = cells->addMenu("Lignes");
    rows->setObjectName("dxBarRow");
    for (QAction* a : {HideRows, ShowRows, FreezeRows, UnfreezeRows}) rows->addAction(a);
    QMenu* names = cells->addMenu("Noms");
    names->setObjectName("dxBarSubItem5");
    names->setEnabled(false);
    cells->addSeparator();
    for (QAction* a : {dxBarButton49, dxBarButton48, dxBarRecalc, dxBarComments}) cells->addAction(a);
    QMenu* sheets = menus->addMenu("Feuilles");
    for (QAction* a : {dxBarButton47, dxBarButton43, dxBarButton40, dxBarButton46}) sheets->addAction(a);

    QMenu* formulas = menus->addMenu("Formules");
    for (QAction* a : Summaries) formulas->addAction(a);
    formulas->addSeparator();
    formulas->addAction(dxBarButton23), formulas->addAction(dxBarButton24);

    QMenu* options = menus->addMenu("&Options");
    options->setObjectName("dxBarSubItem1");
    for (QAction* a : {dxBarButton4, dxBarButton11, dxBarButton10, dxBarButton12, dxBarButton3, dxBarAutoCalc,
                       dxBarButton13, dxBarButton14})
        options->addAction(a);

    auto* formatBar = new QToolBar("Format", this);
    formatBar->setObjectName("FormatBar");
    FontNameBar = new QFontComboBox(formatBar);
    FontNameBar->setObjectName("FontNameBar");
    FontSizeBar = new QComboBox(formatBar);
    FontSizeBar->setObjectName("FontSizeBar");
    FontSizeBar->setEditable(true);
    for (int size : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
        FontSizeBar->addItem(QString::number(size));
    ColorBar = new QComboBox(formatBar);
    ColorBar->setObjectName("ColorBar");
    // Each palette colour becomes a swatch without text that carries its RGB value as item data.
    // The handler in showEvent reads the colour from there, and RefreshFormatBar searches the data
    // for the colour of the selected cell.
    for (uint32_t rgb : cxSSBook.Book().Palette) {
        QPixmap swatch(16, 16);
        swatch.fill(QColor(QRgb(rgb)));
        ColorBar->addItem(QIcon(swatch), QString(), QVariant::fromValue(rgb));
    }
    formatBar->addWidget(FontNameBar), formatBar->addWidget(FontSizeBar), formatBar->addWidget(ColorBar);
    dxBarSpinEdit1 = new QSpinBox(formatBar);
    dxBarSpinEdit1->setObjectName("dxBarSpinEdit1");
    dxBarSpinEdit1->setToolTip("Largeur de colonne par défaut");
    dxBarSpinEdit1->setRange(1, 255);
    dxBarSpinEdit1->setValue(cxSSBook.Book().DefaultColumnWidth);
    dxBarSpinEdit2 = new QSpinBox(formatBar);
    dxBarSpinEdit2->setObjectName("dxBarSpinEdit2");
    dxBarSpinEdit2->setToolTip("Hauteur de lignes par défaut");
    dxBarSpinEdit2->setRange(1, 409);
    // The book stores row heights in twentieths of a point and the box shows whole points: a
    // stored 255 shows as 12, and choosing 12 writes 240. The largest choice, 409, gives 8180,
    // which fits the 16-bit field.
    dxBarSpinEdit2->setValue(cxSSBook.Book().DefaultRowHeight / 20);
    formatBar->addWidget(dxBarSpinEdit1), formatBar->addWidget(dxBarSpinEdit2);
    // Connected after the first setValue, so filling the box is not taken for an edit. Later,
    // RefreshFormatBar sets the box again and valueChanged fires for that too; refreshing_ tells
    // those calls from a change by the user.
    connect(dxBarSpinEdit1, &QSpinBox::valueChanged, this, [this](int width) {
        if (!refreshing_) Structural([this, width] { cxSSBook.Book().DefaultColumnWidth = uint16_t(width); });
    });
    connect(dxBarSpinEdit2, &QSpinBox::valueChanged, this, [this](int points) {
        if (!refreshing_) Structural([this, points] { cxSSBook.Book().DefaultRowHeight = uint16_t(points * 20); });
    });
    for (QAction* a : {dxBtnBold, dxBtnItalicFont, dxBtnUnderLine, dxBtnStrikeOut, dxBtnAlignLeft, dxBtnAlignCenter,
                       dxBtnAlignRight})
        formatBar->addAction(a);
    auto* bordersButton = formatBar->addAction("Bordures");
    bordersButton->setObjectName("dxBarBordersButton");
    bordersButton->setMenu(pmBorders);
    auto* undoButton = formatBar->addAction("Annuler");
    undoButton->setMenu(ComboUndo);
    auto* redoButton = formatBar->addAction("Répéter");
    redoButton->setMenu(ComboRedo);
    layout->addWidget(formatBar);

    auto* cellBar = new QToolBar("Information des cellules", this);
    cellBar->setObjectName("CellBar");
    dxBarCombo = new QLineEdit(cellBar);
    dxBarCombo->setObjectName("dxBarCombo");
    // This box only displays the selected range, which RefreshFormatBar writes into it. The field
    // next to it is the one that edits the cell.
    dxBarCombo->setReadOnly(true);
    dxBarCombo->setFixedWidth(140);
    dxBarEditCell = new QLineEdit(cellBar);
    dxBarEditCell->setObjectName("dxBarEditCell");
    cellBar->addWidget(dxBarCombo);
    cellBar->addWidget(new QLabel(" Texte = ", cellBar));
    cellBar->addWidget(dxBarEditCell);
    layout->addWidget(cellBar);

    cxSSBook.Book().Fonts.at(0).Name = "Tahoma";
    // The font boxes are filled before their signals are connected, which happens in showEvent.
    // These starting values therefore do not reach the selected cells and do not mark the book as
    // changed.
    FontNameBar->setCurrentFont(QFont("Tahoma"));
    FontSizeBar->setCurrentText("10");
    layout->addWidget(cxSSBook.Widget(), 1);

    // Shown over the sheet while a file is read.
    LoadingPanel = new QWidget(this);
    // Left out of the layout on purpose of its position: it floats over the sheet as a plain
    // child, and OpenFile centres, shows and raises it before reading.
    LoadingPanel->setObjectName("LoadingPanel");
    LoadingPanel->setAutoFillBackground(true);
    auto* loading = new QVBoxLayout(LoadingPanel);
    loading->addWidget(new QLabel("Chargement du fichier", LoadingPanel));
    LoadingProgress = new QProgressBar(LoadingPanel);
    LoadingProgress->setRange(0, 100);
    loading->addWidget(LoadingProgress);
    LoadingPanel->hide();

    QTableView* view = cxSSBook.View();
    // With this policy Qt builds the context menu from the actions added to the widget itself. The
    // same QAction objects as in the menu bar are used, so their enabled state is shared. The
    // sheet tabs below work the same way.
    view->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (QAction* a : {dxBarButton31, dxBarMerge, dxBarUnMerge, actCut, actCopy, actPaste}) view->addAction(a);
    cxSSBook.Tabs()->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (QAction* a : {dxBarButton47, dxBarButton43, dxBarButton40}) cxSSBook.Tabs()->addAction(a);

    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // The bounding box of the selected ranges; a whole sheet is one range.
        const QItemSelection chosen = cxSSBook.View()->selectionModel()->selection();
        // An empty selection leaves the previous range in commands_.Selection, so the commands
        // keep a range to work on.
        if (chosen.isEmpty()) return;
        // Starts with the first range and widens it by the others. With A1 and C3 picked
        // separately, rows 0 to 2 and columns 0 to 2 result, so commands act on the whole block
        // A1:C3, including the cells between that were not picked.
        sheet::TRange r{chosen[0].top(), chosen[0].left(), chosen[0].bottom(), chosen[0].right()};
        for (const QItemSelectionRange& i : chosen) {
            r.Top = std::min(r.Top, i.top()), r.Bottom = std::max(r.Bottom, i.bottom());
            r.Left = std::min(r.Left, i.left()), r.Right = std::max(r.Right, i.right());
        }
        commands_.Selection = r;
        RefreshFormatBar();
    });
    // PrintAreaRange holds rows and columns but not the sheet they belong to. It is dropped on a
    // change of sheet, or it would be applied to the same cells of another one.
    connect(cxSSBook.Tabs(), &QTabBar::currentChanged, this, [this] {
        ClearPrintArea();
        RefreshStates();
    });
    // Edits reported by the spreadsheet control take the same way as those made by commands:
    // Changed marks the state and then refreshes title and buttons.
    cxSSBook.OnChanged = [this] { Changed(); };
    cxSSBook.OnError = [](const std::string& message) { Avisos::ShowMessageBox("", message, Avisos::mkWarning); };

    // textEdited fires for typing and not for setText, so showing another cell's text does not
    // write it back. Every keystroke goes to the top left cell of the selection, even when more
    // cells are selected.
    connect(dxBarEditCell, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (refreshing_ || State.ReadOnly()) return;
        try {
            commands_.SetCellText(commands_.Selection.Top, commands_.Selection.Left, S(text));
            cxSSBook.Repaint();
            Changed();
        } catch (const sheet::TFormulaError&) {
            // A formula being typed is written once it reads.
        }
    });

    // Decides whether the window may close and records how it ended for EditarHojaCalcBd.
    // Answering yes discards the changes, so the result is false; a close that needs no question
    // counts as OK. The flag is written again at each attempt, so a refused close does not fix the
    // final result.
    OnCloseQuery = [this](bool& canClose) {
        if (State.CloseNeedsQuestion()) {
            canClose = Avisos::AskQuestion("",
                                           "La feuille de calcul a été modifiée.\r\rVoulez-vous ANNULER les "
                                           "changements et quitter?",
                                           true, Avisos::mkConfirmation, Avisos::bsYesNo);
            ClosedWithOk = false;
        } else {
            ClosedWithOk = true;
        }
    };
    OnClose = [this](TCloseAction&) {
        TOptionRecord& options = Comun::Options();
        TFormPlacement& placement = options.SpreadsheetPlacement;
        const bool maximized = windowState().testFlag(Qt::WindowMaximized);
        // Position and size are recorded just for a normal window. Closing it maximised keeps the
        // earlier rectangle, so the window has a sensible size to return to, and State 2 tells
        // showEvent to maximise it again.
        if (!maximized && !windowState().testFlag(Qt::WindowMinimized)) {
            placement.Left = x(), placement.Top = y(), placement.Width = width(), placement.Height = height();
        }
        placement.State = maximized ? 2 : 0;
        // The block's positions are fixed: 0 is the saved mark, 4 the grid, 7 automatic
        // calculation. showEvent builds the same order before calling Decode, so a new setting
        // must be added at the same position on both sides.
        const TSpreadsheetSettings::TBlock block = CurrentSettings().Encode();
        TSpreadsheetBlock& stored = options.Spreadsheet;
        stored.Saved = block[0];
        stored.BufferedPainting = block[1], stored.FlatPainter = block[2], stored.ShowCaptionBar = block[3];
        stored.ShowGrid = block[4], stored.ShowHeaders = block[5], stored.ShowFormulas = block[6];
        stored.AutomaticRecalculation = block[7];
    };
}

TFormEditarHojaCalc::~TFormEditarHojaCalc() = default;

// Creates the actions and connects them to their handlers. Commands that alter the book mostly go
// through Structural, which refuses them in read-only state and does the repaint and the change
// mark. Enabling and disabling is left to RefreshStates, apart from three actions switched off
// here.
void TFormEditarHojaCalc::BuildCommands() {
    AccNuevo = MakeAction(this, "AccNuevo", "Nouvelle feuille de calcul");
    AccAbrir = MakeAction(this, "AccAbrir", "Ouvrir");
    AccGuardar = MakeAction(this, "AccGuardar", "Enregistrer");
    AccGuardarComo = MakeAction(this, "AccGuardarComo", "Enregistrer sous...");
    AccSalvarCerrar = MakeAction(this, "AccSalvarCerrar", "&Enregistrer et quitter");
    AccCerrar = MakeAction(this, "AccCerrar", "&Quitter");
    AccDefinirZona = MakeAction(this, "AccDefinirZona", "Définir");
    AccAnularZona = MakeAction(this, "AccAnularZona", "Annuler");
    connect(AccNuevo, &QAction::triggered, this, [this] { NewBook(); });
    connect(AccAbrir, &QAction::triggered, this, [this] { OpenFile(); });
    // A book without a file name is saved as if "Enregistrer sous" had been chosen; once a name is
    // known it is written there without asking.
    connect(AccGuardar, &QAction::triggered, this, [this] { SaveToFile(State.FileName().empty()); });
    connect(AccGuardarComo, &QAction::triggered, this, [this] { SaveToFile(true); });
    connect(AccSalvarCerrar, &QAction::triggered, this, [this] { SaveAndClose(); });
    connect(AccCerrar, &QAction::triggered, this, [this] { done(QDialog::Accepted); });
    connect(AccDefinirZona, &QAction::triggered, this, [this] { SetPrintArea(); });
    AccVistaPrevia = MakeAction(this, "AccVistaPrevia", "Aperçu avant impression");
    AccImprimir = MakeAction(this, "AccImprimir", "Imprimer...");
    AccConfigurarPagina = MakeAction(this, "AccConfigurarPagina", "Mise en page...");
    // Shared by preview and print, which differ in the last argument. The area is passed only
    // while one is set; otherwise the optional stays empty. PrintPage is the page chosen in the
    // set-up dialog and keeps its value between prints.
    auto print = [this](bool preview) {
        const auto& printing = SpreadsheetPrinting();
        if (!printing.PrintOrPreview) return;
        std::optional<sheet::TRange> area;
        if (PrintArea) area = PrintAreaRange;
        printing.PrintOrPreview(cxSSBook, State.PrintTitle(), area, PrintPage, preview);
    };
    connect(AccVistaPrevia, &QAction::triggered, this, [print] { print(true); });
    connect(AccImprimir, &QAction::triggered, this, [print] { print(false); });
    connect(AccConfigurarPagina, &QAction::triggered, this, [this] {
        if (std::optional<report::TQRPage> page = AskSheetPage(PrintPage, this)) PrintPage = *page;
    });
    connect(AccAnularZona, &QAction::triggered, this, [this] { ClearPrintArea(); });

    actUndo = MakeAction(this, "actUndo", "Annuler");
    actRedo = MakeAction(this, "actRedo", "Répéter");
    actCut = MakeAction(this, "actCut", "Couper");
    actCopy = MakeAction(this, "actCopy", "Copier");
    actPaste = MakeAction(this, "actPaste", "Coller");
    actUndo->setShortcut(QKeySequence::Undo), actRedo->setShortcut(QKeySequence::Redo);
    actCut->setShortcut(QKeySequence::Cut), actCopy->setShortcut(QKeySequence::Copy);
    actPaste->setShortcut(QKeySequence::Paste);
    // Undo reports whether it did something, and only then is the sheet repainted. An undo also
    // counts as a change of the book. The same holds for redo.
    connect(actUndo, &QAction::triggered, this, [this] {
        if (cxSSBook.History().Undo(1)) cxSSBook.Repaint(), Changed();
    });
    connect(actRedo, &QAction::triggered, this, [this] {
        if (cxSSBook.History().Redo(1)) cxSSBook.Repaint(), Changed();
    });
    connect(actCut, &QAction::triggered, this, [this] { CopySelection(true); });
    connect(actCopy, &QAction::triggered, this, [this] { CopySelection(false); });
    connect(actPaste, &QAction::triggered, this, [this] { Paste(); });
    ComboUndo = new QMenu(this);
    ComboUndo->setObjectName("ComboUndo");
    ComboRedo = new QMenu(this);
    ComboRedo->setObjectName("ComboRedo");
    // The lists are built at the moment they open, because the history changes between one opening
    // and the next.
    connect(ComboUndo, &QMenu::aboutToShow, this, [this] { FillUndoList(false); });
    connect(ComboRedo, &QMenu::aboutToShow, this, [this] { FillUndoList(true); });

    dxBarMerge = MakeAction(this, "dxBarMerge", "Fusionner les cellules");
    dxBarUnMerge = MakeAction(this, "dxBarUnMerge", "Séparer les cellules fusionnées");
    dxBarAutoFit = MakeAction(this, "dxBarAutoFit", "Sélectionner réglage automatique");
    dxBarButton6 = MakeAction(this, "dxBarButton6", "Insérer des cellules");
    dxBarButton7 = MakeAction(this, "dxBarButton7", "Supprimer les cellules");
    dxBarButton31 = MakeAction(this, "dxBarButton31", "Format des cellules sélectionnées...");
    // The dialog starts from the format of the present selection, and nothing is touched until it
    // is accepted. The result is copied into the lambda, so the change no longer depends on the
    // form.
    connect(dxBarButton31, &QAction::triggered, this, [this] {
        auto form = MakeForm<TFormFormatoCeldas>(commands_.CellFormat(), this);
        if (ui::CurrentDialogs().ExecModal(*form) != QDialog::Accepted) return;
        Structural([this, f = form->Result()] { commands_.SetCellFormat(f); });
    });
    dxBarButton26 = MakeAction(this, "dxBarButton26", "Ligne");
    dxBarButton27 = MakeAction(this, "dxBarButton27", "Colonne");
    dxBarButton28 = MakeAction(this, "dxBarButton28", "Insérer une nouvelle feuille");
    connect(dxBarMerge, &QAction::triggered, this, [this] { Structural([this] { commands_.Merge(); }); });
    connect(dxBarUnMerge, &QAction::triggered, this, [this] { Structural([this] { commands_.Split(); }); });
    connect(dxBarAutoFit, &QAction::triggered, this, [this] { Structural([] {}); });
    connect(dxBarButton6, &QAction::triggered, this, [this] {
        // The question comes before Structural, so cancelling it leaves the book unmarked and not
        // repainted.
        if (auto mode = AskShiftMode(true, this)) Structural([this, m = *mode] { commands_.InsertCells(m); });
    });
    connect(dxBarButton7, &QAction::triggered, this, [this] {
        if (auto mode = AskShiftMode(false, this)) Structural([this, m = *mode] { commands_.DeleteCells(m); });
    });
    connect(dxBarButton26, &QAction::triggered, this,
            [this] { Structural([this] { commands_.InsertCells(TShiftMode::EntireRow); }); });
    connect(dxBarButton27, &QAction::triggered, this,
            [this] { Structural([this] { commands_.InsertCells(TShiftMode::EntireColumn); }); });

    HideColumns = MakeAction(this, "HideColumns", "Masquer les colonnes");
    ShowColumns = MakeAction(this, "ShowColumns", "Afficher les colonnes masquées");
    FreezeColumns = MakeAction(this, "FreezeColumns", "Bloquer les colonnes");
    UnfreezeColumns = MakeAction(this, "UnfreezeColumns", "Débloquer les colonnes");
    HideRows = MakeAction(this, "HideRows", "Masquer les lignes");
    ShowRows = MakeAction(this, "ShowRows", "Afficher les lignes masquées");
    FreezeRows = MakeAction(this, "FreezeRows", "Bloquer les lignes");
    UnfreezeRows = MakeAction(this, "UnfreezeRows", "Débloquer les lignes");
    connect(HideColumns, &QAction::triggered, this, [this] { Structural([this] { commands_.HideColumns(true); }); });
    connect(ShowColumns, &QAction::triggered, this, [this] { Structural([this] { commands_.HideColumns(false); }); });
    connect(HideRows, &QAction::triggered, this, [this] { Structural([this] { commands_.HideRows(true); }); });
    connect(ShowRows, &QAction::triggered, this, [this] { Structural([this] { commands_.HideRows(false); }); });
    // Freezing rows marks the sheet modified and changes nothing else;
    // freezing columns has no effect at all.
    connect(FreezeRows, &QAction::triggered, this, [this] { Structural([] {}); });
    connect(UnfreezeRows, &QAction::triggered, this, [this] { Structural([] {}); });

    dxBarButton47 = MakeAction(this, "dxBarButton47", "Nouvelle feuille");
    dxBarButton43 = MakeAction(this, "dxBarButton43", "Renommer la feuille actuelle");
    dxBarButton40 = MakeAction(this, "dxBarButton40", "Supprimer la feuille actuelle");
    // Used by two actions. The number starts at the sheet count plus one and goes up until the
    // name is free: with three sheets, one of them already called "Feuille 4", the new one becomes
    // "Feuille 5". Starting from the count alone could repeat a name after sheets were deleted or
    // renamed.
    auto addSheet = [this] {
        Structural([this] {
            sheet::TWorkbook& book = cxSSBook.Book();
            int n = book.SheetCount() + 1;
            while (book.FindSheet("Feuille " + std::to_string(n)) >= 0) ++n;
            book.Sheets.push_back(std::make_unique<sheet::TSheet>("Feuille " + std::to_string(n)));
        });
        // Comes after the change, as the new sheet has to be in the book before its index, the
        // last one, can be made active.
        cxSSBook.SetActiveSheet(cxSSBook.SheetCount() - 1);
    };
    connect(dxBarButton47, &QAction::triggered, this, addSheet);
    connect(dxBarButton28, &QAction::triggered, this, addSheet);
    connect(dxBarButton43, &QAction::triggered, this, [this] {
        QInputDialog dialog(this);
        dialog.setObjectName("RenameSheet");
        dialog.setWindowTitle("Renommer la feuille actuelle");
        dialog.setLabelText("Nom de la feuille :");
        dialog.setTextValue(Q(cxSSBook.Book().Sheet(cxSSBook.ActiveSheet()).Name));
        if (ui::CurrentDialogs().ExecModal(dialog) != QDialog::Accepted) return;
        const std::string name = S(dialog.textValue().trimmed());
        // An empty answer means the name is accepted; otherwise it is the message to show. The
        // check is made before Structural, so a refused name neither alters nor marks the book.
        const std::string problem = cxSSBook.Book().SheetNameError(name, cxSSBook.ActiveSheet());
        if (!problem.empty()) {
            Avisos::ShowMessageBox("", problem, Avisos::mkWarning);
            return;
        }
        Structural([this, name] { cxSSBook.Book().Sheet(cxSSBook.ActiveSheet()).Name = name; });
    });
    connect(dxBarButton40, &QAction::triggered, this, [this] {
        // The last sheet is not deleted, so the book keeps at least one and the index chosen below
        // stays at 0 or above.
        if (cxSSBook.SheetCount() <= 1) return;
        Structural([this] {
            auto& sheets = cxSSBook.Book().Sheets;
            sheets.erase(sheets.begin() + cxSSBook.ActiveSheet());
            // The history's actions name sheets by position.
            cxSSBook.History().Clear();
        });
        // Keeps the active index inside the shortened list. After the last of three sheets, index
        // 2, is deleted, the highest index left is 1 and that sheet is shown.
        cxSSBook.SetActiveSheet(std::min(cxSSBook.ActiveSheet(), cxSSBook.SheetCount() - 1));
    });

    // The selection drawn or not: hidden, selected cells look like the others.
    dxBarButton49 = MakeAction(this, "dxBarButton49", "Masquer la sélection");
    dxBarButton48 = MakeAction(this, "dxBarButton48", "Afficher la sélection");
    connect(dxBarButton49, &QAction::triggered, this, [this] { ShowSelection(false); });
    connect(dxBarButton48, &QAction::triggered, this, [this] { ShowSelection(true); });
    // Offered by the menus without an effect on the book.
    dxBarRecalc = MakeAction(this, "dxBarRecalc", "Recalculer la table");
    dxBarComments = MakeAction(this, "dxBarComments", "Commentaires");
    dxBarButton46 = MakeAction(this, "dxBarButton46", "Déplacer ou Copier...");
    for (QAction* a : {dxBarRecalc, dxBarComments, dxBarButton46}) a->setEnabled(false);

    // The position in this list is cast to TSummary below, so the captions must follow the order
    // of that enumeration. The loop also numbers the object names, from dxBarButton17 to
    // dxBarButton21.
    static const char* const kSummaryNames[] = {"Addition", "Moyenne", "Compte", "Maximum", "Minimum"};
    for (int i = 0; i < 5; ++i) {
        Summaries[i] = MakeAction(this, ("dxBarButton" + std::to_string(17 + i)).c_str(), kSummaryNames[i]);
        connect(Summaries[i], &QAction::triggered, this, [this, i] {
            if (State.ReadOnly()) return;
            // Summary returns the reason when it refuses and an empty string when it is done.
            // Structural is not used here because it would mark the book as changed after a
            // refusal too.
            const std::string refused = commands_.Summary(TSummary(i));
            if (!refused.empty()) return Avisos::ShowMessageBox("", refused, Avisos::mkWarning);
            cxSSBook.Repaint();
            Changed();
        });
    }
    dxBarButton23 = MakeAction(this, "dxBarButton23", "Tri croissant");
    dxBarButton24 = MakeAction(this, "dxBarButton24", "Tri décroissant");
    connect(dxBarButton23, &QAction::triggered, this, [this] { Structural([this] { commands_.Sort(true); }); });
    connect(dxBarButton24, &QAction::triggered, this, [this] { Structural([this] { commands_.Sort(false); }); });

    pmBorders = new QMenu(this);
    pmBorders->setObjectName("pmBorders");
    // The position in this list is the number passed to commands_.Borders: "Bordure en bas" is
    // entry 3. Reordering or translating the list must leave each caption at its number.
    static const char* const kBorderNames[] = {
        "Aucune bordure", "Bordure double en bas", "Bordure en haut et épaisse en bas", "Bordure en bas",
        "Bordure épaisse en bas", "Toutes les bordures", "Bordure gauche", "Bordures en haut et en bas",
        "Bordures extérieures", "Bordure droite", "Bordure en haut et double en bas", "Bordure épaisse en encadré"};
    for (int entry = 0; entry < 12; ++entry) {
        QAction* a = pmBorders->addAction(QString::fromUtf8(kBorderNames[entry]));
        connect(a, &QAction::triggered, this, [this, entry] {
            Structural([this, entry] { commands_.Borders(entry); });
        });
    }

    dxBarButton4 = MakeAction(this, "dxBarButton4", "Style XP", true);
    dxBarButton11 = MakeAction(this, "dxBarButton11", "Onglets de classeur", true);
    dxBarButton10 = MakeAction(this, "dxBarButton10", "Afficher la quadrillage", true);
    dxBarButton12 = MakeAction(this, "dxBarButton12", "Afficher les en-têtes de ligne et de colonne", true);
    dxBarButton3 = MakeAction(this, "dxBarButton3", "Afficher des formules", true);
    dxBarAutoCalc = MakeAction(this, "dxBarAutoCalc", "Calcul automatique", true);
    dxBarButton13 = MakeAction(this, "dxBarButton13", "Recalculer les formules");
    dxBarButton13->setShortcut(Qt::Key_F9);
    dxBarButton14 = MakeAction(this, "dxBarButton14", "Afficher sans clignotement", true);
    // Whichever option is toggled, the seven check marks are read together and applied as one set.
    // The buttons are thus the place where the current settings live, and OnClose reads them from
    // there as well.
    for (QAction* a : {dxBarButton4, dxBarButton11, dxBarButton10, dxBarButton12, dxBarButton3, dxBarAutoCalc,
                       dxBarButton14})
        connect(a, &QAction::toggled, this, [this] { ApplySettings(CurrentSettings()); });
    // Recalculates on request, whether or not automatic calculation is on. It does not call
    // Changed, so it alone does not make the window ask before closing.
    connect(dxBarButton13, &QAction::triggered, this, [this] {
        sheet::Recalculate(cxSSBook.Book());
        cxSSBook.Repaint();
    });

    dxBtnAlignLeft = MakeAction(this, "dxBtnAlignLeft", "Aligner à gauche", true);
    dxBtnAlignCenter = MakeAction(this, "dxBtnAlignCenter", "Aligner au centre", true);
    dxBtnAlignRight = MakeAction(this, "dxBtnAlignRight", "Aligner à droite", true);
    const std::pair<QAction*, sheet::THAlign> aligns[] = {{dxBtnAlignLeft, sheet::THAlign::Left},
                                                          {dxBtnAlignCenter, sheet::THAlign::Centre},
                                                          {dxBtnAlignRight, sheet::THAlign::Right}};
    // The three buttons are made exclusive by hand. Clicking the one already checked would uncheck
    // it, so the loop sets it again. triggered is used because, unlike toggled, it does not fire
    // when RefreshFormatBar sets the check marks.
    for (auto [action, align] : aligns) {
        connect(action, &QAction::triggered, this, [this, action, align] {
            if (refreshing_) return;
            for (QAction* a : {dxBtnAlignLeft, dxBtnAlignCenter, dxBtnAlignRight}) a->setChecked(a == action);
            Structural([this, align] { commands_.SetAlignment(align); });
        });
    }
    dxBtnItalicFont = MakeAction(this, "dxBtnItalicFont", "Italique", true);
    dxBtnBold = MakeAction(this, "dxBtnBold", "Gras", true);
    dxBtnUnderLine = MakeAction(this, "dxBtnUnderLine", "Souligner", true);
    dxBtnStrikeOut = MakeAction(this, "dxBtnStrikeOut", "Barrer", true);
    using TAttr = TSpreadsheetCommands::TAttribute;
    const std::pair<QAction*, TAttr> attributes[] = {{dxBtnItalicFont, TAttr::Italic},
                                                     {dxBtnBold, TAttr::Bold},
                                                     {dxBtnUnderLine, TAttr::Underline},
                                                     {dxBtnStrikeOut, TAttr::StrikeOut}};
    // The new check state is passed on, so one button both sets and removes its attribute. It
    // applies to the selection as a whole, whatever the separate cells had before.
    for (auto [action, attribute] : attributes) {
        connect(action, &QAction::triggered, this, [this, attribute](bool on) {
            if (refreshing_) return;
            Structural([this, attribute, on] { commands_.SetAttribute(attribute, on); });
        });
    }
}

void TFormEditarHojaCalc::showEvent(QShowEvent* event) {
    // The window keeps its own placement in the option record.
    fSinPosicion = true;
    tFormBase::showEvent(event);
    // Qt sends a show event each time the window appears. Connecting the signals, placing the
    // window and loading the record must happen once, or the handlers would run twice and a second
    // load would replace the user's work.
    if (shownOnce_) return;
    shownOnce_ = true;

    connect(FontNameBar, &QFontComboBox::currentFontChanged, this, [this](const QFont& font) {
        if (!refreshing_) Structural([this, name = S(font.family())] { commands_.SetFontName(name); });
    });
    connect(FontSizeBar, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        // The box can be typed in. Text that is not a whole number converts to 0 and is ignored,
        // like a size above 409, so a half-typed or empty entry leaves the cells alone.
        const int size = text.toInt();
        if (!refreshing_ && size > 0 && size <= 409) Structural([this, size] { commands_.SetFontSize(size); });
    });
    connect(ColorBar, &QComboBox::activated, this, [this](int index) {
        const uint32_t rgb = ColorBar->itemData(index).toUInt();
        if (!refreshing_) Structural([this, rgb] { commands_.SetFontColour(rgb); });
    });

    const TOptionRecord& options = Comun::Options();
    const TFormPlacement& placement = options.SpreadsheetPlacement;
    // A stored placement is used when the option asks for it and a size was saved; width and
    // height both zero mean there is none. The rectangle is set before maximising, so leaving the
    // maximised state returns to it.
    if (options.chbPosicionVentanas && placement.Width + placement.Height > 0) {
        setGeometry(placement.Left, placement.Top, placement.Width, placement.Height);
        if (placement.State == 2) setWindowState(windowState() | Qt::WindowMaximized);
    } else {
        UtilSistema::PlaceFormOnMonitor(this, 90);
    }

    TSpreadsheetSettings settings;
    const TSpreadsheetBlock& stored = options.Spreadsheet;
    // The order must match the positions written in OnClose.
    const TSpreadsheetSettings::TBlock block{stored.Saved,     stored.BufferedPainting, stored.FlatPainter,
                                             stored.ShowCaptionBar, stored.ShowGrid,   stored.ShowHeaders,
                                             stored.ShowFormulas,   stored.AutomaticRecalculation};
    // Defaults are used when window settings are not to be kept or when Decode rejects the block.
    // A fresh object is assigned, so nothing a failed Decode may have filled in remains.
    if (!(options.chbParamVentanas && settings.Decode(block))) settings = TSpreadsheetSettings{};
    ApplySettings(settings);
    sheet::Recalculate(cxSSBook.Book());

    if (State.ReadOnly()) {
        cxSSBook.SetReadOnly(true);
        for (int i = 0; i < cxSSBook.SheetCount(); ++i) cxSSBook.SetSheetReadOnly(i, true);
    }
    // What was done while setting up is not offered for undo. RefreshStates follows, as the undo
    // and redo buttons depend on the history.
    cxSSBook.History().Clear();
    RefreshStates();
    RefreshFormatBar();
    // The record's workbook is read once the window is on screen.
    if (args_.Table) QMetaObject::invokeMethod(this, [this] { LoadFromRecord(); }, Qt::QueuedConnection);
    cxSSBook.View()->setFocus();
}

void TFormEditarHojaCalc::LoadFromRecord() {
    // Without a table there is no record to read. A new entry has no stored workbook yet, and for
    // a delete the workbook is not read.
    if (!args_.Table || State.Mode() == TSheetMode::Add || State.Mode() == TSheetMode::Delete) return;
    const bool wasReadOnly = cxSSBook.ReadOnly();
    // The control is opened for writing while the stored book is put in, and its earlier state is
    // kept in wasReadOnly to be restored below.
    cxSSBook.SetReadOnly(false);
    const TStoredBook result = LoadWorkbookFromRecord(cxSSBook, args_.Table, args_.ModuleId, args_.RecordId);
    // After a failed read the state becomes read-only, so Structural refuses edits on what is
    // shown in place of the record's book. A book read without some of its parts ends the same
    // way, but with a message.
    if (result == TStoredBook::Unreadable) State.SetReadOnly();
    if (result == TStoredBook::Loaded) KeepIncompleteBookReadOnly();
    // Runs after the two checks above, because they may have made State read-only. The control is
    // writable again only if it was so before the load and State still allows it; the sheets then
    // follow the control.
    cxSSBook.SetReadOnly(wasReadOnly || State.ReadOnly());
    for (int i = 0; i < cxSSBook.SheetCount(); ++i) cxSSBook.SetSheetReadOnly(i, cxSSBook.ReadOnly());
    // The grid button follows what the view shows after the load. If that differs from the button,
    // toggled fires and ApplySettings runs with the new value.
    dxBarButton10->setChecked(cxSSBook.View()->showGrid());
    State.AfterRecordLoad();
    cxSSBook.Repaint();
    RefreshStates();
    RefreshFormatBar();
}

// Hides the selection by painting it in the colours of ordinary cells; the selection itself
// remains, and commands still use it. The view's own palette has been overwritten by then, so the
// real highlight colours are taken back from the parent widget.
void TFormEditarHojaCalc::ShowSelection(bool show) {
    if (refreshing_) return;
    QTableView* view = cxSSBook.View();
    QPalette palette = view->palette();
    const QPalette standard = view->parentWidget() ? view->parentWidget()->palette() : QPalette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight,
                         show ? standard.color(group, QPalette::Highlight) : palette.color(group, QPalette::Base));
        palette.setColor(group, QPalette::HighlightedText,
                         show ? standard.color(group, QPalette::HighlightedText) : palette.color(group, QPalette::Text));
    }
    view->setPalette(palette);
    SelectionShown = show;
}

// Returns true only when this call made the state read-only, after telling the user. If the state
// was read-only already there is no message and the result is false. It changes State alone; the
// callers pass the restriction on to the control and its sheets.
bool TFormEditarHojaCalc::KeepIncompleteBookReadOnly() {
    if (!cxSSBook.Book().Incomplete || State.ReadOnly()) return false;
    // Saving would write the book without the parts that were not read.
    Avisos::ShowMessageBox("",
                           "Cette feuille de calcul contient des éléments que nous ne pouvons pas conserver "
                           "(graphiques, macros ou formules partagées).\r\rElle est ouverte en lecture seule pour "
                           "qu'ils ne soient pas perdus.",
                           Avisos::mkWarning);
    State.SetReadOnly();
    return true;
}

// The mark has to come first, because RefreshStates derives the title and the enabled commands
// from State.
void TFormEditarHojaCalc::Changed() {
    State.MarkChanged();
    RefreshStates();
}

// The common path for commands that alter the book: nothing happens in read-only state, and
// otherwise the change is followed by a repaint and the change mark. If the change throws, those
// two steps are skipped and the exception goes to the caller, which is why Paste repeats them
// itself.
template <class F> void TFormEditarHojaCalc::Structural(F&& change) {
    if (State.ReadOnly()) return;
    change();
    cxSSBook.Repaint();
    Changed();
}

void TFormEditarHojaCalc::Select(const sheet::TRange& r) {
    QTableView* view = cxSSBook.View();
    QAbstractItemModel* model = view->model();
    // Making a cell current also selects it alone, so this has to precede selecting the range; the
    // other way round the range would shrink to one cell. The selection signal then updates
    // commands_.Selection and the format bar.
    view->setCurrentIndex(model->index(r.Top, r.Left));
    view->selectionModel()->select(QItemSelection(model->index(r.Top, r.Left), model->index(r.Bottom, r.Right)),
                                   QItemSelectionModel::ClearAndSelect);
}

// Copies the state of the selection into the bar. Setting the boxes fires the same signals as the
// user does, and refreshing_ stops those handlers from writing the values back into the cells and
// marking the book as changed.
void TFormEditarHojaCalc::RefreshFormatBar() {
    refreshing_ = true;
    const TSpreadsheetCommands::TFormatState f = commands_.FormatState();
    // Cleared first, since at most one is checked again below. A cell whose alignment is none of
    // the three leaves them all unchecked.
    for (QAction* a : {dxBtnAlignLeft, dxBtnAlignCenter, dxBtnAlignRight}) a->setChecked(false);
    FontNameBar->setCurrentFont(QFont(Q(f.FontName)));
    FontSizeBar->setCurrentText(QString::number(f.FontSize));
    // Gives -1 for a colour that is not in the palette, which leaves the box without a selected
    // swatch.
    const int colour = ColorBar->findData(QVariant::fromValue(f.Colour));
    ColorBar->setCurrentIndex(colour);
    dxBtnBold->setChecked(f.Bold), dxBtnItalicFont->setChecked(f.Italic);
    dxBtnUnderLine->setChecked(f.Underline), dxBtnStrikeOut->setChecked(f.StrikeOut);
    if (f.Align == sheet::THAlign::Centre) dxBtnAlignCenter->setChecked(true);
    if (f.Align == sheet::THAlign::Left) dxBtnAlignLeft->setChecked(true);
    if (f.Align == sheet::THAlign::Right) dxBtnAlignRight->setChecked(true);
    dxBarEditCell->setText(Q(f.Text));
    dxBarCombo->setText(Q(SelectionBoxText(commands_.Selection)));
    dxBarSpinEdit1->setValue(cxSSBook.Book().DefaultColumnWidth);
    dxBarSpinEdit2->setValue(cxSSBook.Book().DefaultRowHeight / 20);
    refreshing_ = false;
}

// Sets the title and the enabled state of the commands from State, the print area, the print hook
// and the history. It must be called after a change to one of them. Copying is not restricted
// here, as it leaves the book alone and remains useful in read-only state.
void TFormEditarHojaCalc::RefreshStates() {
    setWindowTitle(Q(State.Caption()));
    const auto c = State.Commands(PrintArea);
    AccSalvarCerrar->setEnabled(c.SaveAndClose);
    AccGuardar->setEnabled(c.DiskSave);
    actCut->setEnabled(c.CutPaste), actPaste->setEnabled(c.CutPaste);
    AccAnularZona->setEnabled(c.ClearPrintArea);
    AccVistaPrevia->setEnabled(bool(SpreadsheetPrinting().PrintOrPreview));
    AccImprimir->setEnabled(bool(SpreadsheetPrinting().PrintOrPreview));
    AccConfigurarPagina->setEnabled(bool(SpreadsheetPrinting().PrintOrPreview));
    // Undo needs two things at once: a book that may be altered and a step to take back. The
    // history alone is not enough, since a book may have become read-only after edits.
    actUndo->setEnabled(c.Structure && cxSSBook.History().CanUndo());
    actRedo->setEnabled(c.Structure && cxSSBook.History().CanRedo());
    for (QAction* a : {AccNuevo, AccAbrir, dxBarButton31, dxBarMerge, dxBarUnMerge, dxBarAutoFit, dxBarButton6, dxBarButton7,
                       dxBarButton26, dxBarButton27, dxBarButton28, HideColumns, ShowColumns, HideRows, ShowRows,
                       FreezeRows, UnfreezeRows, dxBarButton47, dxBarButton43, dxBarButton40, dxBarButton23,
                       dxBarButton24, Summaries[0], Summaries[1], Summaries[2], Summaries[3], Summaries[4],
                       dxBtnAlignLeft, dxBtnAlignCenter, dxBtnAlignRight, dxBtnBold, dxBtnItalicFont, dxBtnUnderLine,
                       dxBtnStrikeOut})
        a->setEnabled(c.Structure);
    for (QWidget* w : std::initializer_list<QWidget*>{FontNameBar, FontSizeBar, ColorBar, dxBarEditCell,
                                                       dxBarSpinEdit1, dxBarSpinEdit2})
        w->setEnabled(c.Structure);
    pmBorders->setEnabled(c.Structure);
}

void TFormEditarHojaCalc::ApplySettings(const TSpreadsheetSettings& s) {
    const std::pair<QAction*, bool> toggles[] = {{dxBarButton14, s.BufferedPaint}, {dxBarButton4, s.XpLook},
                                                 {dxBarButton11, s.SheetTabs},     {dxBarButton10, s.GridLines},
                                                 {dxBarButton12, s.Headers},       {dxBarButton3, s.ShowFormulas},
                                                 {dxBarAutoCalc, s.AutoCalculate}};
    for (auto [action, on] : toggles) {
        // Without the blocker, setting a check mark would fire toggled and call this method again
        // with buttons of which some still have their old state.
        QSignalBlocker block(action);
        action->setChecked(on);
    }
    QTableView* view = cxSSBook.View();
    cxSSBook.Tabs()->setVisible(s.SheetTabs);
    view->setShowGrid(s.GridLines);
    view->horizontalHeader()->setVisible(s.Headers);
    view->verticalHeader()->setVisible(s.Headers);
    cxSSBook.ShowFormulas = s.ShowFormulas;
    // Recalculates when automatic calculation goes from off to on, to catch up with what was
    // missed. Toggling the grid while it is already on does not recalculate, because autoCalc_
    // remembers the last value applied.
    if (s.AutoCalculate && !autoCalc_) sheet::Recalculate(cxSSBook.Book());
    autoCalc_ = s.AutoCalculate;
    cxSSBook.Repaint();
}

// The reverse of ApplySettings, with the same pairing of button and setting. A setting added to
// one has to be added to the other, or it is lost on closing.
TSpreadsheetSettings TFormEditarHojaCalc::CurrentSettings() const {
    TSpreadsheetSettings s;
    s.BufferedPaint = dxBarButton14->isChecked();
    s.XpLook = dxBarButton4->isChecked();
    s.SheetTabs = dxBarButton11->isChecked();
    s.GridLines = dxBarButton10->isChecked();
    s.Headers = dxBarButton12->isChecked();
    s.ShowFormulas = dxBarButton3->isChecked();
    s.AutoCalculate = dxBarAutoCalc->isChecked();
    return s;
}

void TFormEditarHojaCalc::FillUndoList(bool redo) {
    QMenu* list = redo ? ComboRedo : ComboUndo;
    // The actions of the previous opening belong to the menu and are deleted with this, along with
    // their connections. The old closing line goes too.
    list->clear();
    const std::vector<std::string> names = redo ? cxSSBook.History().RedoNames() : cxSSBook.History().UndoNames();
    if (names.empty()) return;
    // The closing line is created before the entries, because their handlers capture it, but is
    // added after them so that it stands at the bottom. It starts with the text for zero steps,
    // and pointing at an entry updates it.
    auto* lastLine = new QAction(Q(UndoListLastLine(redo, 0)), list);
    lastLine_[redo] = UndoListLastLine(redo, 0);
    for (size_t i = 0; i < names.size(); ++i) {
        QAction* item = list->addAction(Q(names[i] + std::string(16, ' ')));
        connect(item, &QAction::hovered, this, [this, redo, lastLine, i] {
            lastLine_[redo] = UndoListLastLine(redo, int(i) + 1);
            lastLine->setText(Q(lastLine_[redo]));
        });
        connect(item, &QAction::triggered, this, [this, redo, i] {
            // Entry i stands for i + 1 steps: choosing the third one, i = 2, takes back three
            // steps in one go. Nothing is marked if the history reports that it did nothing.
            const int count = int(i) + 1;
            if (redo ? cxSSBook.History().Redo(count) : cxSSBook.History().Undo(count)) {
                cxSSBook.Repaint();
                Changed();
            }
        });
    }
    list->addAction(lastLine);
}

// The closing line of the list as last set, by opening it or pointing at an entry. The flag is
// used as the index: 0 for undo, 1 for redo.
std::string TFormEditarHojaCalc::UndoListLine(bool redo) const { return lastLine_[redo]; }

// Writes the selected block as text, with tabs between cells and a line end after each row, the
// last included: a block of two by two gives "1\t2\n3\t4\n". Paste reads the same form. In
// read-only state a cut still copies but removes nothing.
void TFormEditarHojaCalc::CopySelection(bool cut) {
    const sheet::TRange s = commands_.Selection;
    QString text;
    for (int r = s.Top; r <= s.Bottom; ++r) {
        for (int c = s.Left; c <= s.Right; ++c) {
            if (c > s.Left) text += '\t';
            text += Q(commands_.CellText(r, c));
        }
        text += '\n';
    }
    QApplication::clipboard()->setText(text);
    if (!cut || State.ReadOnly()) return;
    // The cells are emptied inside one call, so the sheet is repainted and marked once for the
    // whole block. This follows the clipboard step, which needs the old text.
    Structural([this, s] {
        for (int r = s.Top; r <= s.Bottom; ++r)
            for (int c = s.Left; c <= s.Right; ++c) commands_.SetCellText(r, c, "");
    });
}

void TFormEditarHojaCalc::Paste() {
    if (State.ReadOnly()) return;
    const QStringList lines = QApplication::clipboard()->text().split('\n');
    const sheet::TRange s = commands_.Selection;
    try {
        Structural([&] {
            // Writing starts at the top left cell of the selection, whose size does not matter.
            // Rows and columns that would fall beyond the sheet's limits are dropped without a
            // message.
            for (int i = 0; i < lines.size() && s.Top + i < sheet::kMaxRows; ++i) {
                // Text that ends in a line end splits into one empty string too many: "a\tb\n"
                // gives "a\tb" and "". Without this test the row below the pasted block would have
                // its first cell emptied. Empty lines in the middle are still written.
                if (i == lines.size() - 1 && lines[i].isEmpty()) break;
                const QStringList cells = lines[i].split('\t');
                for (int j = 0; j < cells.size() && s.Left + j < sheet::kMaxColumns; ++j)
                    commands_.SetCellText(s.Top + i, s.Left + j, S(cells[j]));
            }
        });
    } catch (const sheet::TFormulaError& e) {
        // The exception has left Structural before its repaint and change mark, yet the cells
        // ahead of the bad formula are already written. With an error in the third cell the first
        // two stay, so both steps are done here.
        cxSSBook.Repaint();
        Changed();
        Avisos::ShowMessageBox("", Excepciones::UserText(e), Avisos::mkWarning);
    }
}

void TFormEditarHojaCalc::SetPrintArea() {
    const sheet::TRange s = commands_.Selection;
    // A single cell is often just the cursor position, so it has to be confirmed. Refusing returns
    // before anything is set and keeps an area chosen earlier.
    if (s.Top == s.Bottom && s.Left == s.Right &&
        !Avisos::AskQuestion(
            "",
            "Vous avez sélectionné une seule cellule comme surface d'impression.\r\n\r\nSi cette sélection est "
            "correcte, cliquez sur Valider.\r\n\r\nSi vous avez sélectionné une seule cellule par erreur, cliquez "
            "sur Annuler, sélectionnez les cellules que vous désirez inclure, et ensuite cliquez une nouvelle fois "
            "sur \"Délimiter la surface d'impression\".",
            true, Avisos::mkConfirmation, Avisos::bsValidateCancel))
        return;
    // Stored as a copy, so selecting other cells later does not move the print area. PrintArea
    // tells whether the range counts; the range alone cannot say so.
    PrintAreaRange = s;
    PrintArea = true;
    RefreshStates();
    Avisos::ShowMessageBox("", "Seulement la surface d'impression sélectionnée sera montrée sur les rapports.",
                           Avisos::mkInformation);
}

void TFormEditarHojaCalc::ClearPrintArea() {
    // OpenFile and the change of sheet call this whether or not an area is set, and without one
    // there is nothing to refresh.
    if (!PrintArea) return;
    PrintArea = false;
    PrintAreaRange = {};
    RefreshStates();
}

// The callers take an empty result as no file chosen. A name typed without an extension gets "xls"
// from the dialog.
std::string TFormEditarHojaCalc::AskFileName(bool save) {
    QFileDialog dialog(this);
    dialog.setObjectName(save ? "DlgSalvarHoja" : "DlgAbrirHoja");
    dialog.setNameFilter(kXlsFilter);
    dialog.setDefaultSuffix("xls");
    return ChooseFile(dialog, save, Comun::Options().SpreadsheetLastFolder, "", "");
}

// Returns true only when the file was written. A cancelled dialog or a failed write returns false
// and leaves State as it was, so the changes still count as unsaved and SaveAndClose keeps the
// window open.
bool TFormEditarHojaCalc::SaveToFile(bool askName) {
    std::string path = askName ? AskFileName(true) : State.FileName();
    if (path.empty()) return false;
    try {
        sheet::SaveXlsFile(cxSSBook.Book(), path);
    } catch (const std::exception&) {
        Avisos::ShowMessageBox("", "Impossible d'écrire le fichier :\r\r" + path, Avisos::mkWarning);
        return false;
    }
    State.AfterDiskSave(path);
    RefreshStates();
    return true;
}

// An unchanged book passes without a question. Otherwise the verb completes the sentence, "ouvrir"
// from OpenFile and "éditer" from NewBook, and yes means that the changes may be lost.
bool TFormEditarHojaCalc::MayDiscardChanges(const std::string& verb) const {
    return !State.Changed() ||
           Avisos::AskQuestion("",
                               "La feuille de calcul a été modifiée.\r\rVoulez-vous ANNULER les changements et " + verb +
                                   " une nouvelle feuille de calcul ?",
                               true, Avisos::mkWarning, Avisos::bsYesNo);
}

void TFormEditarHojaCalc::OpenFile() {
    if (!MayDiscardChanges("ouvrir")) return;
    const std::string path = AskFileName(false);
    if (path.empty()) return;
    try {
        LoadingPanel->adjustSize();
        LoadingPanel->move((width() - LoadingPanel->width()) / 2, (height() - LoadingPanel->height()) / 2);
        LoadingProgress->setValue(0);
        LoadingPanel->show();
        LoadingPanel->raise();
        // Painted at once, because reading the file keeps the event loop from running and a normal
        // update would appear only after it.
        LoadingPanel->repaint();
        // Hides the panel however the block is left. When reading throws, this happens before the
        // handler runs, so the warning does not appear with the panel still up.
        struct THide {
            QWidget* Panel;
            ~THide() { Panel->hide(); }
        } hide{LoadingPanel};
        // Read into a separate workbook that replaces the shown one once it is complete, so the
        // control never holds half a file.
        sheet::TWorkbook read = sheet::LoadXlsFile(path);
        LoadingProgress->setValue(100);
        cxSSBook.Replace(std::move(read));
    } catch (const std::exception&) {
        cxSSBook.Clear(1);
        Avisos::ShowMessageBox(
            "", "Des données invalides ou incompatibles ont été trouvées dans ce fichier :\r\r" + path,
            Avisos::mkWarning);
    }
    State.AfterFileOpen(path);
    // The helper changes State only, so the control and its sheets are closed to editing here.
    if (KeepIncompleteBookReadOnly()) {
        cxSSBook.SetReadOnly(true);
        for (int i = 0; i < cxSSBook.SheetCount(); ++i) cxSSBook.SetSheetReadOnly(i, true);
    }
    ClearPrintArea();
    cxSSBook.Repaint();
    RefreshStates();
    RefreshFormatBar();
}

void TFormEditarHojaCalc::NewBook() {
    // Asked before anything is altered, so refusing leaves both the book and State as they were.
    if (!MayDiscardChanges("éditer")) return;
    State.AfterNew();
    cxSSBook.Clear(1);
    RefreshStates();
    RefreshFormatBar();
}

void TFormEditarHojaCalc::SaveAndClose() {
    // Without a table the editor works on files: the book goes to its file, asking for a name if
    // it has none, and the window closes only if that succeeded.
    if (!args_.Table) {
        if (SaveToFile(State.FileName().empty())) done(QDialog::Accepted);
        return;
    }
    if (!State.Editable()) return;
    // The flag tells whether a record is being added. If the save fails the window stays open with
    // the changes still marked, so the user can try again.
    if (!SaveWorkbookToRecord(cxSSBook, *args_.Table, State.Mode() == TSheetMode::Add, args_.ModuleId,
                              args_.RecordId))
        return;
    // State is updated before the window ends, since the close question depends on it and must not
    // treat the saved changes as pending.
    State.AfterRecordSave();
    RefreshStates();
    done(QDialog::Accepted);
}

// Runs the editor modally and returns whether it ended without discarding changes; false also
// means that an editor was already open. The table is used through a plain pointer, so it has to
// stay valid until the call returns.
bool EditarHojaCalcBd(int userId, const std::string& caption, std::function<std::string()> headerText,
                      std::function<std::string()> footerText, TSheetMode mode, TDataSet* table, int moduleId,
                      int recordId) {
    if (gEditorOpen) return false;
    gEditorOpen = true;
    // Resets the flag on every way out, exceptions included. Being declared before the form it is
    // destroyed after it, so a new editor cannot start until this one is gone.
    struct TOpen {
        ~TOpen() { gEditorOpen = false; }
    } open;
    // The two text functions are copied here, because they are needed again for the printing
    // set-up below, which then takes the originals by move.
    TSpreadsheetEditorArgs args{userId, caption, headerText, footerText, mode, table, moduleId, recordId};
    auto form = MakeForm<TFormEditarHojaCalc>(std::move(args));
    UtilDevExpress::SetupSpreadsheet(form->cxSSBook, *form,
                                     {.UserId = userId,
                                      .Title = caption,
                                      .Printer = new UtilDevExpress::TComponentPrinter(form.get()),
                                      .HeaderTextFn = std::move(headerText),
                                      .FooterTextFn = std::move(footerText)});
    ui::CurrentDialogs().ExecModal(*form);
    // Read while the form still exists; the close query handler set it during the modal run.
    return form->ClosedWithOk;
}

}  // namespace vesora::notes
