// The detailed alarm report over 10,000 alarms with notes: the first page,
// as the preview shows it, and the whole PDF; beside the floor of QPdfWriter
// drawing the same rows' texts directly, page after page.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/data/quiet_host.h"
#include "data/data_module.h"
#include "data/engine_datasets.h"
#include "engine/components/component_layer.h"
#include "foundation/date_formats.h"
#include "modules/calendar/reports/list_reports.h"
#include "modules/calendar/reports/report_helpers.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/report/page_painter.h"
#include "shell/install/installer.h"

namespace vesora {
namespace {

namespace fs = std::filesystem;

// Times the alarm report as far as its first page and as a whole PDF, and for comparison a plain
// drawing of the same alarms with QPainter. The fixture installs a data folder in a scratch
// directory, fills BdAvisos and keeps one open QryAvisos dataset, which the report and the plain
// drawing both read. The Qt application is made ahead of all this, so each benchmark calls
// EnsureApplication first.
constexpr int kAlarms = 10000;
constexpr TDateTime kToday = 46400;  // February 2027

void EnsureApplication() {
    // argc and argv are static because QGuiApplication goes on referring to them. As the
    // application is made before the fixture, it is also destroyed after it.
    static std::unique_ptr<QGuiApplication> app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "bench";
        static char* argv[] = {name, nullptr};
        return std::make_unique<QGuiApplication>(argc, argv);
    }();
}

class TAlarmReportFixture {
public:
    static TAlarmReportFixture& Get() {
        static TAlarmReportFixture fixture;
        return fixture;
    }
    ~TAlarmReportFixture() {
        // The module goes before the component layer, and both before the folder holding the data.
        // Left to the members' own order, layer_ would go first, being declared last. The error
        // code keeps a failed removal from throwing in the destructor.
        Module.reset();
        layer_.reset();
        std::error_code ignored;
        fs::remove_all(Root, ignored);
    }

    TDataSet& Alarms() {
        TDataSet& alarms = Module->Dataset("QryAvisos");
        if (!alarms.Active()) alarms.Open();
        return alarms;
    }

    TQuietHost Host;
    TEngineDataSetFactory Factory;
    std::unique_ptr<TFormModuloDatos> Module;
    std::string Root;

private:
    TAlarmReportFixture() {
        // mkdtemp writes the unique name over the X's, so this must be a writable array.
        char name[] = "/tmp/vesora_alarm_report_bench_XXXXXX";
        if (::mkdtemp(name) == nullptr) throw std::runtime_error("no scratch folder");
        Root = name;
        Host.Directory = Root + "/Datos";
        UtilSistema::DateFormats();
        TDataInstaller().InstallDataDirectory(Host.Directory);
        layer_ = std::make_unique<TComponentLayerScope>();
        Module = std::make_unique<TFormModuloDatos>(nullptr, Host, Avisos::CurrentBoxes(), Factory);
        TModuleVdbTable table(nullptr);
        table.SetSessionName("SesionBds");
        table.SetDatabaseName("DbVesoraBds");
        table.SetTableName("BdAvisos");
        table.SetExclusive(true);
        table.Open();
        for (int i = 0; i < kAlarms; ++i) {
            // Dates go round a year: i = 365 brings back kToday, so each day gets 27 or 28 alarms.
            // Times step by a quarter hour: 36 / 96 is 9:00.
            const TDateTime date = kToday + i % 365;
            table.Append();
            table.FieldByName("Descripcion")->SetAsString("Alarme " + std::to_string(i));
            table.FieldByName("FechaIni")->SetAsDateTime(date);
            table.FieldByName("Fecha")->SetAsDateTime(date);
            table.FieldByName("Hora")->SetAsDateTime((i % 96) / 96.0);
            table.FieldByName("Prioridad")->SetAsInteger(i % 3);
            table.FieldByName("FActivo")->SetAsBoolean(i % 4 != 0);
            table.FieldByName("Tipo")->SetAsInteger(0);
            table.FieldByName("Accion")->SetAsInteger(0);
            table.FieldByName("Notas")->SetAsString("Notes de l'alarme " + std::to_string(i) +
                                                    " : appeler avant midi, apporter le dossier complet.");
            table.Post();
        }
        // Closed here because the table was opened exclusively, and the permanent datasets are
        // opened next.
        table.Close();
        if (!Module->OpenPermanentDatasets()) throw std::runtime_error("permanent datasets did not open");
    }

    std::unique_ptr<TComponentLayerScope> layer_;
};

std::unique_ptr<InformesCalendario::TFormQRepAlarmas> DetailedReport() {
    auto report = std::make_unique<InformesCalendario::TFormQRepAlarmas>(TAlarmReportFixture::Get().Alarms(),
                                                                         InformesCalendario::TListReportServices{});
    report->Detailed = true;
    report->SetTitles("Rapport des alarmes", "Rapport des alarmes");
    return report;
}

void BM_AlarmReportFirstPage(benchmark::State& state) {
    EnsureApplication();
    auto report = DetailedReport();
    for (auto _ : state) {
        // Cancels the run once the printer announces a page, so that a pass is not spent on the
        // rest of the report. The capture by reference holds because report outlives the loop.
        report->Report.QRPrinter().OnPageAvailable = [&report](int) { report->Report.QRPrinter().Cancel(); };
        report->Report.Prepare();
        if (report->Report.QRPrinter().PageCount() < 1) state.SkipWithError("no page");
    }
}
BENCHMARK(BM_AlarmReportFirstPage)->Unit(benchmark::kMillisecond);

void BM_AlarmReportWholePdf(benchmark::State& state) {
    EnsureApplication();
    auto report = DetailedReport();
    const std::string pdf = TAlarmReportFixture::Get().Root + "/alarmes.pdf";
    int pages = 0;
    for (auto _ : state) {
        // With no handler set, nothing here cancels the report, and Prepare can go through to the
        // last alarm.
        report->Report.QRPrinter().OnPageAvailable = nullptr;
        report->Report.Prepare();
        report::WritePdf(report->Report.QRPrinter(), pdf);
        pages = report->Report.QRPrinter().PageCount();
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_AlarmReportWholePdf)->Unit(benchmark::kMillisecond)->Iterations(1);

// The floor: the same rows' texts and notes, two lines a row and a rule,
// drawn straight onto QPdfWriter pages.
void BM_PdfWriterFloor(benchmark::State& state) {
    EnsureApplication();
    TDataSet& alarms = TAlarmReportFixture::Get().Alarms();
    const std::string pdf = TAlarmReportFixture::Get().Root + "/floor.pdf";
    int pages = 0;
    for (auto _ : state) {
        QPdfWriter writer(QString::fromStdString(pdf));
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(720);
        // Size and resolution are set before the painter starts on the writer. The painter is
        // declared after the writer, so it is destroyed first, and the file is completed within
        // the pass.
        QPainter painter(&writer);
        painter.setFont(QFont("Arial", 8));
        // At 720 dots an inch a point is 10 units, so a line is 13 points and the notes start 300
        // points in.
        const int line = 130, bottom = writer.height() - 2 * line;
        int y = line;
        pages = 1;
        for (alarms.First(); !alarms.Eof(); alarms.Next()) {
            // A row draws its rule at y + 170 and moves y on by 320. Asking for 390 free units
            // before drawing keeps a row's texts and rule on one page.
            if (y + 3 * line > bottom) {
                writer.newPage();
                ++pages;
                y = line;
            }
            std::string row;
            for (const char* field : {"FActivo", "sPrioridad", "sFechaAviso", "Hora", "Dias", "sTipo", "Descripcion",
                                      "FechaIni"})
                row += InformesCalendario::FieldText(alarms, field) + "  ";
            painter.drawText(0, y, QString::fromStdString(row));
            painter.drawText(3000, y + line, QString::fromStdString(InformesCalendario::FieldText(alarms, "Notas")));
            painter.drawLine(0, y + line + 40, writer.width(), y + line + 40);
            y += 2 * line + 60;
        }
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_PdfWriterFloor)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace vesora
