// Set-up of the program's date and time formats from the user's locale.
#include "foundation/date_formats.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>

#include "foundation/text_utils.h"

namespace vesora::UtilSistema {
namespace {

TDateFormats& Flags() {
    static TDateFormats flags;
    return flags;
}

// Shared by DateFormats and both SetupDateFormats, so whichever runs first uses up the one
// automatic set-up.
std::once_flag& LocaleOnce() {
    static std::once_flag once;
    return once;
}

// Drops the seconds and the separator before them: a short time has none.
std::string WithoutSeconds(std::string format) {
    // Only the first run of s goes: in "HH:mm:ss" it starts at 6 and ends before 8, the colon at 5
    // goes with it, and "HH:mm" is left. "hh:mm:ss tt" becomes "hh:mm tt".
    const std::size_t at = format.find('s');
    if (at == std::string::npos) return format;
    std::size_t end = at;
    while (end < format.size() && format[end] == 's') ++end;
    std::size_t start = at;
    // A letter before the seconds belongs to another field or word, so only a non-letter is taken
    // as the separator.
    if (start > 0 && !std::isalpha(static_cast<unsigned char>(format[start - 1]))) --start;
    format.erase(start, end - start);
    return format;
}

// Works out the locale flags first, then writes FormatSettings. The locale decides only the order
// of day and month, the time picture and the AM/PM texts; the separators and the four-digit year
// are fixed.
void Apply(std::string_view localeShortDate, std::string_view localeShortTime, std::string_view amText,
           std::string_view pmText) {
    TDateFormats f;
    // Upper case makes the search blind to the case of the letters. "MM/dd/yyyy" has M at 0 and D
    // at 3, so the month comes first; a format lacking either letter counts as day first.
    const std::string date = AsciiUpper(localeShortDate);
    const std::size_t m = date.find('M');
    const std::size_t d = date.find('D');
    f.MonthFirstDates = m != std::string::npos && d != std::string::npos && m < d;

    std::string time(localeShortTime);
    const std::string upperTime = AsciiUpper(time);
    f.TwelveHourClock = upperTime.find("AM") != std::string::npos || upperTime.find("PM") != std::string::npos ||
                        upperTime.find("TT") != std::string::npos;
    int hourLetters = 0;
    for (char c : time) hourLetters += std::tolower(static_cast<unsigned char>(c)) == 'h';
    // A lone hour letter is doubled in its own case to get the two-digit hour: "H:mm" becomes
    // "HH:mm" before the picture is made.
    if (hourLetters < 2) {
        if (std::size_t at = time.find('h'); at != std::string::npos)
            time.insert(at, 1, 'h');
        else if (std::size_t at2 = time.find('H'); at2 != std::string::npos)
            time.insert(at2, 1, 'H');
    }
    Flags() = f;

    TFormatSettings& s = FormatSettings;
    s.DateSeparator = '/';
    s.TimeSeparator = ':';
    s.ShortDateFormat = f.MonthFirstDates ? "mm/dd/yyyy" : "dd/mm/yyyy";
    s.ShortTimeFormat = TimePictureFromLocaleLetters(time);
    // The long format is the short one, so texts made with the long time format show no seconds
    // either.
    s.LongTimeFormat = s.ShortTimeFormat;
    s.TimeAMString = amText.empty() ? "AM" : std::string(amText);
    s.TimePMString = pmText.empty() ? "PM" : std::string(pmText);
}

// The locale whose time formats the user chose: LC_ALL, LC_TIME, then LANG.
std::string UserTimeLocaleName() {
    // The first variable that is set and not empty wins; an empty one counts as unset, and "C"
    // stands for none at all.
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"})
        if (const char* value = std::getenv(variable); value != nullptr && *value != '\0') return value;
    return "C";
}

// Only the language letters count, in either case, so "fr_FR.UTF-8" and "fr_CA" both pass.
bool IsFrenchLocaleName(std::string_view name) { return name.size() >= 2 && AsciiLower(name.substr(0, 2)) == "fr"; }

// The program speaks French whatever the system's locale: the user's own
// formats when that locale is French, else those of the system's French
// locale when one is installed, else French defaults.
void SetupFromLocale() {
    locale_t loc = nullptr;
    // The empty name makes newlocale read the environment. It returns null when that locale is not
    // installed, and the loop below then tries the system's French names, stopping in effect at
    // the first that loads.
    if (IsFrenchLocaleName(UserTimeLocaleName())) loc = newlocale(LC_TIME_MASK, "", nullptr);
    for (const char* french : {"fr_FR.UTF-8", "fr_FR.utf8", "fr_FR"})
        if (loc == nullptr) loc = newlocale(LC_TIME_MASK, french, nullptr);
    if (loc == nullptr) {
        Apply("dd/MM/yyyy", "HH:mm", "", "");
        return;
    }
    // The strings of nl_langinfo_l belong to the locale object, so all four are turned into
    // strings of their own before freelocale.
    const std::string date = LocaleLettersFromStrftime(nl_langinfo_l(D_FMT, loc));
    const std::string time = WithoutSeconds(LocaleLettersFromStrftime(nl_langinfo_l(T_FMT, loc)));
    const std::string am = nl_langinfo_l(AM_STR, loc);
    const std::string pm = nl_langinfo_l(PM_STR, loc);
    freelocale(loc);
    Apply(date, time, am, pm);
}

// The word must be given in upper case, as only the text is converted. The position must lie
// within the text, or substr throws; a remainder shorter than the word simply does not match.
bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view word) {
    return AsciiUpper(text.substr(at, word.size())) == word;
}

}  // namespace

const TDateFormats& DateFormats() {
    // Threads arriving together wait until the one set-up has ended. If it throws, the flag stays
    // unused and the next call tries again. SetupFromLocale must not call DateFormats itself,
    // since entering call_once again on the same flag would deadlock.
    std::call_once(LocaleOnce(), SetupFromLocale);
    return Flags();
}

const TFormatSettings& DateTimeSettings() {
    // Called for its effect: FormatSettings is filled before the reference is handed out.
    DateFormats();
    return FormatSettings;
}

void SetupDateFormats(std::string_view localeShortDate, std::string_view localeShortTime, std::string_view amText,
                      std::string_view pmText) {
    // Explicit formats win over a later first use.
    std::call_once(LocaleOnce(), [] {});
    Apply(localeShortDate, localeShortTime, amText, pmText);
}

void SetupDateFormats() {
    // Uses up the flag without work, then sets up outside it, so each call reads the environment
    // again while a later DateFormats leaves the result alone.
    std::call_once(LocaleOnce(), [] {});
    SetupFromLocale();
}

// Case tells month from minute on both sides, but the other way round: "%m" gives "MM" and "%M"
// gives "mm", so "%H:%M" becomes "HH:mm".
std::string LocaleLettersFromStrftime(std::string_view format) {
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // Plain characters are copied as they stand, and so is a percent sign that ends the format
        // with no letter after it.
        if (format[i] != '%' || i + 1 == format.size()) {
            out += format[i];
            continue;
        }
        char c = format[++i];
        bool noPad = false;
        // glibc's flags and the alternative-representation modifiers.
        while ((c == '-' || c == '_' || c == '0' || c == '^' || c == '#' || c == 'E' || c == 'O') &&
               i + 1 < format.size()) {
            // Of the flags only the minus changes the result, by choosing the one-letter form:
            // "%-d" gives "d". The others are stepped over, so "%Ey" gives "yy" as "%y" does.
            noPad = noPad || c == '-';
            c = format[++i];
        }
        switch (c) {
            case 'd': out += noPad ? "d" : "dd"; break;
            case 'e': out += "d"; break;
            case 'm': out += noPad ? "M" : "MM"; break;
            case 'Y': out += "yyyy"; break;
            case 'y': out += "yy"; break;
            case 'b': case 'h': out += "MMM"; break;
            case 'B': out += "MMMM"; break;
            case 'a': out += "ddd"; break;
            case 'A': out += "dddd"; break;
            case 'D': out += "MM/dd/yy"; break;
            case 'F': out += "yyyy-MM-dd"; break;
            case 'H': out += noPad ? "H" : "HH"; break;
            case 'k': out += "H"; break;
            case 'I': out += noPad ? "h" : "hh"; break;
            case 'l': out += "h"; break;
            case 'M': out += "mm"; break;
            case 'S': out += "ss"; break;
            case 'p': case 'P': out += "tt"; break;
            case 'r': out += "hh:mm:ss tt"; break;
            case 'T': out += "HH:mm:ss"; break;
            case 'R': out += "HH:mm"; break;
            case 'n': case 't': out += ' '; break;
            case '%': out += '%'; break;
            default: break;  // parts a short date or time never shows
        }
    }
    return out;
}

// Walks the format once, and the order of the tests matters: quoted text is taken whole before its
// letters could be read as fields, and the AM/PM marks before their letters could be read as
// minutes or plain text. "HH:mm" comes out as "hh:nn".
std::string TimePictureFromLocaleLetters(std::string_view format) {
    std::string out;
    std::string text;  // letters kept as they stand, quoted when flushed
    // Has to run before anything else is written to out, or the pending letters would land after
    // what follows them.
    auto flush = [&] {
        if (!text.empty()) out += '"' + text + '"';
        text.clear();
    };
    for (std::size_t i = 0; i < format.size();) {
        const char c = format[i];
        const char lc = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::size_t run = 1;
        while (i + run < format.size() && std::tolower(static_cast<unsigned char>(format[i + run])) == lc) ++run;
        if (c == '"' || c == '\'') {
            flush();
            // Quoted text is copied with its own quote marks; when the closing one is missing, the
            // rest of the format is taken.
            const std::size_t end = format.find(c, i + 1);
            const std::size_t stop = end == std::string_view::npos ? format.size() : end + 1;
            out.append(format.substr(i, stop - i));
            i = stop;
        } else if (StartsWithNoCase(format, i, "AM/PM") || StartsWithNoCase(format, i, "A/P")) {
            // Written in the format's own case.
            flush();
            const std::size_t n = StartsWithNoCase(format, i, "AM/PM") ? 5 : 3;
            out.append(format.substr(i, n));
            i += n;
        } else if (StartsWithNoCase(format, i, "AMPM") || StartsWithNoCase(format, i, "TT")) {
            flush();
            out += "AMPM";
            i += StartsWithNoCase(format, i, "AMPM") ? 4 : 2;
        } else if (lc == 'h' || lc == 'm' || lc == 'n' || lc == 's') {
            flush();
            // Minutes are written n because m can also mean the month in a FormatDateTime picture.
            // Runs are cut to two letters and lowered, so "HHH" gives "hh"; the AM/PM mark, not
            // the case of h, selects the twelve-hour clock.
            out.append(std::min<std::size_t>(run, 2), lc == 'm' ? 'n' : lc);
            i += run;
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '/') {
            // A bare slash would be shown as the date separator, so it is gathered with the
            // letters and quoted.
            text += c;
            ++i;
        } else {
            flush();
            out += c;
            ++i;
        }
    }
    flush();
    return out;
}

bool IsValidDateText(std::string_view text) {
    TDateTime unused;
    // Only success matters, the converted value is dropped. Going through DateTimeSettings makes
    // the set-up happen first even when this check is the first use of the formats.
    return TryStrToDate(std::string(text), unused, DateTimeSettings());
}

bool IsValidTimeText(std::string_view text) {
    TDateTime unused;
    return TryStrToTime(std::string(text), unused, DateTimeSettings());
}

}  // namespace vesora::UtilSistema
