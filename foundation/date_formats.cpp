// Set-up, reading and writing of the program's date and time formats.
#include "foundation/date_formats.h"

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cmath>
#include <mutex>
#include <vector>

#include "foundation/text_utils.h"

namespace vesora::UtilSistema {
namespace {

constexpr int kTwoDigitYearWindow = 50;

TDateFormats& Formats() {
    static TDateFormats formats;
    return formats;
}

std::once_flag& LocaleOnce() {
    static std::once_flag once;
    return once;
}

// Drops the seconds and the separator before them: a short time has none.
std::string WithoutSeconds(std::string format) {
    const std::size_t at = format.find('s');
    if (at == std::string::npos) return format;
    std::size_t end = at;
    while (end < format.size() && format[end] == 's') ++end;
    std::size_t start = at;
    if (start > 0 && !std::isalpha(static_cast<unsigned char>(format[start - 1]))) --start;
    format.erase(start, end - start);
    return format;
}

void Apply(std::string_view localeShortDate, std::string_view localeShortTime, std::string_view amText,
           std::string_view pmText);

void SetupFromLocale() {
    locale_t loc = newlocale(LC_TIME_MASK, "", nullptr);
    if (!loc) loc = newlocale(LC_TIME_MASK, "C", nullptr);
    if (!loc) return;
    const std::string date = LocaleLettersFromStrftime(nl_langinfo_l(D_FMT, loc));
    const std::string time = WithoutSeconds(LocaleLettersFromStrftime(nl_langinfo_l(T_FMT, loc)));
    const std::string am = nl_langinfo_l(AM_STR, loc);
    const std::string pm = nl_langinfo_l(PM_STR, loc);
    freelocale(loc);
    Apply(date, time, am, pm);
}

// A cursor over a date or time text, skipping blanks as the reader goes.
class TScanner {
public:
    explicit TScanner(std::string_view text) : text_(text) {}

    void SkipBlanks() {
        while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
    }
    bool Number(int& value, int& digits) {
        SkipBlanks();
        value = 0;
        digits = 0;
        while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
            if (digits >= 9) return false;
            value = value * 10 + (text_[pos_++] - '0');
            ++digits;
        }
        return digits > 0;
    }
    bool Char(char c) {
        SkipBlanks();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    // A text, compared without case.
    bool Word(std::string_view word) {
        SkipBlanks();
        if (word.empty() || text_.size() - pos_ < word.size()) return false;
        if (AsciiUpper(text_.substr(pos_, word.size())) != AsciiUpper(word)) return false;
        pos_ += word.size();
        return true;
    }
    bool AtEnd() {
        SkipBlanks();
        return pos_ == text_.size();
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

int CurrentYear() {
    int y, m, d;
    DecodeDate(Now(), y, m, d);
    return y;
}

// Day, month and year in the order the short date format gives them.
enum class TDateOrder { DMY, MDY, YMD };

TDateOrder OrderOf(const std::string& format) {
    for (char c : format) {
        switch (std::tolower(static_cast<unsigned char>(c))) {
            case 'd': return TDateOrder::DMY;
            case 'm': return TDateOrder::MDY;
            case 'y': return TDateOrder::YMD;
            default: break;
        }
    }
    return TDateOrder::DMY;
}

}  // namespace

const TDateFormats& DateFormats() {
    std::call_once(LocaleOnce(), SetupFromLocale);
    return Formats();
}

void SetupDateFormats(std::string_view localeShortDate, std::string_view localeShortTime, std::string_view amText,
                      std::string_view pmText) {
    // Explicit formats win over a later first use.
    std::call_once(LocaleOnce(), [] {});
    Apply(localeShortDate, localeShortTime, amText, pmText);
}

void SetupDateFormats() {
    std::call_once(LocaleOnce(), [] {});
    SetupFromLocale();
}

namespace {

void Apply(std::string_view localeShortDate, std::string_view localeShortTime, std::string_view amText,
           std::string_view pmText) {
    TDateFormats f;
    if (!amText.empty()) f.TimeAMString = amText;
    if (!pmText.empty()) f.TimePMString = pmText;

    const std::string date = AsciiUpper(localeShortDate);
    const std::size_t m = date.find('M');
    const std::size_t d = date.find('D');
    f.MonthFirstDates = m != std::string::npos && d != std::string::npos && m < d;
    f.ShortDateFormat = f.MonthFirstDates ? "mm/dd/yyyy" : "dd/mm/yyyy";

    std::string time(localeShortTime);
    const std::string upperTime = AsciiUpper(time);
    f.TwelveHourClock = upperTime.find("AM") != std::string::npos || upperTime.find("PM") != std::string::npos ||
                        upperTime.find("TT") != std::string::npos;
    int hourLetters = 0;
    for (char c : time) hourLetters += std::tolower(static_cast<unsigned char>(c)) == 'h';
    if (hourLetters < 2) {
        if (std::size_t at = time.find('h'); at != std::string::npos)
            time.insert(at, 1, 'h');
        else if (std::size_t at2 = time.find('H'); at2 != std::string::npos)
            time.insert(at2, 1, 'H');
    }
    f.ShortTimeFormat = time;
    f.LongTimeFormat = time;
    Formats() = f;
}

}  // namespace

std::string LocaleLettersFromStrftime(std::string_view format) {
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 == format.size()) {
            out += format[i];
            continue;
        }
        char c = format[++i];
        bool noPad = false;
        // glibc's flags and the alternative-representation modifiers.
        while ((c == '-' || c == '_' || c == '0' || c == '^' || c == '#' || c == 'E' || c == 'O') &&
               i + 1 < format.size()) {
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

bool TryTextToDate(std::string_view text, TDateTime& out) {
    const TDateFormats& f = DateFormats();
    TScanner s(text);
    int n[3], len[3], count = 0;
    if (!s.Number(n[0], len[0])) return false;
    count = 1;
    while (count < 3 && s.Char(f.DateSeparator)) {
        if (!s.Number(n[count], len[count])) return false;
        ++count;
    }
    if (!s.AtEnd() || count < 2) return false;

    int day, month, year, yearDigits;
    const TDateOrder order = OrderOf(f.ShortDateFormat);
    if (count == 2) {
        year = CurrentYear();
        yearDigits = 4;
        if (order == TDateOrder::DMY) {
            day = n[0];
            month = n[1];
        } else {
            month = n[0];
            day = n[1];
        }
    } else {
        switch (order) {
            case TDateOrder::DMY: day = n[0]; month = n[1]; year = n[2]; yearDigits = len[2]; break;
            case TDateOrder::MDY: month = n[0]; day = n[1]; year = n[2]; yearDigits = len[2]; break;
            default: year = n[0]; yearDigits = len[0]; month = n[1]; day = n[2]; break;
        }
    }
    if (year <= 99 && yearDigits <= 2) {
        // Two-digit years fall within 50 years before or after this year.
        const int pivot = CurrentYear() - kTwoDigitYearWindow;
        year += pivot / 100 * 100;
        if (year < pivot) year += 100;
    }
    return TryEncodeDate(year, month, day, out);
}

bool TryTextToTime(std::string_view text, TDateTime& out) {
    const TDateFormats& f = DateFormats();
    TScanner s(text);
    auto scanHalf = [&](int& base) {
        if (s.Word(f.TimeAMString) || s.Word("AM"))
            base = 0;
        else if (s.Word(f.TimePMString) || s.Word("PM"))
            base = 12;
    };
    int base = -1;
    scanHalf(base);
    int hour, minute = 0, second = 0, digits;
    if (!s.Number(hour, digits)) return false;
    if (s.Char(f.TimeSeparator)) {
        if (!s.Number(minute, digits)) return false;
        if (s.Char(f.TimeSeparator) && !s.Number(second, digits)) return false;
    }
    if (base < 0) scanHalf(base);
    if (base >= 0) {
        if (hour == 0 || hour > 12) return false;
        if (hour == 12) hour = 0;
        hour += base;
    }
    if (!s.AtEnd()) return false;
    return TryEncodeTime(hour, minute, second, 0, out);
}

bool IsValidDateText(std::string_view text) {
    TDateTime unused;
    return TryTextToDate(text, unused);
}

bool IsValidTimeText(std::string_view text) {
    TDateTime unused;
    return TryTextToTime(text, unused);
}

std::string FormatTime(std::string_view format, TDateTime value) {
    const TDateFormats& f = DateFormats();
    int hour, minute, second, ms;
    DecodeTime(value, hour, minute, second, ms);
    const std::string upper = AsciiUpper(format);
    const bool twelve = upper.find("TT") != std::string::npos || upper.find("AMPM") != std::string::npos ||
                        upper.find("AM/PM") != std::string::npos || upper.find("A/P") != std::string::npos;
    const int shownHour = twelve ? (hour % 12 == 0 ? 12 : hour % 12) : hour;
    auto two = [](int v) { return (v < 10 ? "0" : "") + std::to_string(v); };

    std::string out;
    std::size_t i = 0;
    auto run = [&](char c) {
        std::size_t n = 0;
        while (i + n < format.size() && std::tolower(static_cast<unsigned char>(format[i + n])) == c) ++n;
        return n;
    };
    while (i < format.size()) {
        const char c = format[i];
        const char lc = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (c == '"' || c == '\'') {
            const std::size_t end = format.find(c, i + 1);
            const std::size_t stop = end == std::string_view::npos ? format.size() : end;
            out.append(format.substr(i + 1, stop - i - 1));
            i = stop == format.size() ? stop : stop + 1;
        } else if (lc == 'h' || lc == 'm' || lc == 'n' || lc == 's') {
            const std::size_t n = run(lc);
            const int v = lc == 'h' ? shownHour : lc == 's' ? second : minute;
            out += n >= 2 ? two(v) : std::to_string(v);
            i += n;
        } else if (AsciiUpper(format.substr(i, 2)) == "TT") {
            out += hour < 12 ? f.TimeAMString : f.TimePMString;
            i += 2;
        } else if (AsciiUpper(format.substr(i, 4)) == "AMPM") {
            out += hour < 12 ? f.TimeAMString : f.TimePMString;
            i += 4;
        } else if (AsciiUpper(format.substr(i, 5)) == "AM/PM") {
            out += hour < 12 ? "am" : "pm";
            i += 5;
        } else if (AsciiUpper(format.substr(i, 3)) == "A/P") {
            out += hour < 12 ? "a" : "p";
            i += 3;
        } else if (c == ':') {
            out += f.TimeSeparator;
            ++i;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

}  // namespace vesora::UtilSistema
