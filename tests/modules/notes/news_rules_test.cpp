// The news filters run by the engine on rows around each boundary, against
// dates computed here with the standard calendar; the purges; the editor's
// validation; the report's range, filter and title.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "modules/notes/news_rules.h"
#include "tests/data/engine_module_fixture.h"

namespace vesora::testing {
namespace {

using namespace Noticias;
namespace chr = std::chrono;

// The calendar's month and day convert explicitly to unsigned only, hence the two casts on the way
// to int.
TDateTime Date(chr::year_month_day day) {
    return EncodeDate(static_cast<int>(day.year()), static_cast<int>(static_cast<unsigned>(day.month())),
                      static_cast<int>(static_cast<unsigned>(day.day())));
}

// The first day a "since" filter keeps, by the standard calendar: a day the
// target month lacks becomes its last day.
chr::year_month_day MonthsBack(chr::year_month_day today, int months) {
    // Subtracting months keeps the day number even where the month is too short: one month before
    // 31 March is 31 February, which ok() rejects. The next line then takes the last day, the 29th
    // in a leap year and the 28th otherwise.
    chr::year_month_day back = today - chr::months(months);
    if (!back.ok()) back = chr::year_month_day_last(back.year(), chr::month_day_last(back.month()));
    return back;
}

// Fills the news table with one item a day and compares the offsets that a filter keeps with the
// offsets computed here.
class NewsFilterTest : public TEngineModuleTest {
protected:
    // One row per day from 400 days back to 10 days ahead, its expiry the
    // same day, so that each boundary has a row on either side.
    void FillDays(TDateTime today) {
        auto table = Table("BdNoticias");
        table->Open();
        for (int offset = -400; offset <= 10; ++offset) {
            table->Append();
            // The offset itself is the item's text, so Shown can turn the rows that pass a filter
            // back into numbers.
            table->FieldByName("sTexto")->SetAsString(std::to_string(offset));
            table->FieldByName("Fecha")->SetAsDateTime(today + offset);
            // Only even offsets get an expiry, so the filters on expiry can be told from those on
            // the date. The test also holds for negative numbers, because -3 % 2 is -1 and not 0.
            if (offset % 2 == 0) table->FieldByName("Caducidad")->SetAsDateTime(today + offset);
            table->FieldByName("fBorrar")->SetAsBoolean(offset % 4 == 0);
            table->Post();
        }
    }

    // Lets the engine run the filter and returns the offsets of the rows left. It can read only
    // rows from FillDays, since stoi throws on a text that is not a number.
    std::set<int> Shown(const std::string& filter) {
        auto table = Table("BdNoticias");
        table->SetFilter(filter);
        table->SetFiltered(true);
        table->Open();
        std::set<int> offsets;
        for (table->First(); !table->Eof(); table->Next())
            offsets.insert(std::stoi(table->FieldByName("sTexto")->AsString()));
        return offsets;
    }

    // Both ends are included and cut to the rows that exist, -400 to 10. With evenOnly the result
    // is limited to the rows that have an expiry.
    std::set<int> Expected(int from, int to, bool evenOnly = false) {
        std::set<int> offsets;
        for (int offset = std::max(from, -400); offset <= std::min(to, 10); ++offset)
            if (!evenOnly || offset % 2 == 0) offsets.insert(offset);
        return offsets;
    }
};

TEST_F(NewsFilterTest, EachFilterKeepsTheDaysItNames) {
    // The days are the ends of long and short months, in leap years and a common one, where going
    // back whole months meets days that do not exist.
    for (const chr::year_month_day day : {chr::year(2012) / 3 / 31, chr::year(2013) / 3 / 31,
                                          chr::year(2024) / 2 / 29}) {
        const TDateTime today = Date(day);
        auto table = Table("BdNoticias");
        table->Open();
        while (!table->IsEmpty()) table->Delete();
        // The rows of the previous day are gone by now; FillDays appends, so they would otherwise
        // mix with the new ones.
        table->Close();
        FillDays(today);
        // Turns the first day kept into an offset from today. The difference of two dates is a
        // floating value, so it is rounded before the conversion to int.
        const auto since = [&](chr::year_month_day first) {
            return Expected(static_cast<int>(std::lround(Date(first) - today)), 10);
        };
        // Item 13 goes back twelve months in two parts, eleven and then one. The invalid day that
        // the first part may give does no harm, because the day number is kept until MonthsBack
        // corrects the final date.
        struct TCase {
            int Item;
            std::set<int> Offsets;
        } cases[] = {
            {0, Expected(-400, 10, true)},
            {1, [&] {
                 // The odd offsets are the rows without an expiry, the opposite of the set for
                 // item 0.
                 std::set<int> odd;
                 for (int o = -399; o <= 10; o += 2) odd.insert(o);
                 return odd;
             }()},
            {2, Expected(-400, -1, true)},
            {3, Expected(-400, 7, true)},
            {4, Expected(0, 0)},
            {5, Expected(-1, 10)},
            {6, Expected(-2, 10)},
            {7, Expected(-7, 10)},
            {8, Expected(-15, 10)},
            {9, since(MonthsBack(day, 1))},
            {10, since(MonthsBack(day, 2))},
            {11, since(MonthsBack(day, 3))},
            {12, since(MonthsBack(day, 6))},
            {13, since(MonthsBack(day - chr::months(11), 1))},
        };
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::to_string(static_cast<int>(day.year())) + " item " + std::to_string(c.Item) + ": " +
                         FilterFor(c.Item, today));
            // The engine evaluates the filter text, so a wrong comparison or a date it reads
            // differently shows up as missing or extra offsets.
            EXPECT_EQ(Shown(FilterFor(c.Item, today)), c.Offsets);
        }
    }
    EXPECT_EQ(FilterTexts().size(), static_cast<std::size_t>(kFilterCount));
    // Going back one month from 31 March must give a date that exists, and the text shows which:
    // the 29th in the leap year, the 28th in the other.
    EXPECT_EQ(FilterFor(9, Date(chr::year(2012) / 3 / 31)), "(FECHA >= '2012-02-29')");
    EXPECT_EQ(FilterFor(9, Date(chr::year(2013) / 3 / 31)), "(FECHA >= '2013-02-28')");
    // An item past the last one tested above gives an empty filter and not an error.
    EXPECT_EQ(FilterFor(14, 0), "");
}

TEST_F(NewsFilterTest, ThePurgeTakesExpiredItemsMarkedForDeletionTheCommandEveryExpiredItem) {
    const TDateTime today = EncodeDate(2026, 12, 15);
    // The four items differ in expiry and deletion mark: expired and marked, expiring today and
    // marked, expired but not marked, and marked with no expiry.
    Insert("BdNoticias", {{{"sTexto", Variant("hier, à supprimer")}, {"Fecha", Variant(today - 3)},
                           {"Caducidad", Variant(today - 1)}, {"fBorrar", Variant(true)}},
                          {{"sTexto", Variant("aujourd'hui, à supprimer")}, {"Fecha", Variant(today - 3)},
                           {"Caducidad", Variant(today)}, {"fBorrar", Variant(true)}},
                          {{"sTexto", Variant("semaine dernière, gardée")}, {"Fecha", Variant(today - 9)},
                           {"Caducidad", Variant(today - 7)}, {"fBorrar", Variant(false)}},
                          {{"sTexto", Variant("sans expiration")}, {"Fecha", Variant(today - 9)},
                           {"fBorrar", Variant(true)}}});
    // Opens the table anew at each call, so the result reflects the statement just run. A set is
    // enough because the order of the rows does not matter here.
    const auto texts = [&] {
        auto table = Table("BdNoticias");
        table->Open();
        std::set<std::string> shown;
        for (table->First(); !table->Eof(); table->Next()) shown.insert(table->FieldByName("sTexto")->AsString());
        return shown;
    };
    const auto run = [&](const std::string& statement) {
        // The kind must be Query: the pointer that the factory returns is cast to the query class
        // without a check.
        const TModuleDataSet declaration{.Kind = TModuleDataSetKind::Query, .Source = ""};
        std::unique_ptr<TModuleVdbQuery> query(
            static_cast<TModuleVdbQuery*>(Factory.Make(nullptr, declaration, "SesionBds", "DbVesoraBds")));
        query->SetSqlLines({statement});
        query->ExecSQL();
    };
    // Only the item that is both expired and marked goes. One that expires today has not expired
    // yet.
    run(PurgeStatement(today));
    EXPECT_EQ(texts(), (std::set<std::string>{"aujourd'hui, à supprimer", "semaine dernière, gardée",
                                              "sans expiration"}));
    // The command ignores the mark, so the unmarked item of last week goes too. Items expiring
    // today or without an expiry still stay.
    run(DeleteExpiredStatement(today));
    EXPECT_EQ(texts(), (std::set<std::string>{"aujourd'hui, à supprimer", "sans expiration"}));
}

// The cases cover the fields one after another, and the result gives both the message and the
// field that should take the focus.
TEST(NewsEditorRules, ValidationNamesTheFirstFaultAndItsField) {
    const TDateTime today = EncodeDate(2026, 12, 15);
    const std::string empty = "On ne peut pas laisser ce champ vide";
    // A description of spaces counts as empty. A date of today + 0.9 with an expiry of today
    // passes, although it is the larger number, because both fall on the same day.
    struct {
        std::string Description;
        std::optional<TDateTime> Date, Expiry;
        TNewsField Focus;
        std::string Message;
    } cases[] = {
        {"", today, {}, TNewsField::Description, empty},
        {"   ", today, {}, TNewsField::Description, empty},
        {"Réunion", {}, {}, TNewsField::Date, empty},
        {"Réunion", today + 1, {}, TNewsField::Date, "On ne peut pas mettre une date postérieure à celle d'aujourd'hui"},
        {"Réunion", today - 2, today - 3, TNewsField::Expiry,
         "La date d'expiration ne peut pas être antérieure à la date de l'information"},
        {"Réunion", today + 0.9, today, TNewsField::None, ""},
        {"Réunion", today - 2, today - 2, TNewsField::None, ""},
        {"Réunion", today - 2, {}, TNewsField::None, ""},
    };
    for (const auto& c : cases) {
        // An accepted item gives the field None and an empty message.
        const TNewsCheck check = ValidateNews(c.Description, c.Date, c.Expiry, today);
        EXPECT_EQ(check.Focus, c.Focus) << c.Message;
        EXPECT_EQ(check.Message, c.Message);
    }
}

TEST(NewsReportRules, NarrowedFilterAndTitle) {
    const TDateTime first = EncodeDate(2026, 11, 2), last = EncodeDate(2026, 12, 1);
    // Without a filter the range stands alone; otherwise both parts go in parentheses joined by
    // AND, so an OR inside the first could not change the meaning of the range.
    EXPECT_EQ(NarrowedFilter("", first, last), "(FECHA >= '2026-11-02' AND FECHA <= '2026-12-01')");
    EXPECT_EQ(NarrowedFilter("(FECHA = '2026-12-01')", first, last),
              "((FECHA = '2026-12-01')) AND (FECHA >= '2026-11-02' AND FECHA <= '2026-12-01')");
    // A filter name changes the opening of the title from Rapport des Informations to Liste de
    // with the name. The range comes next and the summary mark last.
    struct {
        std::string Filter;
        bool Narrowed, Summary;
        std::string Title;
    } cases[] = {
        {"", false, false, "Rapport des Informations"},
        {"Informations du jour", false, true, "Liste de Informations du jour (résumé)"},
        {"", true, false, "Rapport des Informations (du 02/11/2026 au 01/12/2026)"},
        {"Informations expirées", true, true, "Liste de Informations expirées (du 02/11/2026 au 01/12/2026) (résumé)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReportTitle(c.Filter, c.Narrowed ? std::optional<TDateRange>(TDateRange{first, last}) : std::nullopt,
                              c.Summary),
                  c.Title);
}

TEST_F(NewsFilterTest, TheAvailableDatesAreTheSmallestAndLargestShown) {
    const TDateTime today = EncodeDate(2026, 12, 15);
    Insert("BdNoticias", {{{"sTexto", Variant("b")}, {"Fecha", Variant(today - 5)}},
                          {{"sTexto", Variant("a")}, {"Fecha", Variant(today - 20)}},
                          {{"sTexto", Variant("c")}, {"Fecha", Variant(today)}}});
    auto table = Table("BdNoticias");
    // The date index orders the rows by Fecha, whereas they were inserted as 5, 20 and 0 days
    // back.
    table->SetIndexName("IndFecha");
    table->Open();
    // Starts on the middle date, so a position left at either end by the search for the range
    // would be noticed.
    table->Locate("sTexto", Variant("b"), {});
    const auto range = AvailableDates(*table);
    ASSERT_TRUE(range);
    EXPECT_EQ(range->First, today - 20);
    EXPECT_EQ(range->Last, today);
    EXPECT_EQ(table->FieldByName("sTexto")->AsString(), "b") << "the position comes back";
    // The limit of six days back drops the item of twenty days back, so the first available date
    // becomes the one five days back.
    table->SetFilter("(FECHA >= '" + UtilVdb::DateToSqlText(today - 6) + "')");
    table->SetFiltered(true);
    EXPECT_EQ(AvailableDates(*table)->First, today - 5);
    table->SetFilter("(FECHA > '2100-01-01')");
    // With no rows shown there is no range to return.
    EXPECT_FALSE(AvailableDates(*table));
}

}  // namespace
}  // namespace vesora::testing
