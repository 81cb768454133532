// The alarms, tasks and diary list reports read back from their PDF: rows in
// the query's order, the detailed kind's further lines only where a row has
// them, French captions, A4 portrait with page numbers, and no page for an
// empty list.
#include <gtest/gtest.h>

#include "modules/calendar/reports/list_reports.h"
#include "reports_fixture.h"

namespace vesora::testing {
namespace {

using InformesCalendario::TFormQRepAlarmas;
using InformesCalendario::TFormQRepDiario;
using InformesCalendario::TFormQRepObjetivos;

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class ListReportsTest : public TCalendarReportsTest {};

TEST_F(ListReportsTest, AlarmsDetailedPrintsNotesOrTheActionAndSummaryNeither) {
    AddAlarm("Appeler le plombier", At(2027, 2, 3), 9, {{"Notas", Variant("Robinet de la cuisine")}});
    // With Accion 1, the detailed report joins program and parameters with a space into one line,
    // "sauvegarde.sh --vite", where the alarm above prints its notes.
    AddAlarm("Sauvegarde du serveur", At(2027, 2, 4), 22,
             {{"Accion", Variant(1)}, {"Programa", Variant("sauvegarde.sh")}, {"Parametros", Variant("--vite")},
              {"FActivo", Variant(false)}});
    AddAlarm("Simple rappel", At(2027, 2, 5), 7);
    TDataSet& alarms = Query("QryAvisos");

    TFormQRepAlarmas detailed(alarms, {});
    detailed.Detailed = true;
    detailed.SetTitles("Rapport des alarmes", "Rapport des alarmes");
    const std::string text = Printed(detailed.Report, "alarmes");
    // The order matters as much as the words: each further line has to come between its own row
    // and the next one.
    ExpectInOrder(text, {"Rapport des alarmes", "Actif", "Priorité", "Date d'activation", "Heure", "Jours",
                         "Description de l'alarme", "Début", "Appeler le plombier", "Robinet de la cuisine",
                         "Sauvegarde du serveur", "sauvegarde.sh --vite", "Simple rappel", "Page 1"});
    // A message alarm without notes has no line under it: after its line
    // only the page footer follows.
    const std::size_t last = text.find('\n', text.find("Simple rappel"));
    // The slice runs from the line break that ends the last row up to the footer. Only blanks,
    // line breaks and form feeds may stand in it, so a stray detail line fails and is shown.
    const std::string rest = text.substr(last, text.find("Page 1") - last);
    EXPECT_EQ(rest.find_first_not_of(" \n\f"), std::string::npos) << rest;
    for (const char* spanish : {"Descripción", "Activo", "Prioridad", "Fecha de activación", "Días"})
        EXPECT_FALSE(Has(text, spanish)) << spanish;
    const std::string info = PdfInfo();
    // 210 x 297 mm at 72 points to the inch is 595 x 842, width first, hence portrait.
    EXPECT_TRUE(Has(info, "595 x 842 pts (A4)")) << info;
    // The closing line break keeps a count such as 10 or 12 from passing as 1.
    EXPECT_TRUE(Has(info, "Pages:           1\n")) << info;

    // Detailed is left unset, which makes this the summary. The first report has already walked
    // through the same dataset, so this one has to start again from the first row to show all
    // three alarms.
    TFormQRepAlarmas summary(alarms, {});
    summary.SetTitles("Rapport des alarmes", "Rapport des alarmes (résumé)");
    const std::string brief = Printed(summary.Report, "resume");
    ExpectInOrder(brief, {"Rapport des alarmes (résumé)", "Appeler le plombier", "Sauvegarde du serveur",
                          "Simple rappel"});
    // Both words come from detail lines only. The search minds case, so the description
    // "Sauvegarde du serveur" does not count as a hit for the program.
    EXPECT_FALSE(Has(brief, "Robinet"));
    EXPECT_FALSE(Has(brief, "sauvegarde.sh"));
}

TEST_F(ListReportsTest, ManyAlarmsRunOverPagesWithTheirHeaders) {
    // Numbering from 100 to 189 keeps every name at three digits, so that no name is the beginning
    // of another, as "Alarme 1" would be of "Alarme 10".
    for (int i = 0; i < 90; ++i)
        AddAlarm("Alarme " + std::to_string(100 + i), At(2027, 3, 1) + i, 8,
                 {{"Notas", Variant("Note de l'alarme " + std::to_string(100 + i))}});
    TFormQRepAlarmas report(Query("QryAvisos"), {});
    report.Detailed = true;
    report.SetTitles("Rapport des alarmes", "Rapport des alarmes");
    const std::string text = Printed(report.Report, "longue");
    // The count is that of the printing just done, so it is read after Printed. At least three
    // pages are required, or the header count below would prove little.
    ASSERT_GT(report.Report.QRPrinter().PageCount(), 2);
    ExpectInOrder(text, {"Alarme 100", "Note de l'alarme 100", "Page 1", "Page 2", "Alarme 189",
                         "Note de l'alarme 189"});
    // The column header heads every page.
    std::size_t headers = 0;
    // Each search resumes one character after the last hit. The text occurs in no title, alarm or
    // note, so hits equal to pages means no header is missing or doubled.
    for (std::size_t at = text.find("Date d'activation"); at != std::string::npos;
         at = text.find("Date d'activation", at + 1))
        ++headers;
    EXPECT_EQ(headers, static_cast<std::size_t>(report.Report.QRPrinter().PageCount()));
}

TEST_F(ListReportsTest, TasksPrintRealDatesResponsiblesAndNotesOnlyWhereTheyApply) {
    AddTask("Peindre la cuisine", At(2027, 2, 10), At(2027, 2, 10, 9), At(2027, 2, 12, 18),
            {{"Notas", Variant("Blanc cassé")}, {"mResponsables", Variant("Paul")}});
    // The finished task is planned earlier than the pending one but has the later key date (15
    // against 10 February), and it prints second.
    AddTask("Réviser la voiture", At(2027, 2, 15), At(2027, 1, 20, 8), At(2027, 1, 25, 8),
            {{"Estado", Variant(2)}, {"FechaIni", When(At(2027, 1, 21, 8))}, {"FechaFin", When(At(2027, 2, 15, 8))}});
    TDataSet& tasks = Query("QryTareas");

    TFormQRepObjetivos detailed(tasks, {});
    detailed.Detailed = true;
    detailed.Responsibles = true;
    detailed.SetTitles("Rapport des tâches", "Rapport des tâches");
    const std::string text = Printed(detailed.Report, "taches");
    ExpectInOrder(text, {"Date de la tâche", "Description de la tâche", "État", "Priorité", "Peindre la cuisine",
                         "Dates prévues :", "Responsables de la tâche :", "Paul", "Blanc cassé",
                         "Réviser la voiture", "Dates prévues :", "Dates réelles :"});
    // The pending task has no real dates; the finished one no responsibles nor notes.
    const std::string first = text.substr(0, text.find("Réviser la voiture"));
    EXPECT_FALSE(Has(first, "Dates réelles :"));
    // If the name were missing, substr would throw on npos, so the check below cannot pass on an
    // empty text.
    const std::string second = text.substr(text.find("Réviser la voiture"));
    EXPECT_FALSE(Has(second, "Responsables de la tâche"));
    for (const char* spanish : {"Fecha de la tarea", "Descripción", "Estado", "Responsables de la tarea"})
        EXPECT_FALSE(Has(text, spanish)) << spanish;

    // Responsibles stays off here while Detailed is on: the notes must not depend on the
    // responsibles being asked for.
    TFormQRepObjetivos withoutResponsibles(tasks, {});
    withoutResponsibles.Detailed = true;
    withoutResponsibles.SetTitles("Rapport des tâches", "Rapport des tâches");
    const std::string plain = Printed(withoutResponsibles.Report, "sans");
    EXPECT_FALSE(Has(plain, "Responsables de la tâche"));
    EXPECT_TRUE(Has(plain, "Blanc cassé"));

    TFormQRepObjetivos summary(tasks, {});
    summary.Responsibles = true;
    summary.SetTitles("Rapport des tâches", "Rapport des tâches (résumé)");
    const std::string brief = Printed(summary.Report, "resume");
    EXPECT_FALSE(Has(brief, "Dates prévues"));
    EXPECT_FALSE(Has(brief, "Blanc cassé"));
    // Asked for, the responsibles print in the summary too.
    EXPECT_TRUE(Has(brief, "Paul"));
}

TEST_F(ListReportsTest, DiaryNotesGoFullWidthWhenAskedAndAnEmptyListPrintsNothing) {
    AddEntry("Visite du notaire", At(2027, 1, 12), "Signature de l'acte de vente chez maître Girard");
    AddEntry("Jardinage", At(2027, 1, 20));
    TDataSet& diary = Query("QryDiario");

    TFormQRepDiario detailed(diary, {});
    detailed.Detailed = true;
    detailed.SetTitles("Rapport du journal", "Rapport du journal");
    const std::string text = Printed(detailed.Report, "journal");
    ExpectInOrder(text, {"Date", "Description de l'annotation", "Temps écoulé", "Visite du notaire",
                         "Signature de l'acte", "Jardinage"});
    // The note is known by its first line, since a long note may wrap. The test for empty Lines
    // comes first because Lines[0] needs an element.
    for (const auto& item : detailed.Report.QRPrinter().Page(1).Items)
        if (!item.Lines.empty() && item.Lines[0].rfind("Signature", 0) == 0) {
            // Beside the row's other columns the note starts 48.3 mm from the left; at full width,
            // below, it starts at 10 mm.
            EXPECT_EQ(item.Box.Left, report::MMToUnits(10 + 38.3));
        }

    TFormQRepDiario wide(diary, {});
    wide.Detailed = true;
    wide.NotesFullWidth = true;
    wide.SetTitles("Rapport du journal", "Rapport du journal");
    wide.Report.Prepare();
    // The position check sits inside a condition and would pass unnoticed if no item matched; this
    // flag proves that the note was met.
    bool found = false;
    for (const auto& item : wide.Report.QRPrinter().Page(1).Items)
        if (!item.Lines.empty() && item.Lines[0].rfind("Signature", 0) == 0) {
            found = true;
            EXPECT_EQ(item.Box.Left, report::MMToUnits(10));
        }
    EXPECT_TRUE(found);

    // Both entries are from 2027, so no row is left. The filter text has no effect until
    // SetFiltered turns it on.
    diary.SetFilter("(FECHA > '2030-01-01')");
    diary.SetFiltered(true);
    TFormQRepDiario empty(diary, {});
    EXPECT_EQ(Printed(empty.Report, "vide"), "");
}

TEST_F(ListReportsTest, EventIconsPrintWhereTheServiceGivesOne) {
    AddEntry("Anniversaire de Léa", At(2027, 1, 12));
    Insert("BdDiario", {{{"Descripcion", Variant("Sans type")}, {"Fecha", When(At(2027, 1, 13))}}});
    TDataSet& diary = Query("QryDiario");
    diary.First();
    diary.Edit();
    // A field can be written only between Edit and Post. Just this row gets a type; the one
    // inserted above has none.
    diary.FieldByName("pEvento")->SetAsInteger(4);
    diary.Post();
    std::vector<std::int32_t> asked;
    InformesCalendario::TListReportServices services;
    services.EventIcon = [&asked](std::int32_t type) {
        asked.push_back(type);
        return std::string("\x89PNG\r\n\x1a\n", 8);
    };
    TFormQRepDiario report(diary, services);
    report.Report.Prepare();
    int pictures = 0;
    for (const auto& item : report.Report.QRPrinter().Page(1).Items) pictures += item.Kind == report::TItemKind::Picture;
    // One call with 4 and one picture: the row without a type neither asks for an icon nor leaves
    // an empty picture item.
    EXPECT_EQ(asked, std::vector<std::int32_t>{4});
    EXPECT_EQ(pictures, 1);
}

}  // namespace
}  // namespace vesora::testing
