// The cards report dialog.
#include "modules/notes/form_selec_informe_fichas.h"

#include <algorithm>

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "data/data_module.h"
#include "foundation/cursor_stack.h"
#include "foundation/message_boxes.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "foundation/standard_questions.h"
#include "foundation/windows/report_preview.h"
#include "modules/contacts/envelope_report.h"
#include "modules/contacts/label_panel.h"
#include "modules/contacts/label_report.h"
#include "modules/notes/card_report.h"
#include "modules/notes/cards_rules.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/ui/dialog_service.h"
#include "platform/ui/ui_services.h"

namespace vesora {

namespace {

// Lets the user preview or print the cards as a list, labels, envelopes or letters, one tab page
// for each. ShowReportDialog loads the stored choices, runs the dialog and afterwards puts the
// list's order and current card back. Both output buttons lead to BtnVisualizarClick, which sorts
// the cards query, stores the choices, builds the report of the current page and hands it to
// Output. The reports are kept in members because a preview may outlast the click, so the former
// preview is deleted before its report is replaced.
QRadioButton* Choice(QWidget* box, QButtonGroup* group, int id, const char* name, const char* caption) {
    auto* button = new QRadioButton(QString::fromUtf8(caption), box);
    button->setObjectName(name);
    group->addButton(button, id);
    box->layout()->addWidget(button);
    return button;
}

QPushButton* Button(QWidget* owner, const char* name, const char* caption) {
    auto* button = new QPushButton(QString::fromUtf8(caption), owner);
    button->setObjectName(name);
    return button;
}

// A missing field and a null one both give an empty string, so callers need not tell them apart.
std::string FieldText(TDataSet& data, const char* name) {
    TField* field = data.FindField(name);
    return field == nullptr || field->IsNull() ? std::string() : field->AsString();
}

}  // namespace

TFormSelecInformeFichas::TFormSelecInformeFichas(TFormModuloDatos& data, TDataSet& cards, QWidget* parent)
    : QDialog(parent), data_(data), cards_(cards) {
    setObjectName("FormSelecInformeFichas");
    setWindowTitle("Rapports des fiches");
    auto* layout = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName("PageControl");
    layout->addWidget(PageControl, 1);

    auto* reports = new QWidget;
    reports->setObjectName("tsInformes");
    auto* reportsLayout = new QHBoxLayout(reports);
    auto* kindBox = new QGroupBox(QStringLiteral(" Type de rapport "), reports);
    kindBox->setObjectName("rgTipoInforme");
    // Choice adds its button to the box's layout, so the layout must be set before the first call.
    new QVBoxLayout(kindBox);
    rgTipoInforme = new QButtonGroup(this);
    Choice(kindBox, rgTipoInforme, 0, "rbResumido", "&Résumé")->setChecked(true);
    Choice(kindBox, rgTipoInforme, 1, "rbDetallado", "&Détaillé");
    chbNotasAnchuraPag = new QCheckBox("&Ajuster la largeur du champ notes à la largeur de la page", kindBox);
    chbNotasAnchuraPag->setObjectName("chbNotasAnchuraPag");
    // Matches the summary choice checked above; the option applies to the detailed report only.
    chbNotasAnchuraPag->setEnabled(false);
    kindBox->layout()->addWidget(chbNotasAnchuraPag);
    auto* orderBox = new QGroupBox(QStringLiteral(" Trié par "), reports);
    orderBox->setObjectName("rgOrden");
    new QVBoxLayout(orderBox);
    rgOrden = new QButtonGroup(this);
    // These ids are the order numbers themselves: they are compared with CurrentCardOrder and
    // passed to RebuildCardsQuery, so they must not be renumbered alone.
    Choice(orderBox, rgOrden, 0, "rbOrdenGrupo", "&Groupe");
    Choice(orderBox, rgOrden, 1, "rbOrdenDescripcion", "D&escription");
    Choice(orderBox, rgOrden, 2, "rbOrdenFecha", "&Date");
    reportsLayout->addWidget(kindBox);
    reportsLayout->addWidget(orderBox);
    PageControl->addTab(reports, QStringLiteral("Rapports"));

    // Made without a parent, as addTab gives the page to the tab widget, which then owns it.
    // BtnVisualizarClick relies on the order in which the tabs are added.
    Etiquetas = new contacts::TFormEtiquetas;
    PageControl->addTab(Etiquetas, QStringLiteral("Étiquettes"));
    // 0 makes the envelopes panel and 1 the letters panel; the title of a refusal message is later
    // picked by this kind.
    Sobres = new contacts::TFormSobres(0);
    PageControl->addTab(Sobres, QStringLiteral("Enveloppes"));
    Cartas = new contacts::TFormSobres(1);
    PageControl->addTab(Cartas, QStringLiteral("Lettres"));

    auto* buttons = new QHBoxLayout;
    BtnVisualizar = Button(this, "BtnVisualizar", "&Aperçu");
    BtnVisualizar->setDefault(true);
    BtnImprimir = Button(this, "BtnImprimir", "&Imprimer");
    BtnCancelar = Button(this, "BtnCancelar", "&Fermer");
    buttons->addStretch();
    for (QPushButton* button : {BtnVisualizar, BtnImprimir, BtnCancelar}) buttons->addWidget(button);
    layout->addLayout(buttons);

    // The help follows the page: reports, labels, envelopes, letters.
    setProperty("HelpContext", 3850);
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int page) {
        // One context per tab, in tab order. The signal gives -1 when no page is left, which the
        // clamp turns into 0.
        static const int contexts[] = {3850, 2490, 2491, 2493};
        setProperty("HelpContext", contexts[std::clamp(page, 0, 3)]);
    });
    // The signal comes for the button going off and for the one coming on, so the handler reads
    // the checked id instead of the arguments.
    connect(rgTipoInforme, &QButtonGroup::idToggled, this,
            [this] { chbNotasAnchuraPag->setEnabled(rgTipoInforme->checkedId() == 1); });
    connect(BtnVisualizar, &QPushButton::clicked, this, [this] { BtnVisualizarClick(false); });
    connect(BtnImprimir, &QPushButton::clicked, this, [this] { BtnVisualizarClick(true); });
    connect(BtnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    ShowReport = [this](report::TQuickRep& report) {
        preview_ = QRepPreview::PreviewReport(report, true, true, this).data();
    };
}

// The preview goes first: it shows a report held in a member, and members are destroyed after this
// body.
TFormSelecInformeFichas::~TFormSelecInformeFichas() { delete preview_.data(); }

void TFormSelecInformeFichas::ShowReportDialog() {
    const int order = data_.CurrentCardOrder;
    TField* key = cards_.FindField("IdRegistro");
    // 0 stands for no card to return to, either because the list is empty or because it has no key
    // field.
    const int current = key != nullptr && !cards_.IsEmpty() ? key->AsInteger() : 0;
    cards_.DisableControls();
    // Puts the list back on every way out of the method, including an exception. The order is
    // restored before the card is located, because rebuilding the query loses the position. Errors
    // are caught inside, as one leaving a destructor would end the program, and EnableControls
    // stands outside the try so that it always pairs with DisableControls.
    struct TRestore {
        TFormSelecInformeFichas& dialog;
        int order;
        int current;
        ~TRestore() {
            try {
                TDataSet& cards = dialog.cards_;
                if (dialog.data_.CurrentCardOrder != order)
                    dialog.data_.RebuildCardsQuery(cards, order, dialog.data_.CurrentCardFilter, true);
                if (current > 0 && cards.Active()) cards.Locate("IdRegistro", Variant(current), {});
            } catch (...) {  // the window shows the list as it stands
            }
            dialog.cards_.EnableControls();
        }
    } restore{*this, order, current};

    // The stored choices and layouts.
    TOptionRecord& options = Comun::Options();
    const bool remember = options.chbParamVentanas;
    // Without the option, or with another mark, the buttons stay as they were last set. A stored
    // type of 1 selects the detailed report and other values the summary.
    if (remember && options.CardsSaved == 255) {
        rgTipoInforme->button(options.CardsReport_rgTipoInforme == 1 ? 1 : 0)->setChecked(true);
        chbNotasAnchuraPag->setChecked(options.CardsReport_chbNotasAnchuraPag);
    }
    // Set here as well, because checking a button that is already checked emits no toggle.
    chbNotasAnchuraPag->setEnabled(rgTipoInforme->checkedId() == 1);
    // The group returns null for an unknown id, so the order is clamped first; the buttons must
    // cover 0 to kCardOrders - 1.
    rgOrden->button(std::clamp(order, 0, Fichas::kCardOrders - 1))->setChecked(true);
    Etiquetas->CargarConfigEtiquetas(&options.CardsLabelSheet, remember);
    Sobres->CargarConfigSobres(&options.CardsEnvelope, remember);
    Cartas->CargarConfigSobres(&options.CardsLetter, remember);
    BtnVisualizar->setFocus();
    // Cleared for each showing, so that a report from an earlier one does not make the panels keep
    // their layouts.
    reportMade_ = false;
    ui::CurrentDialogs().ExecModal(*this);
    // The panels keep their layouts only when a report was made meanwhile.
    Etiquetas->SaveLayout = reportMade_;
    Sobres->SaveLayout = reportMade_;
    Cartas->SaveLayout = reportMade_;
    // The panels are closed only after SaveLayout is set on them, so that the decision is in place
    // by then.
    Etiquetas->ClosePanel();
    Sobres->ClosePanel();
    Cartas->ClosePanel();
}

void TFormSelecInformeFichas::StoreSettings() {
    TOptionRecord& options = Comun::Options();
    // With no button checked the id is -1, which would be stored as 255 in the byte; max makes it
    // 0, the summary.
    options.CardsReport_rgTipoInforme = static_cast<std::uint8_t>(std::max(rgTipoInforme->checkedId(), 0));
    options.CardsReport_chbNotasAnchuraPag = chbNotasAnchuraPag->isChecked();
    Comun::SaveOptions();
}

// A preview needs the report prepared before it is shown, while printing first asks the user and
// does nothing if the answer is no.
void TFormSelecInformeFichas::Output(report::TQuickRep& report, bool print) {
    if (!print) {
        report.Prepare();
        if (ShowReport) ShowReport(report);
        return;
    }
    if (UtilSistema::ConfirmPrint("")) report.Print();
}

// Appends the current card's lines and leaves what memo already holds. CardLabelLines takes the
// blank lines before the indent, the reverse of this method's own order.
void TFormSelecInformeFichas::FillCardLines(std::vector<std::string>& memo, int indent, int blankLines) {
    const std::vector<std::string> lines =
        Fichas::CardLabelLines(FieldText(cards_, "Descripcion"), FieldText(cards_, "mVinculo"), blankLines, indent);
    memo.insert(memo.end(), lines.begin(), lines.end());
}

void TFormSelecInformeFichas::BtnVisualizarClick(bool print) {
    // A report was made, also when it failed half-way.
    struct TMade {
        bool& made;
        ~TMade() { made = true; }
    } made{reportMade_};
    UtilSistema::THourglass busy;
    // The report prints in the chosen order; the dialog's caller restores the window's.
    const int order = std::max(rgOrden->checkedId(), 0);
    // Rebuilding is skipped when the cards already stand in the chosen order. The current filter
    // is passed along, so the report covers the same cards as the list.
    if (order != data_.CurrentCardOrder) {
        data_.RebuildCardsQuery(cards_, order, data_.CurrentCardFilter, true);
        if (!cards_.Active()) cards_.Open();
    }
    // Stored before the report is built, so the choices are kept even when it is refused or
    // printing is declined.
    StoreSettings();
    // The former preview shows a report about to be replaced.
    delete preview_.data();
    auto fill = [this](std::vector<std::string>& memo, int indent, int blank) { FillCardLines(memo, indent, blank); };
    switch (PageControl->currentIndex()) {
        case 0: {
            const bool detailed = rgTipoInforme->checkedId() == 1;
            // The check box keeps its tick while disabled, so the tick counts only together with
            // the detailed type.
            list_ = std::make_unique<Historial::TListReport>(
                cards_, Fichas::CardReportSetup(order, detailed, detailed && chbNotasAnchuraPag->isChecked()));
            Output(list_->Report, print);
            return;
        }
        case 1: {
            labels_ = std::make_unique<contacts::TFormQRepEtiquetas>();
            // The result is the reason for a refusal; an empty text means the report is ready for
            // output.
            const std::string refusal = labels_->PrepararInformeEtiquetas(Etiquetas->Settings(), cards_, fill);
            if (!refusal.empty()) {
                Avisos::ShowMessageBox("Étiquettes", refusal, Avisos::mkError);
                return;
            }
            Output(labels_->QRepEtiquetas, print);
            return;
        }
        case 2:
        case 3: {
            // Envelopes and letters share one report class and differ only in the panel that
            // supplies settings and kind.
            contacts::TFormSobres* panel = PageControl->currentIndex() == 2 ? Sobres : Cartas;
            envelopes_ = std::make_unique<contacts::TFormQRepSobres>();
            const std::string refusal = envelopes_->PrepareReport(
                panel->Settings(), panel->Kind(), cards_,
                [this](std::vector<std::string>& memo) { FillCardLines(memo, 0, 0); });
            if (!refusal.empty()) {
                Avisos::ShowMessageBox(panel->Kind() == 0 ? "Enveloppes" : "Lettres", refusal, Avisos::mkError);
                return;
            }
            Output(envelopes_->QRepSobres, print);
            return;
        }
        // Reached when no page is current, as the index is then -1.
        default: return;
    }
}

}  // namespace vesora
