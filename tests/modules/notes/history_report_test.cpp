// The history and card list reports read back from their PDF: the range of
// dates as the report dialog sets it, the summary and detailed kinds, the
// cards grouped by group or listed in the window's order.
#include <gtest/gtest.h>

#include <string>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "foundation/options/option_record.h"
#include "controls/boton_fecha.h"
#include "modules/notes/card_report.h"
#include "modules/notes/form_selec_informe_historial.h"
#include "platform/ui/testing/fake_services.h"
#include "platform/ui/testing/ui_test.h"
#include "modules/notes/history_report.h"
#include "modules/notes/history_report_rules.h"
#include "modules/notes/history_rules.h"
#include "platform/report/page_painter.h"
#include "tests/data/comun_scope.h"
#include "tests/data/engine_module_fixture.h"
#include "tests/support/command_output.h"

namespace vesora::testing {
namespace {

// Each test here builds a report from one contact's four history entries, or from cards it adds
// itself. Printed content is checked on the text extracted from the PDF, while the dialog tests
// replace the preview and print hooks to catch the report the dialog hands over.
class THistoryReportTest : public TEngineModuleTest {
protected:
    void SetUp() override {
        // The count agrees with the four entries inserted below.
        Contact = Insert("BdDirecc", {{{"NOMBRE", Variant(std::string("Martin"))}, {"NumHistoriales", Variant(4)}}})[0];
        struct TNote {
            TDateTime When;
            const char* Text;
            const char* Notes;
        };
        // The times sit right at the edges of March 2012: the last minute of 29 February must stay
        // out, 23:59 on the 31st must come in, and midnight of 1 April must stay out again. An end
        // bound taken as midnight of the 31st would lose "Fin mars".
        const TNote notes[] = {
            {EncodeDate(2012, 2, 29) + EncodeTime(23, 59, 0, 0), "Fin février", "note de février"},
            {EncodeDate(2012, 3, 1), "Début mars", ""},
            {EncodeDate(2012, 3, 31) + EncodeTime(23, 59, 0, 0), "Fin mars", "note de fin mars"},
            {EncodeDate(2012, 4, 1), "Début avril", "note d'avril"},
        };
        for (const TNote& n : notes)
            Insert("BdHistorial", {{{"pFuncion", Variant(2)},
                                    {"pRegistro", Variant(Contact)},
                                    {"pGrupo", Variant(1)},
                                    {"Fecha", Variant(n.When)},
                                    {"sDescripcion", Variant(std::string(n.Text))},
                                    {"mNotas", Variant(std::string(n.Notes))}}});
    }

    // Prepare lays out the pages, and only then can they be written and turned into text by the
    // pdftotext tool, which must be installed. The file name is fixed, so a second call in one
    // test overwrites the first PDF; callers keep the returned text.
    std::string Pdf(report::TQuickRep& report) {
        report.Prepare();
        const std::string pdf = Folder.Path() + "/rapport.pdf";
        report::WritePdf(report.QRPrinter(), pdf);
        return CommandOutput("pdftotext -layout '" + pdf + "' -");
    }

    // Id of the contact that owns the four entries, filled in by SetUp.
    int Contact = 0;
    // The dialog keeps its choices in the option file.
    TComunScope ComunUnit{Boxes};
};

// An exact, case-sensitive search of the bytes. A phrase that the layout breaks over two lines is
// not found, so the parts looked for must stay on one line.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(THistoryReportTest, AMarchRangeKeepsTheWholeOfTheThirtyFirstAndNothingOfApril) {
    TDataSet& history = Data("TblHistorial");
    const std::string owner = Historial::OwnerFilter(2, Contact);
    // Joins the owner's filter with a date part running from 1 March inclusive to 1 April
    // exclusive. This is how the entry of 23:59 on the 31st gets in.
    history.SetFilter(Historial::RangeFilter(owner, EncodeDate(2012, 3, 1), EncodeDate(2012, 3, 31)));
    history.SetFiltered(true);
    history.Open();
    // The first two dates are what the history holds, the last two what was chosen. They differ,
    // so the title names the range.
    const Historial::TReportRange range{EncodeDate(2012, 2, 29), EncodeDate(2012, 4, 1), EncodeDate(2012, 3, 1),
                                        EncodeDate(2012, 3, 31)};
    const auto titles = Historial::HistoryReportTitles("Adresses", "Martin", range, false);
    Historial::TListReport detailed(history, Historial::HistoryReportSetup(false, titles.ReportTitle, titles.Title, true, false));
    const std::string text = Pdf(detailed.Report);
    EXPECT_TRUE(Has(text, "Historique de \"Martin\" (du 01/03/2012 au 31/03/2012)")) << text;
    EXPECT_TRUE(Has(text, "Historique de \"Adresses\""));
    EXPECT_TRUE(Has(text, "Début mars"));
    EXPECT_TRUE(Has(text, "Fin mars"));
    EXPECT_TRUE(Has(text, "note de fin mars")) << "the detailed kind prints the notes";
    // The month's name occurs in the April entry's title and note, while the report's own dates
    // are in figures. Finding it would mean the entry slipped through.
    EXPECT_FALSE(Has(text, "avril"));
    EXPECT_FALSE(Has(text, "février"));
    EXPECT_TRUE(Has(text, "Page 1"));
    // The title is navy blue (0xRRGGBB), not the maroon of a colour written
    // the other way round.
    bool navyTitle = false;
    // The extracted text carries no colour, so the title is looked for among the items painted on
    // page 1. If no line matches, the flag stays false and the test fails.
    for (const report::TPageItem& item : detailed.Report.QRPrinter().Page(1).Items)
        for (const std::string& line : item.Lines)
            if (Has(line, "Historique de \"Martin\"")) navyTitle = item.Font.Color == 0x000080;
    EXPECT_TRUE(navyTitle);
}

TEST_F(THistoryReportTest, TheSummaryOfTheWholeHistoryHasNoNotesAndSaysSo) {
    Data("QryPadresHistorial").Open();  // the whole-history window runs the parents list first
    TDataSet& history = Data("TblHistorial");
    history.Open();
    // The chosen dates equal the available ones, which counts as no range at all.
    const Historial::TReportRange unchanged{EncodeDate(2012, 2, 29), EncodeDate(2012, 4, 1), EncodeDate(2012, 2, 29),
                                            EncodeDate(2012, 4, 1)};
    // The whole history belongs to no single record, so both names are empty and the title falls
    // back to "Historique complet".
    const auto titles = Historial::HistoryReportTitles("", "", unchanged, true);
    Historial::TListReport summary(history, Historial::HistoryReportSetup(true, titles.ReportTitle, titles.Title, false, false));
    const std::string text = Pdf(summary.Report);
    EXPECT_TRUE(Has(text, "Historique complet (résumé)")) << text;
    EXPECT_FALSE(Has(text, "(du ")) << "an unchanged range is not named";
    EXPECT_TRUE(Has(text, "Fin février"));
    EXPECT_TRUE(Has(text, "Début avril"));
    EXPECT_TRUE(Has(text, "Martin")) << "the parent record's name";
    // "note de" begins the February and March notes, which the detailed kind would print.
    EXPECT_FALSE(Has(text, "note de")) << "no notes in the summary";
}

TEST_F(THistoryReportTest, CardsPrintGroupedInTheGroupOrderAndListedOtherwise) {
    const std::vector<std::pair<int, std::string>> named = {{7, "Fruits exotiques"}, {8, "Fruits locaux"}};
    for (const auto& [id, name] : named)
        Insert("BdFichasGrupos", {{{"IdGrupo", Variant(id)}, {"Grupo", Variant(name)}}});
    // The insertion order is Zèbre, Abricot, Mangue. Grouped, the cards should read Mangue, Zèbre,
    // then Abricot under the second group, which is neither the insertion order nor plain
    // alphabetical order, so neither can pass for it.
    Insert("BdFichas", {{{"Descripcion", Variant(std::string("Zèbre"))}, {"PGrupo", Variant(named[0].first)}},
                        {{"Descripcion", Variant(std::string("Abricot"))}, {"PGrupo", Variant(named[1].first)}},
                        {{"Descripcion", Variant(std::string("Mangue"))}, {"PGrupo", Variant(named[0].first)},
                         {"Notas", Variant(std::string("mûre à point"))}}});
    Data("TblFichasGrupos").Open();  // as the cards window keeps it
    TDataSet& cards = Data("QryFichas");
    // The order given here must match the first argument of CardReportSetup: 0 sorts for the
    // grouped report, 1 for the plain list. Group headings need the cards of a group to follow
    // each other.
    Module->RebuildCardsQuery(cards, 0, "", false);
    if (!cards.Active()) cards.Open();
    Historial::TListReport grouped(cards, Fichas::CardReportSetup(0, true, true));
    std::string text = Pdf(grouped.Report);
    const auto first = text.find(named[0].second), mangue = text.find("Mangue"), zebre = text.find("Zèbre"),
               second = text.find(named[1].second, first + 1), abricot = text.find("Abricot");
    // Without the first heading the order checks below mean nothing, so the test stops here and
    // shows the whole text.
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_LT(first, mangue);
    EXPECT_LT(mangue, zebre);
    EXPECT_LT(zebre, second);
    EXPECT_LT(second, abricot);
    EXPECT_TRUE(Has(text, "mûre à point"));
    EXPECT_TRUE(Has(text, "Rapport des fiches"));

    // The same data set is rebuilt in the other order. It is opened only if the rebuild left it
    // closed.
    Module->RebuildCardsQuery(cards, 1, "", false);
    if (!cards.Active()) cards.Open();
    Historial::TListReport listed(cards, Fichas::CardReportSetup(1, false, false));
    text = Pdf(listed.Report);
    // Now Abricot comes first although its group is the second one: the groups no longer count.
    EXPECT_LT(text.find("Abricot"), text.find("Mangue")) << text;
    EXPECT_LT(text.find("Mangue"), text.find("Zèbre"));
    EXPECT_FALSE(Has(text, "mûre")) << "no notes in the summary";
    EXPECT_TRUE(Has(text, "Rapport des fiches (résumé)"));
}

TEST_F(THistoryReportTest, TheDialogProposesTheHistorysDatesAndChecksTheRange) {
    // Sends the message boxes to the fixture's recorder, so that warnings can be read from
    // Boxes.Shown and nobody has to press a button.
    Avisos::InstallBoxes(&Boxes);
    TDataSet& history = Data("TblHistorial");
    const std::string owner = Historial::OwnerFilter(2, Contact);
    history.SetFilter(owner);
    history.SetFiltered(true);
    history.Open();
    TFormSelecInformeHistorial dialog(*Module);
    std::string text;
    // This hook writes the PDF without calling Prepare, so it relies on the dialog handing over a
    // report already laid out.
    dialog.ShowReport = [&](report::TQuickRep& report) {
        const std::string pdf = Folder.Path() + "/dialogue.pdf";
        report::WritePdf(report.QRPrinter(), pdf);
        text = CommandOutput("pdftotext -layout '" + pdf + "' -");
    };
    // The steps are registered first and run while ShowReportDialog, called below, has the dialog
    // open. All the clicks therefore happen inside that call.
    ui::testing::Fakes().Dialogs.ExpectDialog("FormSelecInformeHistorial", [&](QDialog&) {
        // The dialog proposes the days of the first and last entries under the current filter;
        // their times are left out.
        EXPECT_EQ(dialog.eFechaIni->text(), "29/02/2012");
        EXPECT_EQ(dialog.eFechaFin->text(), "01/04/2012");
        dialog.eFechaIni->setText("01/03/2012");
        dialog.eFechaFin->setText("31/03/2012");
        dialog.rbDetallado->setChecked(true);
        dialog.BtnVisualizar->click();
        EXPECT_TRUE(Has(text, "Historique de \"Martin\" (du 01/03/2012 au 31/03/2012)")) << text;
        EXPECT_TRUE(Has(text, "Fin mars"));
        EXPECT_FALSE(Has(text, "avril"));
        // The dialog adds the range to the data set's filter to print, and must then put the
        // window's own filter back, or the history window would go on showing March alone.
        EXPECT_EQ(history.Filter(), owner) << "the range holds for the run only";

        // This is earlier than the first entry. The click brings one warning, and the edit goes
        // back to the nearest available date.
        dialog.eFechaIni->setText("01/01/2011");
        dialog.BtnVisualizar->click();
        ASSERT_EQ(Boxes.Shown.size(), 1u);
        EXPECT_EQ(Boxes.Shown[0].message, "Impossible de sélectionner une date antérieure à 29/02/2012");
        EXPECT_EQ(dialog.eFechaIni->text(), "29/02/2012");
        // Both dates lie within the history, so the order of the two is the only thing left to
        // object to.
        dialog.eFechaIni->setText("31/03/2012");
        dialog.eFechaFin->setText("01/03/2012");
        dialog.BtnVisualizar->click();
        ASSERT_EQ(Boxes.Shown.size(), 2u);
        EXPECT_EQ(Boxes.Shown[1].message, "La date de fin doit être postérieure ou égale à la date de début");
        dialog.BtnCancelar->click();
    });
    dialog.ShowReportDialog("Adresses", "Martin");
    // The recorder belongs to the fixture and goes away with it, so it must not stay installed for
    // the next test.
    Avisos::InstallBoxes(nullptr);
    ui::testing::Fakes().Dialogs.Verify();
}


// The edits start on today and the history's first and last dates show
// beside them once it is read. A text that is no date goes to the date
// button's check and nothing prints; a date left outside the history's
// dates comes back inside as soon as its edit is left.
TEST_F(THistoryReportTest, TheDialogShowsTheAvailableDatesAndChecksADateAsItsEditIsLeft) {
    Avisos::InstallBoxes(&Boxes);
    // Today is set years after the last entry, so a proposed "today" cannot be confused with one
    // of the history's dates.
    ui::testing::Fakes().Clock.Set({.Year = 2026, .Month = 12, .Day = 15, .Hour = 9});
    TDataSet& history = Data("TblHistorial");
    history.SetFilter(Historial::OwnerFilter(2, Contact));
    history.SetFiltered(true);
    history.Open();
    TFormSelecInformeHistorial dialog(*Module);
    EXPECT_EQ(dialog.property("HelpContext").toInt(), 24014);
    EXPECT_EQ(dialog.eFechaIni->text(), "15/12/2026");
    EXPECT_EQ(dialog.eFechaFin->text(), "15/12/2026");
    // Counts the previews, so a refused click can be told from an accepted one. The report's
    // contents do not matter here.
    int previews = 0;
    std::string title;
    dialog.ShowReport = [&](report::TQuickRep& report) {
        ++previews;
        title = report.ReportTitle;
    };
    ui::testing::Fakes().Dialogs.ExpectDialog("FormSelecInformeHistorial", [&](QDialog&) {
        EXPECT_EQ(dialog.PanelFechaIni->text(), "29/02/2012");
        EXPECT_EQ(dialog.PanelFechaFin->text(), "01/04/2012");
        ASSERT_NE(dialog.BtnFechaIni, nullptr);
        EXPECT_EQ(dialog.BtnFechaFin->EditComp(), dialog.eFechaFin);

        dialog.eFechaFin->setText("31/02/2012");
        // The message has to be announced before the click that raises it. It comes through the
        // dialog fakes and not through Boxes, which is why the next warning is still the first one
        // in Boxes.Shown.
        ui::testing::Fakes().Dialogs.Expect("La date \"31/02/2012\" n'est pas correcte");
        dialog.BtnVisualizar->click();
        EXPECT_EQ(previews, 0) << "nothing prints over a wrong date";

        dialog.eFechaFin->setText("15/05/2012");
        // Setting the text from code does not emit editingFinished in Qt, so leaving the edit is
        // imitated by emitting it.
        emit dialog.eFechaFin->editingFinished();
        ASSERT_EQ(Boxes.Shown.size(), 1u);
        EXPECT_EQ(Boxes.Shown[0].message, "Impossible de sélectionner une date postérieure à 01/04/2012");
        EXPECT_EQ(dialog.eFechaFin->text(), "01/04/2012");
        // The date brought back is a valid one, so this click shows the first and only preview.
        dialog.BtnVisualizar->click();
        EXPECT_EQ(previews, 1);
        EXPECT_EQ(title, "Historique de \"Adresses\"");
        dialog.BtnCancelar->click();
    });
    dialog.ShowReportDialog("Adresses", "Martin");
    Avisos::InstallBoxes(nullptr);
    ui::testing::Fakes().Dialogs.Verify();
}

// Printing asks first and prints only on yes; the kind and the notes width
// chosen come back in the next dialog once the history window's settings
// are kept.
TEST_F(THistoryReportTest, PrintingAsksFirstAndTheChosenKindComesBack) {
    Avisos::InstallBoxes(&Boxes);
    // Both options are set before the first dialog is built, so that it already works with the
    // window's settings kept.
    Comun::Options().chbParamVentanas = true;
    Comun::Options().HistorySaved = 255;
    TDataSet& history = Data("TblHistorial");
    history.SetFilter(Historial::OwnerFilter(2, Contact));
    history.SetFiltered(true);
    history.Open();
    std::string printed;
    int previews = 0;
    // Gives both dialogs the same hooks: a preview is just counted, while a print is turned into
    // text through Pdf.
    const auto dialogWith = [&](TFormSelecInformeHistorial& dialog) {
        dialog.ShowReport = [&](report::TQuickRep&) { ++previews; };
        dialog.PrintReport = [&](report::TQuickRep& report) { printed = Pdf(report); };
    };
    {
        // This dialog is destroyed at the end of the block, so the second one can learn the
        // choices only from the stored options.
        TFormSelecInformeHistorial dialog(*Module);
        dialogWith(dialog);
        ui::testing::Fakes().Dialogs.ExpectDialog("FormSelecInformeHistorial", [&](QDialog&) {
            // The summary is the kind chosen at first. It prints no notes, so the option for their
            // width is disabled.
            EXPECT_TRUE(dialog.rbResumido->isChecked());
            EXPECT_FALSE(dialog.chbNotasAnchuraPag->isEnabled());
            dialog.rbDetallado->setChecked(true);
            dialog.chbNotasAnchuraPag->setChecked(true);
            // The answer is queued before the click, because the question is asked and answered
            // within it.
            Boxes.Answers = {false};
            dialog.BtnImprimir->click();
            ASSERT_EQ(Boxes.Shown.size(), 1u);
            EXPECT_EQ(Boxes.Shown[0].message, "Voulez-vous imprimer le rapport ?");
            EXPECT_TRUE(printed.empty()) << "no means nothing printed";
            Boxes.Answers = {true};
            dialog.BtnImprimir->click();
            // The note appears because the detailed kind was chosen above, so the dialog's choice
            // did reach the printed report.
            EXPECT_TRUE(Has(printed, "note de fin mars")) << printed;
            EXPECT_EQ(previews, 0) << "printing shows no preview";
            dialog.BtnCancelar->click();
        });
        dialog.ShowReportDialog("Adresses", "Martin");
    }
    // The detailed kind is stored as 1, and it is kept even though the dialog was closed with its
    // cancel button.
    EXPECT_EQ(Comun::Options().HistoryReport_rgTipoInforme, 1);
    {
        TFormSelecInformeHistorial dialog(*Module);
        dialogWith(dialog);
        ui::testing::Fakes().Dialogs.ExpectDialog("FormSelecInformeHistorial", [&](QDialog&) {
            EXPECT_TRUE(dialog.rbDetallado->isChecked());
            EXPECT_TRUE(dialog.chbNotasAnchuraPag->isChecked());
            // The width option is enabled again because the restored kind is the detailed one;
            // restoring its check mark alone would not be enough.
            EXPECT_TRUE(dialog.chbNotasAnchuraPag->isEnabled());
            dialog.BtnCancelar->click();
        });
        dialog.ShowReportDialog("Adresses", "Martin");
    }
    Avisos::InstallBoxes(nullptr);
    ui::testing::Fakes().Dialogs.Verify();
}

}  // namespace
}  // namespace vesora::testing
