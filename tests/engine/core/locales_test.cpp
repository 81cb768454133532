// The engine's locale list, character orders and locale format settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/core/data_engine.h"
#include "engine/core/locale_table.h"
#include "engine/core/text_routines.h"

namespace vesora {
namespace {

// These tests check what an engine object knows about locales: the list of entries, lookups by
// name and id, the order of the 256 byte values for each locale, and the date, number and currency
// settings. Each test makes its own engine, so an order built in one test is not already present
// in the next. Id 0 is the ANSI Standard entry with fixed values, while other ids draw on the
// locale's own data. The last test covers the scope object that swaps the global FormatSettings
// for a while and holds the engine's lock meanwhile.
constexpr uint32_t French = 0x040C;

TEST(LocaleList, AnsiStandardFirstThenNamesInOrder) {
    TDataEngine engine;
    const auto& list = engine.Locales();
    // The size is asserted, not just expected, because the lines below index into the list.
    ASSERT_GT(list.size(), 50u);
    EXPECT_EQ(list[0]->LocaleId, 0u);
    EXPECT_EQ(list[0]->LocaleName, "ANSI Standard");
    EXPECT_EQ(list[0]->LocaleAbbreviation, "ANSI");
    // Starting at 2 makes entries 1 and 2 the first pair compared. Entry 0 is left out because it
    // stands first whatever its name.
    for (std::size_t i = 2; i < list.size(); ++i)
        EXPECT_LE(vdblb::CompareByLocale(0x0409, list[i - 1]->LocaleName, list[i]->LocaleName, true), 0)
            << list[i - 1]->LocaleName << " / " << list[i]->LocaleName;
    // The phone-book order follows German (Germany) as an entry of its own.
    const auto phoneBook = std::find_if(list.begin(), list.end(), [](const auto& l) { return l->LocaleId == 0x10407u; });
    // The id must be compared whole: the low 16 bits of 0x10407 are 0x0407, which is plain German,
    // and cutting it down would merge the two entries.
    ASSERT_NE(phoneBook, list.end());
    EXPECT_EQ((*phoneBook)->LocaleName, "German (German Phone Book)");
    EXPECT_EQ((*phoneBook)->LocaleAbbreviation, "DEP");
    for (const auto& l : list) EXPECT_EQ(l->Engine, &engine);
    // Loading again builds the same list.
    const std::size_t count = list.size();
    // A second load has to replace the entries; if it appended them, the count would double.
    engine.LoadLocales();
    EXPECT_EQ(engine.Locales().size(), count);
}

TEST(LocaleList, LookupsByNameAndId) {
    TDataEngine engine;
    EXPECT_EQ(engine.GetLocaleId("ansi standard"), 0u);
    EXPECT_TRUE(engine.LocaleExists("ANSI STANDARD"));
    EXPECT_EQ(engine.GetLocaleId("french (france)"), French);
    EXPECT_TRUE(engine.LocaleExists("French (France)"));
    EXPECT_FALSE(engine.LocaleExists("Klingon"));
    // An unknown name gives 0, which is also the id of ANSI Standard, so the id alone cannot tell
    // a miss. LocaleExists can.
    EXPECT_EQ(engine.GetLocaleId("Klingon"), 0u);
    EXPECT_TRUE(engine.IsValidLocale(0));
    EXPECT_TRUE(engine.IsValidLocale(French));
    EXPECT_TRUE(engine.IsValidLocale(0x10407));
    EXPECT_FALSE(engine.IsValidLocale(0x12345));
    EXPECT_TRUE(vdblb::IsLocaleInstalled(0x0409));
    // Id 0 is valid for the engine, as checked above, yet does not count as an installed locale;
    // the two questions are not interchangeable.
    EXPECT_FALSE(vdblb::IsLocaleInstalled(0));
    // Every entry's id is valid and its name finds it again.
    for (const auto& l : engine.Locales()) {
        EXPECT_TRUE(engine.IsValidLocale(l->LocaleId)) << l->LocaleName;
        // This also keeps names distinct: if two entries with different ids shared a name, the
        // lookup could return only one id and the other entry would fail.
        EXPECT_EQ(engine.GetLocaleId(l->LocaleName), l->LocaleId) << l->LocaleName;
    }
}

TEST(CharacterOrder, IdentityForAnsiAndCollatedForALocale) {
    TDataEngine engine;
    const TCharOrder& ansi = engine.GetLocaleCharOrder(0);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(ansi[static_cast<std::size_t>(i)], i);
    // The addresses are compared, so the fallback has to be entry 0's own table and not an equal
    // copy.
    EXPECT_EQ(&engine.GetLocaleCharOrder(0x12345), &ansi) << "an unknown id gives entry 0's order";

    const TCharOrder& french = engine.GetLocaleCharOrder(French);
    // Sorting a copy shows that each byte value occurs exactly once: a repeated value would push
    // out another, and some position would no longer equal its index.
    TCharOrder sorted = french;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 256; ++i) ASSERT_EQ(sorted[static_cast<std::size_t>(i)], i) << "a permutation";
    for (int i = 0; i <= 30; ++i) EXPECT_EQ(french[static_cast<std::size_t>(i)], i);
    EXPECT_EQ(french[0], 0) << "the lowest fill";
    EXPECT_EQ(french[255], 255) << "the highest fill";
    // The table goes from position to byte, so the place of a character has to be searched for. A
    // smaller place means that the character sorts earlier.
    auto place = [&](char c) { return std::find(french.begin(), french.end(), static_cast<uint8_t>(c)) - french.begin(); };
    // Lower and upper case stand side by side, lower first; letters after digits.
    EXPECT_EQ(place('A'), place('a') + 1);
    EXPECT_EQ(place('B'), place('b') + 1);
    EXPECT_LT(place('A'), place('b'));
    EXPECT_LT(place('9'), place('a'));
    EXPECT_LT(place('-'), place('0'));
}

TEST(CharacterOrder, BuiltOnceUnderConcurrentFirstUse) {
    TDataEngine engine;
    TDataLocale* german = nullptr;
    for (const auto& l : engine.Locales())
        if (l->LocaleId == 0x0407) german = l.get();
    ASSERT_NE(german, nullptr);
    // Loading the list does not build the orders; the first GetCharOrder call does, and here four
    // threads may make that call at once.
    EXPECT_FALSE(german->OrderBuilt());
    std::vector<std::thread> threads;
    std::vector<const TCharOrder*> seen(4);
    // The vector has its four slots before any thread starts, and each thread writes only its own,
    // with i captured by value because the loop goes on changing it. All four must receive the
    // address of the same table.
    for (int i = 0; i < 4; ++i) threads.emplace_back([&, i] { seen[static_cast<std::size_t>(i)] = &german->GetCharOrder(); });
    for (auto& t : threads) t.join();
    EXPECT_TRUE(german->OrderBuilt());
    for (const TCharOrder* order : seen) EXPECT_EQ(order, seen[0]);
}

TEST(LocaleSettings, AnsiStandardIsFixed) {
    TDataEngine engine;
    TLocaleSettings s;
    // A value that no expectation below accepts shows that the call overwrites what the structure
    // held before.
    s.DecimalSeparator = '#';
    engine.GetLocaleSettings(0, s);
    EXPECT_EQ(s.CurrencyString, "");
    EXPECT_EQ(s.CurrencyFormat, 0);
    EXPECT_EQ(s.ThousandSeparator, ",");
    EXPECT_EQ(s.DecimalSeparator, '.');
    EXPECT_EQ(s.CurrencyDecimals, 2);
    EXPECT_EQ(s.DateSeparator, '-');
    EXPECT_EQ(s.ShortDateFormat, "yyyy-mm-dd");
    EXPECT_EQ(s.LongDateFormat, "dddd, mmmm dd, yyyy");
    EXPECT_EQ(s.TimeSeparator, ':');
    EXPECT_EQ(s.ShortTimeFormat, "hh:mm");
    EXPECT_EQ(s.LongTimeFormat, "hh:mm:ss");
    EXPECT_EQ(s.TimeAMString, "AM");
    EXPECT_EQ(s.ShortMonthNames[0], "Jan");
    EXPECT_EQ(s.LongMonthNames[11], "December");
    EXPECT_EQ(s.ShortDayNames[0], "Sun");
    EXPECT_EQ(s.LongDayNames[6], "Saturday");
}

TEST(LocaleSettings, FromTheLocalesOwnData) {
    TDataEngine engine;
    TLocaleSettings fr;
    engine.GetLocaleSettings(French, fr);
    EXPECT_EQ(fr.DecimalSeparator, ',');
    EXPECT_EQ(fr.CurrencyString, "€");
    EXPECT_EQ(fr.CurrencyFormat, 3) << "1 €";
    EXPECT_EQ(fr.NegCurrFormat, 8) << "-1 €";
    EXPECT_EQ(fr.DateSeparator, '/');
    EXPECT_EQ(fr.ShortDateFormat, "dd/mm/yyyy");
    EXPECT_EQ(fr.LongDateFormat, "dddd d mmmm yyyy");
    EXPECT_EQ(fr.ShortTimeFormat, "hh:mm");
    EXPECT_EQ(fr.LongTimeFormat, "hh:mm:ss");
    EXPECT_EQ(fr.LongMonthNames[0], "janvier");
    // Day and month arrays count from 0, with Sunday and January first, even for a locale whose
    // week begins on another day.
    EXPECT_EQ(fr.LongDayNames[0], "dimanche") << "Sunday first";

    TLocaleSettings us;
    engine.GetLocaleSettings(0x0409, us);
    EXPECT_EQ(us.DecimalSeparator, '.');
    EXPECT_EQ(us.ThousandSeparator, ",");
    EXPECT_EQ(us.CurrencyString, "$");
    EXPECT_EQ(us.CurrencyFormat, 0);
    EXPECT_EQ(us.NegCurrFormat, 1);
    EXPECT_EQ(us.ShortDateFormat, "m/d/yy");
    EXPECT_EQ(us.LongDateFormat, "dddd, mmmm d, yyyy");
    EXPECT_EQ(us.ShortTimeFormat, "h:mm AMPM");
    EXPECT_EQ(us.LongTimeFormat, "h:mm:ss AMPM");

    TLocaleSettings de;
    engine.GetLocaleSettings(0x0407, de);
    EXPECT_EQ(de.DateSeparator, '.');
    EXPECT_EQ(de.DecimalSeparator, ',');
    EXPECT_EQ(de.LongMonthNames[2], "März");

    // An unknown id does not fall back to ANSI Standard here, as the character order does: the
    // currency is "$" and not empty. The date pattern also differs from the "m/d/yy" that 0x0409
    // gives.
    TLocaleSettings unknown;
    engine.GetLocaleSettings(0x12345, unknown);
    EXPECT_EQ(unknown.CurrencyString, "$");
    EXPECT_EQ(unknown.ShortDateFormat, "M/d/yyyy");
    EXPECT_EQ(unknown.LongDayNames[0], "Sunday");
}

TEST(LocaleSettings, SwappedForAWhileAndRestoredOnFailure) {
    TDataEngine engine;
    TLocaleSettings before;
    engine.SaveFormatSettings(before);
    try {
        // The scope lives inside the try block, so its destructor runs while the exception
        // unwinds, before the handler is entered. The checks after the handler therefore see the
        // restored settings.
        TLocaleFormatScope scope(engine, 0);
        EXPECT_EQ(FormatSettings.DecimalSeparator, '.');
        EXPECT_EQ(FormatSettings.ShortDateFormat, "yyyy-mm-dd");
        throw std::runtime_error("conversion failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(FormatSettings.DecimalSeparator, before.DecimalSeparator);
    EXPECT_EQ(FormatSettings.ShortDateFormat, before.ShortDateFormat);
    // The lock is free again: another thread takes it at once.
    bool locked = false;
    // Another thread is needed, since the owner of a lock may be able to take it again and would
    // prove nothing. Were the lock still held, join would wait forever and the test would hang
    // instead of failing. Reading the plain bool after join is well ordered.
    std::thread other([&] {
        engine.Lock();
        locked = true;
        engine.Unlock();
    });
    other.join();
    EXPECT_TRUE(locked);
}

}  // namespace
}  // namespace vesora
