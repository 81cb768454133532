// French date names and texts of the controls.
#include <array>
#include <cctype>
#include <cstdio>
#include <vector>

#include "controls/date_texts.h"

namespace vesora::date_texts {

namespace {

using namespace std::chrono;

constexpr std::array<const char*, 12> kMonthNames = {
    "janvier", "février", "mars",      "avril",   "mai",      "juin",
    "juillet", "août",    "septembre", "octobre", "novembre", "décembre"};
constexpr std::array<const char*, 7> kDayNames = {"dimanche", "lundi",    "mardi", "mercredi",
                                                  "jeudi",    "vendredi", "samedi"};
constexpr std::array<const char*, 7> kShortDayNames = {"dim.", "lun.", "mar.", "mer.",
                                                       "jeu.", "ven.", "sam."};

int YearOf(Date d) { return static_cast<int>(d.year()); }
int MonthOf(Date d) { return static_cast<int>(static_cast<unsigned>(d.month())); }
int DayOf(Date d) { return static_cast<int>(static_cast<unsigned>(d.day())); }

}  // namespace

std::string GetMonthName(int month, bool) {
    if (month < 1 || month > 12) return {};
    return kMonthNames[static_cast<size_t>(month - 1)];
}

std::string GetDayName(bool capitalise, Date date) {
    const std::string name = kDayNames[weekday{sys_days{date}}.c_encoding()];
    return capitalise ? CapitalizeFirst(name) : name;
}

std::string ShortDayName(int weekday) { return kShortDayNames[static_cast<size_t>(((weekday % 7) + 7) % 7)]; }

std::string CapitalizeFirst(const std::string& text) {
    if (text.empty()) return text;
    std::string out = text;
    const unsigned char first = static_cast<unsigned char>(out[0]);
    if (first < 0x80) {
        out[0] = static_cast<char>(std::toupper(first));
    } else if (first == 0xC3 && out.size() > 1) {
        // á é í ñ ó ú and their capitals differ by 0x20 in the second byte.
        const unsigned char second = static_cast<unsigned char>(out[1]);
        if (second == 0xA1 || second == 0xA9 || second == 0xAD || second == 0xB1 || second == 0xB3 ||
            second == 0xBA) {
            out[1] = static_cast<char>(second - 0x20);
        }
    }
    return out;
}

int WeekNumberOf(Date date) {
    const sys_days day{date};
    const int fromMonday = static_cast<int>(weekday{day}.iso_encoding()) - 1;
    const sys_days thursday = day - days{fromMonday} + days{3};
    const year_month_day t{thursday};
    const sys_days firstOfYear{t.year() / January / 1};
    return static_cast<int>((thursday - firstOfYear).count()) / 7 + 1;
}

std::string FormatDateInWords(bool withWeek, Date date) {
    std::string text = std::to_string(DayOf(date)) + " " + GetMonthName(MonthOf(date), false) + " " +
                       std::to_string(YearOf(date));
    if (withWeek) text += ", semaine " + std::to_string(WeekNumberOf(date));
    return text;
}

std::string FormatDateWithWeekday(bool withWeek, Date date) {
    std::string text = GetDayName(true, date) + ", " + FormatDateInWords(false, date);
    if (withWeek) text += ", semaine " + std::to_string(WeekNumberOf(date));
    return text;
}

std::string ShortDateText(Date date) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d/%02d/%04d", DayOf(date), MonthOf(date), YearOf(date));
    return buffer;
}

std::optional<Date> ParseShortDate(const std::string& text, int currentYear) {
    size_t begin = text.find_first_not_of(' ');
    size_t end = text.find_last_not_of(' ');
    if (begin == std::string::npos) return std::nullopt;
    const std::string body = text.substr(begin, end - begin + 1);
    std::vector<std::string> parts(1);
    for (char c : body) {
        if (c == '/') {
            parts.emplace_back();
        } else if (c >= '0' && c <= '9') {
            parts.back() += c;
        } else {
            return std::nullopt;
        }
    }
    if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
    for (const std::string& p : parts) {
        if (p.empty()) return std::nullopt;
    }
    if (parts[0].size() > 2 || parts[1].size() > 2) return std::nullopt;
    int year = currentYear;
    if (parts.size() == 3) {
        if (parts[2].size() > 4) return std::nullopt;
        year = std::stoi(parts[2]);
        if (parts[2].size() <= 2) year += currentYear / 100 * 100;
    }
    const Date date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(std::stoi(parts[1]))},
                    std::chrono::day{static_cast<unsigned>(std::stoi(parts[0]))}};
    if (!date.ok()) return std::nullopt;
    return date;
}

}  // namespace vesora::date_texts
