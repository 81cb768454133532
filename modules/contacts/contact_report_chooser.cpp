/*
 * Builds and runs the modal dialog that prints the contacts query as lists, labels, envelopes or
 * letters. InformesDirecciones notes the query's order and record, shows the dialog and puts both
 * back when it ends; the OnShow and OnClose hooks load the controls from the option record and
 * close the panels. A run goes through BtnVisualizarClick, which reorders the query if needed,
 * stores the choices, drops the former preview, builds the active tab's report and hands it to
 * Output. Reports stay in members because a preview may still be drawing them.
 */
#include "modules/contacts/contact_report_chooser.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include "data/data_module.h"
#include "foundation/cursor_stack.h"
#include "foundation/options/comun.h"
#include "foundation/standard_questions.h"
#include "foundation/windows/report_preview.h"
#include "modules/contacts/contact_report_lists.h"
#include "modules/contacts/contact_report_papers.h"
#include "modules/contacts/envelope_report.h"
#include "modules/contacts/label_panel.h"
#include "modules/contacts/label_report.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/os/string_list.h"
#include "platform/ui/qt_paint.h"
#include "platform/ui/ui_services.h"

namespace vesora::contacts {

namespace {

using ui::Q;

constexpr int kHelpReports = 3250;
// Position is meaning here: cbCampo1 and cbCampo2 are filled in this order, their indexes are
// stored in the options, and a run turns them back into field names. Index 2, for example, is
// Movil. Reordering would change what saved choices print.
const char* const kColumnFields[] = {"Telefono", "Telefono2", "Movil", "Fax", "sEmailPpal", "sWebPpal"};
// The position becomes the button id, the stored rgInforme value and the kind given to
// TFormQRepTelefonos: 0 is the full report, 1 the telephone list, 2 and 3 the two pocket lists.
const char* const kKinds[] = {"Liste des &adresses (toutes les informations)", "Liste des &téléphones (seulement les téléphones)",
                              "Liste de &poche (à mettre dans le portefeuille)",
                              "Liste de poche &minimale (à mettre dans le portefeuille)"};
// Each position is the order number passed to RebuildContactsQuery and compared with
// CurrentContactOrder, so Groupe is 0 and Code is 6.
const char* const kOrders = "Groupe;Nom complet;Entreprise;Prénom;Second prénom;Nom;Code";

QComboBox* Combo(QWidget* owner, const char* name) {
    auto* box = new QComboBox(owner);
    box->setObjectName(QString::fromUtf8(name));
    return box;
}

QCheckBox* Check(QWidget* owner, const char* name, const char* caption) {
    auto* box = new QCheckBox(QString::fromUtf8(caption), owner);
    box->setObjectName(QString::fromUtf8(name));
    return box;
}

QPushButton* Button(QWidget* owner, const char* name, const char* caption) {
    auto* button = new QPushButton(QString::fromUtf8(caption), owner);
    button->setObjectName(QString::fromUtf8(name));
    return button;
}

void FillPapers(QComboBox* box) {
    for (const std::string& name : PaperNames()) box->addItem(Q(name));
}

// The paper of a list report by index; 0 keeps the report's own.
void UsePaper(report::TQuickRep& report, int index) {
    // Also catches -1, the index of a combo with nothing selected.
    if (index <= 0) return;
    const TPaperSize paper = PaperByIndex(index, 0);
    report.Page.PaperSize = report::TQRPaperSize::Custom;
    report.Page.Width = paper.Width;
    report.Page.Length = paper.Length;
}

}  // namespace

TFormSelecInformeDirecciones::TFormSelecInformeDirecciones(TFormModuloDatos& data, QWidget* owner)
    : tFormBase(owner), data_(data) {
    setObjectName(QStringLiteral("FormSelecInformeDirecciones"));
    fIgnorarIdioma = true;
    HelpContext = kHelpReports;
    setWindowTitle(QStringLiteral("Rapports d'adresses"));
    setFixedSize(600, 525);
    auto* layout = new QVBoxLayout(this);
    auto* info = new QLabel(QStringLiteral("Sélectionnez le type de rapport que vous désirez obtenir"), this);
    info->setObjectName(QStringLiteral("PanelInfo"));
    layout->addWidget(info);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(PageControl, 1);

    // Reports.
    auto* reports = new QWidget(PageControl);
    auto* reportsLayout = new QGridLayout(reports);
    auto* kinds = new QGroupBox(QStringLiteral(" Type de rapport "), reports);
    auto* kindsLayout = new QVBoxLayout(kinds);
    rgInforme = new QButtonGroup(this);
    rgInforme->setObjectName(QStringLiteral("rgInforme"));
    for (int i = 0; i < 4; ++i) {
        auto* radio = new QRadioButton(QString::fromUtf8(kKinds[i]), kinds);
        radio->setObjectName(QStringLiteral("rgInforme%1").arg(i));
        rgInforme->addButton(radio, i);
        kindsLayout->addWidget(radio);
    }
    auto* orders = new QGroupBox(QStringLiteral(" Trié par "), reports);
    auto* ordersLayout = new QVBoxLayout(orders);
    rgOrden = new QButtonGroup(this);
    rgOrden->setObjectName(QStringLiteral("rgOrden"));
    int order = 0;
    for (const QString& name : QString::fromUtf8(kOrders).split(QLatin1Char(';'))) {
        auto* radio = new QRadioButton(name, orders);
        radio->setObjectName(QStringLiteral("rgOrden%1").arg(order));
        rgOrden->addButton(radio, order++);
        ordersLayout->addWidget(radio);
    }
    reportsLayout->addWidget(kinds, 0, 0);
    reportsLayout->addWidget(orders, 0, 1);
    auto* settings = new QGroupBox(QStringLiteral(" Configuration du rapport "), reports);
    auto* settingsLayout = new QVBoxLayout(settings);
    pcInforme = new QStackedWidget(settings);
    pcInforme->setObjectName(QStringLiteral("pcInforme"));
    settingsLayout->addWidget(pcInforme);
    reportsLayout->addWidget(settings, 1, 0, 1, 2);

    auto* tsDirecciones = new QWidget(pcInforme);
    auto* direcciones = new QGridLayout(tsDirecciones);
    auto* sectionsLabel =
        new QLabel(QStringLiteral("&Sélectionnez les informations à imprimer dans le rapport des adresses"), tsDirecciones);
    direcciones->addWidget(sectionsLabel, 0, 0, 1, 3);
    clbParamInfDirecc = new QListWidget(tsDirecciones);
    clbParamInfDirecc->setObjectName(QStringLiteral("clbParamInfDirecc"));
    sectionsLabel->setBuddy(clbParamInfDirecc);
    clbParamInfDirecc->setViewMode(QListView::ListMode);
    for (const std::string& name : SectionNames()) {
        auto* item = new QListWidgetItem(Q(name), clbParamInfDirecc);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    connect(clbParamInfDirecc, &QListWidget::itemClicked, this, [](QListWidgetItem* item) {
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    direcciones->addWidget(clbParamInfDirecc, 1, 0, 1, 3);
    BtnTodas = Button(tsDirecciones, "BtnTodas", "T&outes");
    BtnNinguna = Button(tsDirecciones, "BtnNinguna", "Auc&une");
    BtnValDef = Button(tsDirecciones, "BtnValDef", "Valeurs par déf&aut");
    direcciones->addWidget(BtnTodas, 2, 0);
    direcciones->addWidget(BtnNinguna, 2, 1);
    direcciones->addWidget(BtnValDef, 2, 2);
    chbPagNuevaQRepDirecciones = Check(tsDirecciones, "chbPagNuevaQRepDirecciones", "&Présenter chaque nouveau groupe sur une nouvelle page");
    direcciones->addWidget(chbPagNuevaQRepDirecciones, 3, 0, 1, 3);
    pcInforme->addWidget(tsDirecciones);

    auto* tsTelefonos = new QWidget(pcInforme);
    auto* telefonos = new QFormLayout(tsTelefonos);
    chbOtrosTfnos = Check(tsTelefonos, "chbOtrosTfnos", "Imprimer &les téléphones supplémentaires de chaque contact");
    chbPagNuevaQRepTelefonos = Check(tsTelefonos, "chbPagNuevaQRepTelefonos", "&Présenter chaque nouveau groupe sur une nouvelle page");
    cbOrientacion = Combo(tsTelefonos, "cbOrientacion");
    cbOrientacion->addItems({QStringLiteral("Portrait"), QStringLiteral("Paysage")});
    cbPapelDirecc = Combo(tsTelefonos, "cbPapelDirecc");
    FillPapers(cbPapelDirecc);
    LblPapelDirecc = new QLabel(QStringLiteral("T&aille du papier"), tsTelefonos);
    LblPapelDirecc->setBuddy(cbPapelDirecc);
    telefonos->addRow(chbOtrosTfnos);
    telefonos->addRow(chbPagNuevaQRepTelefonos);
    telefonos->addRow(QStringLiteral("&Orientation du papier"), cbOrientacion);
    telefonos->addRow(LblPapelDirecc, cbPapelDirecc);
    pcInforme->addWidget(tsTelefonos);

    auto* tsBolsillo = new QWidget(pcInforme);
    auto* bolsillo = new QFormLayout(tsBolsillo);
    chbOtrosTfnosMini = Check(tsBolsillo, "chbOtrosTfnosMini", "Imprimer &les téléphones supplémentaires de chaque contact");
    chbNotasBolsillo = Check(tsBolsillo, "chbNotasBolsillo", "Imp&rimer les notes de poche");
    cbCampo1 = Combo(tsBolsillo, "cbCampo1");
    cbCampo2 = Combo(tsBolsillo, "cbCampo2");
    if (TDataSet* query = data_.GetModuleQuery(2))
        for (const char* field : kColumnFields) {
            std::string caption = CaptionOf(*query, field);
            // Drops the caption's last character. CaptionOf must not return an empty string here,
            // as pop_back needs at least one character.
            caption.pop_back();
            cbCampo1->addItem(Q(caption));
        }
    for (int i = 0; i < cbCampo1->count(); ++i) cbCampo2->addItem(cbCampo1->itemText(i));
    cbPapelBolsillo = Combo(tsBolsillo, "cbPapelBolsillo");
    FillPapers(cbPapelBolsillo);
    bolsillo->addRow(chbOtrosTfnosMini);
    bolsillo->addRow(chbNotasBolsillo);
    bolsillo->addRow(QStringLiteral("&Premier champ"), cbCampo1);
    bolsillo->addRow(QStringLiteral("&Second champ"), cbCampo2);
    bolsillo->addRow(QStringLiteral("T&aille du papier"), cbPapelBolsillo);
    pcInforme->addWidget(tsBolsillo);
    PageControl->addTab(reports, QStringLiteral("Rapports"));

    // The tabs end up as 0 reports, 1 labels, 2 envelopes and 3 letters. BtnVisualizarClick
    // switches on these numbers, and the help contexts below are listed in the same order.
    Etiquetas = new TFormEtiquetas(PageControl);
    Sobres = new TFormSobres(ekEnvelopes, PageControl);
    Cartas = new TFormSobres(ekLetters, PageControl);
    PageControl->addTab(Etiquetas, QStringLiteral("Étiquettes"));
    PageControl->addTab(Sobres, QStringLiteral("Enveloppes"));
    PageControl->addTab(Cartas, QStringLiteral("Lettres"));

    auto* buttons = new QHBoxLayout;
    BtnVisualizar = Button(this, "BtnVisualizar", "&Aperçu");
    BtnVisualizar->setDefault(true);
    BtnImprimir = Button(this, "BtnImprimir", "&Imprimer");
    BtnCancelar = Button(this, "BtnCancelar", "&Annuler");
    buttons->addStretch();
    buttons->addWidget(BtnVisualizar);
    buttons->addWidget(BtnImprimir);
    buttons->addWidget(BtnCancelar);
    layout->addLayout(buttons);

    // idClicked comes from user clicks, not from setChecked, so code that checks a button itself
    // must call UpdatePages, as ShowChooser does.
    connect(rgInforme, &QButtonGroup::idClicked, this, [this] { UpdatePages(); });
    connect(cbOrientacion, &QComboBox::currentIndexChanged, this, [this] { UpdatePages(); });
    connect(BtnTodas, &QPushButton::clicked, this, [this] { SetSectionSet(kAllSections); });
    connect(BtnNinguna, &QPushButton::clicked, this, [this] { SetSectionSet(0); });
    // The default sections have their own option, clbParamInfDirecc; the sections last used are
    // kept apart in ContactsReportSections, so a run does not change the defaults.
    connect(BtnValDef, &QPushButton::clicked, this, [this] { SetSectionSet(Comun::Options().clbParamInfDirecc.Get()); });
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int tab) {
        static const int contexts[] = {3250, 2490, 2491, 2493};
        HelpContext = contexts[std::clamp(tab, 0, 3)];
        for (QPushButton* button : {BtnTodas, BtnNinguna, BtnValDef}) button->setEnabled(tab == 0);
    });
    connect(BtnVisualizar, &QPushButton::clicked, this, [this] { BtnVisualizarClick(false); });
    connect(BtnImprimir, &QPushButton::clicked, this, [this] { BtnVisualizarClick(true); });
    connect(BtnCancelar, &QPushButton::clicked, this, [this] { CloseForm(); });
    // The preview window is remembered so that the next run or the destructor can delete it while
    // its report still exists. A caller that replaces ShowReport takes over that care, as preview_
    // is then not set.
    ShowReport = [this](report::TQuickRep& report) {
        preview_ = QRepPreview::PreviewReport(report, true, true, this).data();
    };
    OnShow = [this] { ShowChooser(); };
    OnClose = [this](TCloseAction&) { CloseChooser(); };
    PageControl->setCurrentIndex(0);
}

// The body runs before the members are destroyed, so the preview goes while the reports it draws
// are still there. If the window was already deleted, the QPointer is null and the delete does
// nothing.
TFormSelecInformeDirecciones::~TFormSelecInformeDirecciones() { delete preview_.data(); }

// Row i of the list is bit i of the set: rows 0 and 2 checked give 1 + 4 = 5. Rows from
// rsSectionCount on are left out.
TSectionSet TFormSelecInformeDirecciones::SectionSet() const {
    TSectionSet sections = 0;
    for (int i = 0; i < clbParamInfDirecc->count() && i < rsSectionCount; ++i)
        if (clbParamInfDirecc->item(i)->checkState() == Qt::Checked) sections |= 1u << i;
    return sections;
}

void TFormSelecInformeDirecciones::SetSectionSet(TSectionSet sections) {
    for (int i = 0; i < clbParamInfDirecc->count() && i < rsSectionCount; ++i)
        clbParamInfDirecc->item(i)->setCheckState(Has(sections, i) ? Qt::Checked : Qt::Unchecked);
}

void TFormSelecInformeDirecciones::UpdatePages() {
    const int kind = std::max(rgInforme->checkedId(), 0);
    // The two pocket lists, kinds 2 and 3, share the third page.
    pcInforme->setCurrentIndex(kind == 0 ? 0 : kind == 1 ? 1 : 2);
    // The paper choice is shown for landscape alone, because BtnVisualizarClick applies it to the
    // telephone list in that case only; in portrait the list keeps its own paper.
    const bool landscape = cbOrientacion->currentIndex() == 1;
    LblPapelDirecc->setVisible(landscape);
    cbPapelDirecc->setVisible(landscape);
}

void TFormSelecInformeDirecciones::ShowChooser() {
    reportRun_ = false;
    TOptionRecord& options = Comun::Options();
    const bool remember = options.chbParamVentanas;
    Etiquetas->CargarConfigEtiquetas(&options.ContactsLabelSheet, remember);
    Sobres->CargarConfigSobres(&options.ContactsEnvelope, remember);
    Cartas->CargarConfigSobres(&options.ContactsLetter, remember);
    BtnVisualizar->setFocus();
    if (QAbstractButton* order = rgOrden->button(data_.CurrentContactOrder)) order->setChecked(true);
    // A stored index may not fit the combo; anything outside its range falls back to the first
    // item. With six columns, a stored 6 becomes 0 and a stored 5 stays.
    const auto index = [](QComboBox* box, int value) { box->setCurrentIndex(value >= 0 && value < box->count() ? value : 0); };
    // Stored choices are taken only when remembering is on and ContactsReportSaved is not 0, as
    // StoreSettings leaves it after a run; otherwise the fixed starting values below apply.
    if (remember && options.ContactsReportSaved.Get() != 0) {
        if (QAbstractButton* kind = rgInforme->button(std::min<int>(options.rgInforme.Get(), 3))) kind->setChecked(true);
        SetSectionSet(options.ContactsReportSections.Get());
        index(cbPapelDirecc, options.cbPapelDirecc.Get());
        index(cbOrientacion, options.cbOrientacion.Get());
        chbOtrosTfnos->setChecked(options.chbOtrosTfnos);
        chbOtrosTfnosMini->setChecked(options.chbOtrosTfnosMini);
        chbNotasBolsillo->setChecked(options.chbNotasBolsillo);
        index(cbCampo1, options.cbCampo1.Get());
        index(cbCampo2, options.cbCampo2.Get());
        index(cbPapelBolsillo, options.cbPapelBolsillo.Get());
        chbPagNuevaQRepDirecciones->setChecked(options.chbPagNuevaQRepDirecciones);
        chbPagNuevaQRepTelefonos->setChecked(options.chbPagNuevaQRepTelefonos);
    } else {
        rgInforme->button(0)->setChecked(true);
        SetSectionSet(options.clbParamInfDirecc.Get());
        cbPapelDirecc->setCurrentIndex(kPaperA5);
        cbOrientacion->setCurrentIndex(0);
        chbOtrosTfnos->setChecked(true);
        chbOtrosTfnosMini->setChecked(true);
        chbNotasBolsillo->setChecked(true);
        index(cbCampo1, 0);
        // Starts with Telefono in the first column and Movil, index 2 of kColumnFields, in the
        // second, so the two differ.
        index(cbCampo2, 2);
        cbPapelBolsillo->setCurrentIndex(kPaperA5);
    }
    // Must come last: it reads the checked kind and the orientation set above, and setChecked does
    // not emit idClicked.
    UpdatePages();
}

// Runs from OnClose. reportRun_ becomes true at the first run and stays so until the next
// ShowChooser, whatever later runs do.
void TFormSelecInformeDirecciones::CloseChooser() {
    // Layouts are kept only when a report was run during this showing.
    Etiquetas->SaveLayout = reportRun_;
    Sobres->SaveLayout = reportRun_;
    Cartas->SaveLayout = reportRun_;
    Etiquetas->ClosePanel();
    Sobres->ClosePanel();
    Cartas->ClosePanel();
}

// Runs before the report is built, so the choices are kept even when the report is refused or the
// print question is answered no. The order in rgOrden is not among them.
void TFormSelecInformeDirecciones::StoreSettings() {
    TOptionRecord& options = Comun::Options();
    options.ContactsReportSaved = 1;
    // The cast to an unsigned byte would turn -1, no selection, into 255, so max lifts it to 0
    // first.
    options.rgInforme = static_cast<std::uint8_t>(std::max(rgInforme->checkedId(), 0));
    options.ContactsReportSections = SectionSet();
    options.cbOrientacion = static_cast<std::uint8_t>(cbOrientacion->currentIndex());
    options.cbPapelDirecc = static_cast<std::uint8_t>(cbPapelDirecc->currentIndex());
    options.chbOtrosTfnos = chbOtrosTfnos->isChecked();
    options.chbOtrosTfnosMini = chbOtrosTfnosMini->isChecked();
    options.chbNotasBolsillo = chbNotasBolsillo->isChecked();
    options.cbCampo1 = static_cast<std::uint8_t>(std::max(cbCampo1->currentIndex(), 0));
    options.cbCampo2 = static_cast<std::uint8_t>(std::max(cbCampo2->currentIndex(), 0));
    options.cbPapelBolsillo = static_cast<std::uint8_t>(cbPapelBolsillo->currentIndex());
    options.chbPagNuevaQRepDirecciones = chbPagNuevaQRepDirecciones->isChecked();
    options.chbPagNuevaQRepTelefonos = chbPagNuevaQRepTelefonos->isChecked();
    Comun::SaveOptions();
}

// A preview may still be using the report after this returns, so the report must be one that a
// member keeps alive. Printing asks first and does nothing when the answer is no.
void TFormSelecInformeDirecciones::Output(report::TQuickRep& report, bool print) {
    if (!print) {
        if (ShowReport) ShowReport(report);
        return;
    }
    if (UtilSistema::ConfirmPrint("")) report.Print();
}

// Takes the address of the record the query stands on at the time of the call, so whoever calls
// must have moved the query to the right contact. Without a query, memo is left as it was.
void TFormSelecInformeDirecciones::FillAddressLines(std::vector<std::string>& memo, int indent, int blankLines) {
    TDataSet* query = data_.GetModuleQuery(2);
    if (query == nullptr) return;
    TStringList lines;
    data_.BuildMailingAddressLines(*query, lines);
    std::vector<std::string> address;
    for (int i = 0; i < lines.Count(); ++i) address.push_back(lines.Get(i));
    AddLabelLines(address, indent, blankLines, memo);
}

void TFormSelecInformeDirecciones::BtnVisualizarClick(bool print) {
    TDataSet* query = data_.GetModuleQuery(2);
    if (query == nullptr) return;
    // Marks the run on every way out below, be it a normal return, a refusal or an exception, so
    // CloseChooser sets SaveLayout on the panels. The early return above, without a query, does
    // not count as a run.
    struct TRunEnd {
        bool& run;
        ~TRunEnd() { run = true; }
    } end{reportRun_};
    const int order = std::max(rgOrden->checkedId(), 0);
    // The query is rebuilt before any report is made, because the list reports copy
    // CurrentContactOrder for their group headings when they are set up. The filter is passed on
    // unchanged.
    if (order != data_.CurrentContactOrder) {
        data_.RebuildContactsQuery(*query, order, data_.CurrentContactFilter, true);
        if (!query->Active()) query->Open();
    }
    StoreSettings();
    // The former preview shows a report about to be replaced.
    delete preview_.data();
    switch (PageControl->currentIndex()) {
        case 0: {
            const int kind = std::max(rgInforme->checkedId(), 0);
            if (kind == 0) {
                full_ = std::make_unique<TFormQRepDirecciones>(data_, *query, SectionSet(),
                                                               chbPagNuevaQRepDirecciones->isChecked());
                Output(full_->QRepDirecciones, print);
                return;
            }
            list_ = std::make_unique<TFormQRepTelefonos>(data_, *query, kind);
            if (kind == 1) {
                list_->OtherPhones = chbOtrosTfnos->isChecked();
                list_->NewPagePerGroup = chbPagNuevaQRepTelefonos->isChecked();
            } else {
                // The clamp matches the six entries of kColumnFields: -1 from an empty combo gives
                // Telefono, 2 gives Movil.
                list_->Field1 = kColumnFields[std::clamp(cbCampo1->currentIndex(), 0, 5)];
                list_->Field2 = kColumnFields[std::clamp(cbCampo2->currentIndex(), 0, 5)];
                list_->OtherPhones = chbOtrosTfnosMini->isChecked();
                list_->PocketNotes = chbNotasBolsillo->isChecked();
            }
            // Setup comes after the fields above, as it reads Field1, Field2 and NewPagePerGroup
            // at once, and before the page changes below, as it sets the paper of a pocket list
            // itself and would overwrite them.
            list_->Setup();
            report::TQuickRep& report = list_->QRepTelefonos;
            if (kind == 1) {
                if (cbOrientacion->currentIndex() == 1) {
                    report.Page.Orientation = report::TQROrientation::poLandscape;
                    UsePaper(report, cbPapelDirecc->currentIndex());
                }
            } else {
                UsePaper(report, cbPapelBolsillo->currentIndex());
            }
            Output(report, print);
            return;
        }
        case 1: {
            labels_ = std::make_unique<TFormQRepEtiquetas>();
            // An empty string means the report is ready; otherwise it is the text to show, and
            // nothing is output.
            const std::string refusal = labels_->PrepararInformeEtiquetas(
                Etiquetas->Settings(), *query,
                [this](std::vector<std::string>& memo, int indent, int blank) { FillAddressLines(memo, indent, blank); });
            if (!refusal.empty()) {
                Avisos::ShowMessageBox("Étiquettes", refusal, Avisos::mkError);
                return;
            }
            Output(labels_->QRepEtiquetas, print);
            return;
        }
        case 2:
        case 3: {
            TFormSobres* panel = PageControl->currentIndex() == 2 ? Sobres : Cartas;
            envelopes_ = std::make_unique<TFormQRepSobres>();
            const std::string refusal = envelopes_->PrepareReport(
                panel->Settings(), panel->Kind(), *query,
                [this](std::vector<std::string>& memo) { FillAddressLines(memo, 0, 0); });
            if (!refusal.empty()) {
                Avisos::ShowMessageBox(EnvelopeReportTitle(panel->Kind()), refusal, Avisos::mkError);
                return;
            }
            Output(envelopes_->QRepSobres, print);
            return;
        }
        default: return;
    }
}

// Blocks until the dialog closes. Reports move the query through its records meanwhile, so the
// order and record noted first are put back by TRestore afterwards, even when an exception leaves
// the call.
void TFormSelecInformeDirecciones::InformesDirecciones() {
    TDataSet* query = data_.GetModuleQuery(2);
    const int order = data_.CurrentContactOrder;
    // 0 stands for no record to return to; TRestore then skips Locate.
    int current = 0;
    if (query != nullptr) {
        // Keeps attached controls from following the query while reports walk through it.
        // EnableControls in TRestore is the matching call.
        query->DisableControls();
        if (query->Active() && !query->IsEmpty()) current = query->FieldByName("IdRegistro")->AsInteger();
    }
    struct TRestore {
        TFormSelecInformeDirecciones& chooser;
        TDataSet* query;
        int order, current;
        ~TRestore() {
            if (query == nullptr) return;
            // An exception leaving a destructor would end the program, so failures while restoring
            // are swallowed here and EnableControls is still reached.
            try {
                TFormModuloDatos& data = chooser.data_;
                // The steps depend on each other: the query may be closed after a rebuild, and
                // Locate needs it open. The filter used is the current one.
                if (data.CurrentContactOrder != order) data.RebuildContactsQuery(*query, order, data.CurrentContactFilter, true);
                if (!query->Active()) query->Open();
                if (current != 0) query->Locate("IdRegistro", Variant(current), {});
            } catch (...) {
            }
            query->EnableControls();
        }
    } restore{*this, query, order, current};
    ui::CurrentDialogs().ExecModal(*this);
}

}  // namespace vesora::contacts
