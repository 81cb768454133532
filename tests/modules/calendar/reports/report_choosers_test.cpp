// The report choosers offscreen over the windows' queries: the dates they
// offer, the range checks with their messages and focus, the title and the
// filter of a run, the query's filter and row given back afterwards (also
// when the report fails), the remembered choices and the print question.
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "modules/calendar/reports/report_choosers.h"
#include "platform/db/field.h"
#include "platform/ui/testing/ui_test.h"
#include "reports_fixture.h"

namespace vesora::testing {
namespace {

using namespace InformesCalendario;
using ui::testing::Fakes;

// Gives UTF-8, so that accented captions compare equal to the literals in this file.
std::string S(const QString& text) { return text.toStdString(); }

// What one run handed on: the report's title, the title band's text, the
// query's filter while it ran and the printed rows.
struct TRun {
    std::string ReportTitle;
    // Make leaves this empty when the query was not filtered during the run, even if it still held
    // a filter text.
    std::string Filter;
    std::string Text;
};

// A test makes a chooser with Make, acts in it through Open and then reads what was collected.
// Runs and Prints grow over all openings within one test, so their indexes count from the first
// opening.
class ChoosersTest : public TCalendarReportsTest {
protected:
    ChoosersTest() {
        // A fixed clock keeps the results independent of the day the tests are run.
        Fakes().Clock.Set({2027, 2, 1, 8, 0, 0, 0});
        Comun::Options().chbParamVentanas = true;
    }
    void TearDown() override { Fakes().Dialogs.Verify(); }

    // Makes the chooser over query and catches what its runs show or print.
    template <class TChooser>
    std::unique_ptr<TChooser> Make(TDataSet& query) {
        // The chooser and the hook below both work on the caller's query, so the query has to
        // outlive the chooser.
        auto chooser = std::make_unique<TChooser>(query, TListReportServices{});
        chooser->FinishCreation();
        // Called while the chooser's range is still on the query. Filter and rows therefore have
        // to be taken here; once the run is over the window's own filter is back.
        chooser->ShowReport = [this, &query](report::TQuickRep& report) {
            Runs.push_back({report.ReportTitle, query.Filtered() ? query.Filter() : "", Printed(report)});
        };
        // Only the title is noted; nothing goes to a printer.
        chooser->PrintReport = [this](report::TQuickRep& report) { Prints.push_back(report.ReportTitle); };
        return chooser;
    }
    // Opens the chooser; work acts in it.
    template <class TChooser>
    void Open(TChooser& chooser, const std::string& filterText, const std::function<void(TChooser&)>& work) {
        // The expectation is set before ShowChooser because work runs while that call is showing
        // the dialog. Each work ends by clicking BtnCancelar, which closes the dialog and lets the
        // call return.
        Fakes().Dialogs.ExpectDialog(S(chooser.objectName()), [&](QDialog&) { work(chooser); });
        chooser.ShowChooser(filterText);
    }
    // An empty text means that no box was shown, which also avoids back() on an empty list.
    std::string LastBox() const { return Boxes.Shown.empty() ? "" : Boxes.Shown.back().message; }

    std::vector<TRun> Runs;
    std::vector<std::string> Prints;
};

TEST_F(ChoosersTest, AlarmsRunOverTheWindowsRowsNarrowedToTheRangeThenGetThemBack) {
    AddAlarm("Dentiste", At(2027, 2, 3), 9);
    AddAlarm("Réunion de parents", At(2027, 2, 4), 18);
    AddAlarm("Vidange", At(2027, 2, 5), 10);
    // Its date lies inside the range used below, so only the window's priority filter can keep
    // this alarm out.
    AddAlarm("Hors filtre", At(2027, 2, 4), 12, {{"Prioridad", Variant(2)}});
    TDataSet& alarms = Query("QryAvisos");
    alarms.SetFilter("(PRIORIDAD <= 1)");
    alarms.SetFiltered(true);
    // The middle row is chosen on purpose: a cursor left at the first or last row after a run
    // would not pass for a restored one.
    ASSERT_TRUE(alarms.Locate("Descripcion", Variant("Réunion de parents"), {}));
    auto chooser = Make<TFormSelecInformeAlarmas>(alarms);

    Open<TFormSelecInformeAlarmas>(*chooser, "Alarmes uniques", [](TFormSelecInformeAlarmas& dialog) {
        // The offered dates are those of the first and last alarm that pass the window's filter.
        EXPECT_EQ(S(dialog.PanelFechaIni->text()), "03/02/2027");
        EXPECT_EQ(S(dialog.PanelFechaFin->text()), "05/02/2027");
        EXPECT_EQ(S(dialog.eFechaIni->text()), "03/02/2027");
        // The width of the notes matters only to the detailed kind, so the box stays disabled
        // until button 1 is chosen further down.
        EXPECT_FALSE(dialog.chbNotasAnchuraPag->isEnabled());
        // Both dates as offered: no range.
        dialog.BtnVisualizar->click();
        // The dialog stays open after a run, so each click on BtnVisualizar adds one entry to
        // Runs: all rows, then the range from 4 February, then the same range detailed.
        dialog.eFechaIni->setText("04/02/2027");
        dialog.BtnVisualizar->click();
        dialog.rgTipoInforme->button(1)->click();
        EXPECT_TRUE(dialog.chbNotasAnchuraPag->isEnabled());
        dialog.BtnVisualizar->click();
        dialog.BtnCancelar->click();
    });
    ASSERT_EQ(Runs.size(), 3u);
    EXPECT_EQ(Runs[0].ReportTitle, "Liste de Alarmes uniques (résumé)");
    EXPECT_EQ(Runs[0].Filter, "(PRIORIDAD <= 1)");
    ExpectInOrder(Runs[0].Text, {"Dentiste", "Réunion de parents", "Vidange"});
    EXPECT_FALSE(Has(Runs[0].Text, "Hors filtre"));

    EXPECT_EQ(Runs[1].ReportTitle, "Liste de Alarmes uniques (du 04/02/2027 au 05/02/2027) (résumé)");
    // The window's filter gets parentheses of its own before the range is added. AND binds tighter
    // than OR, so a filter such as "a OR b" would otherwise let rows of a through whatever their
    // date.
    EXPECT_EQ(Runs[1].Filter, "((PRIORIDAD <= 1)) AND (FECHA >= '2027-02-04' AND FECHA <= '2027-02-05')");
    ExpectInOrder(Runs[1].Text, {"Réunion de parents", "Vidange"});
    EXPECT_FALSE(Has(Runs[1].Text, "Dentiste"));
    EXPECT_FALSE(Has(Runs[1].Text, "Hors filtre"));
    EXPECT_EQ(Runs[2].ReportTitle, "Liste de Alarmes uniques (du 04/02/2027 au 05/02/2027)");

    // The window's filter and row are back.
    EXPECT_EQ(alarms.Filter(), "(PRIORIDAD <= 1)");
    EXPECT_TRUE(alarms.Filtered());
    // Reads the current row, so it shows that the cursor is back where Locate had put it.
    EXPECT_EQ(alarms.FieldByName("Descripcion")->AsString(), "Réunion de parents");
    EXPECT_EQ(Comun::Options().AlarmsReport_rgTipoInforme.Get(), 1);

    // Without a type filter the report has its own name.
    Open<TFormSelecInformeAlarmas>(*chooser, "", [](TFormSelecInformeAlarmas& dialog) {
        dialog.BtnVisualizar->click();
        dialog.BtnCancelar->click();
    });
    ASSERT_EQ(Runs.size(), 4u);
    // Only the beginning is compared, since a suffix such as "(résumé)" may follow.
    EXPECT_EQ(Runs[3].ReportTitle.rfind("Rapport des alarmes", 0), 0u) << Runs[3].ReportTitle;
}

TEST_F(ChoosersTest, RangeChecksPutTheDateBackAndKeepTheFocus) {
    AddAlarm("Dentiste", At(2027, 2, 3), 9);
    AddAlarm("Vidange", At(2027, 2, 5), 10);
    auto chooser = Make<TFormSelecInformeAlarmas>(Query("QryAvisos"));
    struct TCase {
        const char* Start;
        const char* End;
        const char* Message;  // shown through the program's boxes
        bool OnEnd;           // the edit that keeps the focus
        const char* Restored; // its text afterwards
    };
    // The first two cases each leave the offered range on one side, and the date goes back to its
    // limit. In the third both dates are within it but reversed; there the end edit keeps the text
    // that was typed.
    const TCase cases[] = {
        {"01/01/2027", "05/02/2027", "Impossible de sélectionner une date antérieure à 03/02/2027", false,
         "03/02/2027"},
        {"03/02/2027", "09/09/2027", "Impossible de sélectionner une date postérieure à 05/02/2027", true,
         "05/02/2027"},
        {"05/02/2027", "03/02/2027", "La date de fin doit être postérieure ou égale à la date de début", true,
         "03/02/2027"},
    };
    Open<TFormSelecInformeAlarmas>(*chooser, "", [&](TFormSelecInformeAlarmas& dialog) {
        for (const TCase& test : cases) {
            SCOPED_TRACE(test.Message);
            // Without this a case that shows no box would be compared with the message of the case
            // before.
            Boxes.Shown.clear();
            dialog.eFechaIni->setText(test.Start);
            dialog.eFechaFin->setText(test.End);
            dialog.BtnVisualizar->click();
            EXPECT_EQ(LastBox(), test.Message);
            QLineEdit* edit = test.OnEnd ? dialog.eFechaFin : dialog.eFechaIni;
            // The dialog's own focusWidget is asked because it holds even when the offscreen
            // window is not the active one.
            EXPECT_EQ(dialog.focusWidget(), edit);
            EXPECT_EQ(S(edit->text()), test.Restored);
        }
        EXPECT_EQ(Boxes.Shown.back().title, kAttention);
        // A text that is no date goes to the date button's check.
        Fakes().Dialogs.Expect("La date \"31/02/2027\" n'est pas correcte");
        // 31 February has the right form but does not exist. Its message comes through the dialogs
        // fake instead of Boxes, and the expectation has to be in place before the click.
        dialog.eFechaIni->setText("31/02/2027");
        dialog.eFechaFin->setText("05/02/2027");
        dialog.BtnVisualizar->click();
        EXPECT_EQ(dialog.focusWidget(), dialog.eFechaIni);
        dialog.BtnCancelar->click();
    });
    // None of the four refused inputs may have started a report.
    EXPECT_TRUE(Runs.empty());
}

TEST_F(ChoosersTest, RememberedChoicesComeBackOnlyOnceTheWindowSavedItsBlock) {
    AddEntry("Visite", At(2027, 1, 12), "Notes de la visite");
    TDataSet& diary = Query("QryDiario");
    auto chooser = Make<TFormSelecInformeDiario>(diary);
    // With this value the choices come back at the second opening; with 0, set further down, they
    // do not. At the first opening nothing has been chosen yet, so the kind is still 0.
    Comun::Options().DiarySaved = 255;
    Open<TFormSelecInformeDiario>(*chooser, "", [](TFormSelecInformeDiario& dialog) {
        EXPECT_EQ(dialog.rgTipoInforme->checkedId(), 0);
        dialog.rgTipoInforme->button(1)->click();
        dialog.chbNotasAnchuraPag->setChecked(true);
        dialog.BtnVisualizar->click();
        dialog.BtnCancelar->click();
    });
    EXPECT_EQ(Comun::Options().DiaryReport_rgTipoInforme.Get(), 1);
    EXPECT_TRUE(Comun::Options().DiaryReport_chbNotasAnchuraPag);
    Open<TFormSelecInformeDiario>(*chooser, "", [](TFormSelecInformeDiario& dialog) {
        EXPECT_EQ(dialog.rgTipoInforme->checkedId(), 1);
        EXPECT_TRUE(dialog.chbNotasAnchuraPag->isChecked());
        // The restored kind has to enable the box as well, just as a click on it would.
        EXPECT_TRUE(dialog.chbNotasAnchuraPag->isEnabled());
        dialog.BtnCancelar->click();
    });
    // Nothing else changes between the two openings: the options still hold the detailed kind, yet
    // the dialog starts with the summary.
    Comun::Options().DiarySaved = 0;
    Open<TFormSelecInformeDiario>(*chooser, "", [](TFormSelecInformeDiario& dialog) {
        EXPECT_EQ(dialog.rgTipoInforme->checkedId(), 0);
        EXPECT_FALSE(dialog.chbNotasAnchuraPag->isEnabled());
        dialog.BtnCancelar->click();
    });
    // The notes of a detailed run start at the left edge.
    ASSERT_EQ(Runs.size(), 1u);
    EXPECT_TRUE(Has(Runs[0].Text, "Notes de la visite"));
}

// A task's key date follows neither its planned start nor the query's order
// (a finished task's is its real end), so the dates offered are the earliest
// and latest planned start; the range takes every moment of its last day.
TEST_F(ChoosersTest, TasksOfferAndFilterTheirPlannedStarts) {
    // This task comes first in the query but has the later planned start, so taking the dates from
    // the first and last row would offer them the wrong way round.
    AddTask("Peindre la cuisine", At(2027, 2, 10), At(2027, 2, 10, 9), At(2027, 2, 12, 18));
    AddTask("Réviser la voiture", At(2027, 2, 15), At(2027, 1, 20, 8), At(2027, 1, 25, 8),
            {{"Estado", Variant(2)}, {"FechaIni", When(At(2027, 1, 21, 8))}, {"FechaFin", When(At(2027, 2, 15, 8))}});
    TDataSet& tasks = Query("QryTareas");
    auto chooser = Make<TFormSelecInformeObjetivos>(tasks);
    Open<TFormSelecInformeObjetivos>(*chooser, "Tâches finies", [](TFormSelecInformeObjetivos& dialog) {
        EXPECT_EQ(S(dialog.PanelFechaIni->text()), "20/01/2027");
        EXPECT_EQ(S(dialog.PanelFechaFin->text()), "10/02/2027");
        EXPECT_TRUE(dialog.chbResponsables->isChecked());
        dialog.rgTipoInforme->button(1)->click();
        dialog.BtnVisualizar->click();
        // One day after the second task's planned start, but the very day of its real start. The
        // task drops out only if the filter goes by the planned one.
        dialog.eFechaIni->setText("21/01/2027");
        dialog.BtnVisualizar->click();
        dialog.BtnCancelar->click();
    });
    ASSERT_EQ(Runs.size(), 2u);
    EXPECT_TRUE(Has(Runs[0].Text, "Peindre la cuisine"));
    EXPECT_TRUE(Has(Runs[0].Text, "Réviser la voiture"));
    // The page header names the report; the title band adds the range.
    EXPECT_EQ(Runs[1].ReportTitle, "Liste de Tâches finies");
    EXPECT_TRUE(Has(Runs[1].Text, "Liste de Tâches finies (du 21/01/2027 au 10/02/2027)"));
    // The upper limit is the day after the chosen end, and excluded. The first task starts on 10
    // February at 9:00; a comparison with <= '2027-02-10' would stop at midnight and lose it.
    EXPECT_EQ(Runs[1].Filter, "(FechaEspIni >= '2027-01-21' AND FechaEspIni < '2027-02-11')");
    EXPECT_TRUE(Has(Runs[1].Text, "Peindre la cuisine"));
    EXPECT_FALSE(Has(Runs[1].Text, "Réviser la voiture"));
    // The query came in unfiltered, so giving it back means turning the filter off again.
    EXPECT_FALSE(tasks.Filtered());
    EXPECT_EQ(Comun::Options().TasksReport_rgTipoInforme.Get(), 1);
    EXPECT_TRUE(Comun::Options().chbResponsables);
}

TEST_F(ChoosersTest, AFailingReportStillGivesTheDiaryItsFilterBack) {
    AddEntry("Visite", At(2027, 1, 12));
    AddEntry("Jardinage", At(2027, 1, 20));
    AddEntry("Bricolage", At(2027, 1, 25));
    TDataSet& diary = Query("QryDiario");
    diary.SetFilter("(DESCRIPCION <> 'Visite')");
    diary.SetFiltered(true);
    auto chooser = Make<TFormSelecInformeDiario>(diary);
    std::string seen;
    // Replaces the hook set by Make. The run is recorded and printed before the throw, so the
    // checks below can still see the narrowed filter and its rows.
    chooser->ShowReport = [&](report::TQuickRep& report) {
        seen = diary.Filter();
        Runs.push_back({report.ReportTitle, diary.Filter(), Printed(report)});
        throw std::runtime_error("aperçu impossible");
    };
    Open<TFormSelecInformeDiario>(*chooser, "Mois en cours", [](TFormSelecInformeDiario& dialog) {
        // The first entry, of 12 January, is outside the window's filter, so the dates offered
        // begin with the second.
        EXPECT_EQ(S(dialog.PanelFechaIni->text()), "20/01/2027");
        dialog.eFechaFin->setText("20/01/2027");
        // The handler is called directly because an exception must not travel through Qt's signal
        // delivery, as it would after click().
        EXPECT_THROW(dialog.BtnVisualizarClick(false), std::runtime_error);
        dialog.BtnCancelar->click();
    });
    // A range of a single day is allowed: both limits are 20 January, which keeps "Jardinage" and
    // drops "Bricolage" of the 25th.
    EXPECT_EQ(seen, "((DESCRIPCION <> 'Visite')) AND (FECHA >= '2027-01-20' AND FECHA <= '2027-01-20')");
    ASSERT_EQ(Runs.size(), 1u);
    // The diary appends the filter's name to its own title after a comma and with a small first
    // letter, where alarms and tasks use "Liste de".
    EXPECT_EQ(Runs[0].ReportTitle, "Rapport du journal, mois en cours");
    EXPECT_TRUE(Has(Runs[0].Text, "Rapport du journal, mois en cours (du 20/01/2027 au 20/01/2027) (résumé)"));
    EXPECT_TRUE(Has(Runs[0].Text, "Jardinage"));
    EXPECT_FALSE(Has(Runs[0].Text, "Bricolage"));
    // The exception left the handler, and still neither the range nor its parentheses remain on
    // the query.
    EXPECT_EQ(diary.Filter(), "(DESCRIPCION <> 'Visite')");
    EXPECT_TRUE(diary.Filtered());
}

TEST_F(ChoosersTest, PrintingAsksFirst) {
    AddEntry("Visite", At(2027, 1, 12));
    auto chooser = Make<TFormSelecInformeDiario>(Query("QryDiario"));
    // The answers are used in order: the first click is refused, the second accepted.
    Boxes.Answers = {false, true};
    Open<TFormSelecInformeDiario>(*chooser, "", [](TFormSelecInformeDiario& dialog) {
        dialog.BtnImprimir->click();
        dialog.BtnImprimir->click();
        dialog.BtnCancelar->click();
    });
    // One title for two clicks: the refused one must not reach PrintReport, and the empty Runs
    // shows that printing does not go through ShowReport.
    EXPECT_EQ(Prints, std::vector<std::string>{"Rapport du journal"});
    EXPECT_TRUE(Runs.empty());
    EXPECT_TRUE(Has(LastBox(), "imprimer"));
}

}  // namespace
}  // namespace vesora::testing
