// The month planner over a calendar table of 10,000 alarms, 500 of them
// periodic (hourly every 6 to 24 hours, daily, weekly, monthly; origins up
// to ten years back): a period change (the period filter over the rows,
// the expansion of each series from its origin through the seek, and the
// layout at 1920 x 1080), and a full repaint of the planner into an image.
// Beside them the floor: QPainter filling the same rectangles and drawing
// the same captions into the same image.
//
// The table is the data-access tests' in-memory dataset; the period filter
// is its filter-record handler, with the condition the forms give the
// engine.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <memory>
#include <random>

#include "controls/planner/planner_layout.h"
#include "controls/planner/planner_source.h"
#include "controls/planner/planner_view.h"
#include "foundation/recurrence/recurrency_handler.h"
#include "platform/db/field.h"
#include "tests/platform/db/memory_dataset.h"

namespace vesora::planner {
namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "bench_controls_planner";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

TMs At(int year, int month, int day, int hour = 0) {
    return recurrence::ToMs(EncodeDate(year, month, day)) + TMs(hour) * 3600000;
}

struct TCalendarTable {
    testing::TMemoryDataSet Rows;
    TPlannerSource Source;
    TMs From = 0, To = 0;

    TCalendarTable() {
        Rows.Structure = {{"IdRegistro", ftInteger},     {"Descripcion", ftString, 40},  {"Notas", ftString, 10},
                          {"FechaIniActual", ftDateTime}, {"FechaFinActual", ftDateTime}, {"mRecurrencia", ftString, 80},
                          {"MinTime", ftDateTime},        {"MaxTime", ftDateTime}};
        Rows.Open();
        std::mt19937 random(20400601);
        auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
        const TMs now = At(2040, 6, 1);
        for (int id = 1; id <= 10000; ++id) {
            std::string rule;
            TMs origin, start, end;
            const TMs duration = TMs(pick(1, 8)) * 15 * 60000;
            if (id % 20 == 0) {
                static const char* const kinds[] = {"HOURLY;INTERVAL=%d", "DAILY", "WEEKLY", "MONTHLY"};
                const int kind = (id / 20) % 4;
                char text[60];
                std::snprintf(text, sizeof text, kinds[kind], pick(6, 24));
                rule = std::string("RRULE:FREQ=") + text;
                origin = now - TMs(pick(1, 3650)) * recurrence::MsPerDay + TMs(pick(0, 23)) * 3600000;
                // The current occurrence: the first after a moment of the last days.
                TRecurrencyHandler handler;
                handler.Recurrency = rule;
                handler.StartTime = recurrence::FromMs(origin);
                handler.EndTime = recurrence::FromMs(origin + duration);
                handler.Generate();
                handler.SeekAfter(recurrence::FromMs(now - TMs(pick(0, 5)) * recurrence::MsPerDay));
                TDateTime a = 0, b = 0;
                handler.NextDate(a, b);
                start = recurrence::ToMs(a);
                end = recurrence::ToMs(b);
                origin = std::min(origin, start);
            } else {
                start = At(2035, 1, 1) + TMs(pick(0, 3650)) * recurrence::MsPerDay + TMs(pick(0, 95)) * 15 * 60000;
                end = start + duration;
                origin = start;
            }
            const TMs maxTime = rule.empty() ? end : origin + TMs(36525) * recurrence::MsPerDay;
            Rows.AppendRecordValues({Variant(id), Variant("Alarme " + std::to_string(id)), Variant(""),
                                     Variant(recurrence::FromMs(start)), Variant(recurrence::FromMs(end)), Variant(rule),
                                     Variant(recurrence::FromMs(origin)), Variant(recurrence::FromMs(maxTime))});
        }
        Source.DataSet = &Rows;
        Source.Fields.Subject = "Descripcion";
        // The period condition of the forms' filter text.
        Source.OnSetFilter = [this](TPlannerSource& source) {
            const TDateTime a = recurrence::FromMs(source.From()), b = recurrence::FromMs(source.To());
            TField* minTime = Rows.FieldByName("MinTime");
            TField* maxTime = Rows.FieldByName("MaxTime");
            Rows.SetOnFilterRecord([=](TDataSet*, bool& accept) {
                const TDateTime lo = minTime->AsDateTime(), hi = maxTime->AsDateTime();
                accept = (lo >= a && lo <= b) || (hi >= a && hi <= b) || (lo < a && hi > b);
            });
            Rows.SetFiltered(true);
        };
        Source.OnResetFilter = [this](TPlannerSource&) { Rows.SetFiltered(false); };
    }

    std::vector<TPlannerItem> Read(int year, int month) {
        TPlannerPeriod period;
        period.Year = year;
        period.Month = month;
        Source.SetPeriod(period.From(), period.To());
        return Source.Read();
    }
};

TCalendarTable& Table() {
    static TCalendarTable* table = new TCalendarTable;
    return *table;
}

TPlannerPeriod June() {
    TPlannerPeriod period;
    period.Year = 2040;
    period.Month = 6;
    return period;
}

TPlannerGeometry FullHd() {
    TPlannerGeometry geometry;
    geometry.SideBarWidth = 120;
    geometry.HeaderHeight = 0;
    geometry.FitHeight = true;
    geometry.ViewWidth = 1920;
    geometry.ViewHeight = 1080;
    return geometry;
}

// Filter, expansion and layout of a month, alternating June and July.
void BM_PeriodChange(benchmark::State& state) {
    TCalendarTable& table = Table();
    int turn = 0;
    std::size_t items = 0;
    for (auto _ : state) {
        TPlannerPeriod period = June();
        period.Month += turn++ % 2;
        const std::vector<TPlannerItem> read = table.Read(period.Year, period.Month);
        const TPlannerLayout layout(period, FullHd(), read);
        benchmark::DoNotOptimize(layout.Pieces().data());
        items = read.size();
    }
    state.counters["items"] = double(items);
}
BENCHMARK(BM_PeriodChange)->Unit(benchmark::kMillisecond);

void BM_Repaint(benchmark::State& state) {
    App();
    TPlannerView view;
    view.Geometry = FullHd();
    view.resize(1920 + view.frameWidth() * 2, 1080 + view.frameWidth() * 2);
    view.SetPeriod(June());
    view.SetItems(Table().Read(2040, 6));
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        view.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["items"] = double(view.Items().size());
}
BENCHMARK(BM_Repaint)->Unit(benchmark::kMillisecond);

// The floor: the same rectangles filled and captions drawn, nothing else.
void BM_PaintFloor(benchmark::State& state) {
    App();
    const std::vector<TPlannerItem> items = Table().Read(2040, 6);
    const TPlannerLayout layout(June(), FullHd(), items);
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.fillRect(image.rect(), Qt::white);
        for (const TItemPiece& piece : layout.Pieces()) {
            const QRect rect(piece.Rect.X, piece.Rect.Y, piece.Rect.W, piece.Rect.H);
            painter.fillRect(rect, QColor(0xF8, 0xF2, 0x87));
            painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                             QString::fromStdString(items[piece.Item].Caption));
        }
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PaintFloor)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vesora::planner
