// The calendar reports' tests run on the data module over the engine and a
// data directory fresh from the installer, with the option record's
// defaults and a fixed clock (Monday 1 February 2027, 08:00). Reports are
// read back from their PDF with pdftotext.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/data_module.h"
#include "foundation/options/comun.h"
#include "foundation/options/option_record.h"
#include "platform/report/page_painter.h"
#include "platform/report/quick_report.h"
#include "tests/data/calendar_fixture.h"
#include "tests/data/engine_module_fixture.h"
#include "tests/support/command_output.h"

namespace vesora::testing {

// The permanent datasets are opened once in the constructor and the Add methods insert rows
// afterwards, so a test takes its data through Query, which reopens, before it prints.
class TCalendarReportsTest : public TEngineModuleTest {
protected:
    // The boxes go in before the datasets are opened, so a message raised during the opening
    // reaches the recorder and not a real dialog.
    TCalendarReportsTest() {
        Host.Clock = At(2027, 2, 1, 8, 0);
        Avisos::InstallBoxes(&Boxes);
        EXPECT_TRUE(Module->OpenPermanentDatasets());
    }
    ~TCalendarReportsTest() override {
        // Module is released here in the body, while Defaults still exists. Left to the base class
        // it would outlive this class's members, which C++ destroys first.
        Avisos::InstallBoxes(nullptr);
        Module.reset();
    }

    TDataSet& Query(const char* name) {
        TDataSet& query = Data(name);
        // A dataset already open keeps the rows of its last opening, so it is closed first to read
        // what the test has inserted since.
        if (query.Active()) query.Close();
        query.Open();
        return query;
    }

    // An alarm as the window lists it: active, next activation at date and hour.
    void AddAlarm(const std::string& description, TDateTime date, double hour, TValues values = {}) {
        // Hour counts in hours and is stored as a part of a day: 6 becomes 0.25. The next
        // activation and the first one start out equal.
        std::map<std::string, Variant> row{{"Descripcion", Variant(description)},
                                           {"FActivo", Variant(true)},
                                           {"Prioridad", Variant(1)},
                                           {"Fecha", When(date)},
                                           {"Hora", When(hour / 24)},
                                           {"FechaIni", When(date)},
                                           {"HoraIni", When(hour / 24)},
                                           {"Tipo", Variant(0)},
                                           {"TipoAviso", Variant(0)},
                                           {"Accion", Variant(0)}};
        // The caller's values come last and replace the defaults of the same name, so a test can
        // make an alarm inactive by passing FActivo alone.
        for (auto& [name, value] : values) row[name] = value;
        Insert("BdAvisos", {row});
    }
    void AddTask(const std::string& description, TDateTime key, TDateTime plannedStart, TDateTime plannedEnd,
                 TValues values = {}) {
        // FechaIntro is fixed at 1 January 2027, a month before the fixture's clock. As in
        // AddAlarm, the values passed in win over these defaults.
        std::map<std::string, Variant> row{{"Descripcion", Variant(description)}, {"FechaClave", When(key)},
                                           {"FechaIntro", When(At(2027, 1, 1))},  {"FechaEspIni", When(plannedStart)},
                                           {"FechaEspFin", When(plannedEnd)},     {"Estado", Variant(0)},
                                           {"Tipo", Variant(0)},                  {"Prioridad", Variant(1)}};
        for (auto& [name, value] : values) row[name] = value;
        Insert("BdTareas", {row});
    }
    void AddEntry(const std::string& description, TDateTime date, const std::string& notes = {}) {
        std::map<std::string, Variant> row{{"Descripcion", Variant(description)}, {"Fecha", When(date)}};
        // Without notes the column is left out of the insert altogether, which is not the same as
        // storing an empty text.
        if (!notes.empty()) row["Notas"] = Variant(notes);
        Insert("BdDiario", {row});
    }

    // The report's pages as pdftotext reads them; "" without a page.
    std::string Printed(report::TQuickRep& report, const std::string& name = "rapport") {
        // A report the test has already prepared is printed as it stands; preparing happens only
        // while there are no pages.
        if (report.QRPrinter().PageCount() == 0) report.Prepare();
        // A report still without pages after preparing ends here, before a file is written, so
        // LastPdf keeps the path of the previous print.
        if (report.QRPrinter().PageCount() == 0) return "";
        const std::string pdf = Folder.Path() + "/" + name + ".pdf";
        report::WritePdf(report.QRPrinter(), pdf);
        LastPdf = pdf;
        // The -layout switch keeps the columns side by side as on the page, so a row's cells can
        // be looked for in their order from left to right.
        return CommandOutput("pdftotext -layout '" + pdf + "' -");
    }
    // Describes the file of the latest Printed call that had pages, so Printed must come first.
    std::string PdfInfo() const { return CommandOutput("pdfinfo '" + LastPdf + "'"); }

    // Expects the fragments in this order.
    static void ExpectInOrder(const std::string& text, std::initializer_list<std::string> fragments) {
        // The search goes on behind the fragment just found, so a fragment listed twice must occur
        // twice in the text.
        std::size_t at = 0;
        for (const std::string& fragment : fragments) {
            const std::size_t found = text.find(fragment, at);
            // A failed ASSERT leaves this function but not the test that called it, whose later
            // checks still run.
            ASSERT_NE(found, std::string::npos) << "\"" << fragment << "\" after " << at << " in\n" << text;
            at = found + fragment.size();
        }
    }
    static bool Has(const std::string& text, const std::string& fragment) {
        return text.find(fragment) != std::string::npos;
    }

    TDefaultOptions Defaults;
    std::string LastPdf;
};

}  // namespace vesora::testing
