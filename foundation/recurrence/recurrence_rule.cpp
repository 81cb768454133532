// Reading and writing the rule text. The reader works on a copy upper-cased
// and stripped of blanks, walks it once and keeps only what it can use, so no
// text makes it throw or loop.
#include "foundation/recurrence/recurrence_rule.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "platform/os/object.h"

namespace vesora {
namespace {

constexpr std::string_view RulePrefix = "RRULE:";
constexpr std::string_view ExceptionsMarker = "#EXDATES:";

// Weekday codes in writing order; the number is the weekday, 1 for Sunday.
struct TWeekdayCode {
    std::string_view Code;
    int Day;
};
constexpr TWeekdayCode WeekdayCodes[] = {{"MO", 2}, {"TU", 3}, {"WE", 4}, {"TH", 5},
                                         {"FR", 6}, {"SA", 7}, {"SU", 1}};

struct TFrequencyWord {
    std::string_view Word;
    TRecurrenceFrequency Frequency;
};
// Tested in this order, as substrings of the FREQ value.
constexpr TFrequencyWord FrequencyWords[] = {{"HOURLY", TRecurrenceFrequency::rfHourly},
                                             {"DAILY", TRecurrenceFrequency::rfDaily},
                                             {"WEEKLY", TRecurrenceFrequency::rfWeekly},
                                             {"MONTHLY", TRecurrenceFrequency::rfMonthly},
                                             {"YEARLY", TRecurrenceFrequency::rfYearly}};

int WritingPosition(int Day) {
    return (Day + 5) % 7;  // Monday 0 .. Sunday 6
}

bool WeekdayBefore(const TRecurrenceWeekday& A, const TRecurrenceWeekday& B) {
    int a = WritingPosition(A.Day), b = WritingPosition(B.Day);
    return a != b ? a < b : A.Ordinal < B.Ordinal;
}

// A whole decimal number, optionally signed, and nothing else.
bool ReadInteger(std::string_view Text, int& Value) {
    if (!Text.empty() && Text.front() == '+') Text.remove_prefix(1);
    if (Text.empty()) return false;
    const char* end = Text.data() + Text.size();
    auto [ptr, error] = std::from_chars(Text.data(), end, Value);
    return error == std::errc() && ptr == end;
}

template <typename Visit>
void ForEachPiece(std::string_view Text, char Separator, Visit visit) {
    for (;;) {
        std::size_t at = Text.find(Separator);
        visit(Text.substr(0, at));
        if (at == std::string_view::npos) return;
        Text.remove_prefix(at + 1);
    }
}

std::vector<int> ReadIntegerList(std::string_view Text, int Low, int High) {
    std::vector<int> values;
    ForEachPiece(Text, ',', [&](std::string_view piece) {
        int v;
        if (ReadInteger(piece, v) && v >= Low && v <= High) values.push_back(v);
    });
    return values;
}

bool ReadWeekday(std::string_view Text, TRecurrenceWeekday& Weekday) {
    if (Text.size() < 2) return false;
    std::string_view code = Text.substr(Text.size() - 2);
    const TWeekdayCode* found = nullptr;
    for (const TWeekdayCode& c : WeekdayCodes)
        if (c.Code == code) found = &c;
    if (found == nullptr) return false;
    int ordinal = 0;
    std::string_view prefix = Text.substr(0, Text.size() - 2);
    if (!prefix.empty() && (!ReadInteger(prefix, ordinal) || ordinal == 0 || ordinal < -5 || ordinal > 5))
        return false;
    Weekday = {found->Day, ordinal};
    return true;
}

void ReadExceptions(std::string_view Text, std::vector<TRecurrenceException>& Exceptions) {
    ForEachPiece(Text, ',', [&](std::string_view piece) {
        std::size_t slash = piece.find('/');
        if (slash == std::string_view::npos) return;
        TRecurrenceException range;
        if (TryParseRuleDateTime(piece.substr(0, slash), range.Start) &&
            TryParseRuleDateTime(piece.substr(slash + 1), range.End))
            Exceptions.push_back(range);
    });
}

bool ReadDigits(std::string_view Text, std::size_t From, std::size_t Count, int& Value) {
    Value = 0;
    for (std::size_t i = From; i < From + Count; ++i) {
        if (Text[i] < '0' || Text[i] > '9') return false;
        Value = Value * 10 + (Text[i] - '0');
    }
    return true;
}

}  // namespace

void AddRecurrenceWeekday(TRecurrenceRule& Rule, TRecurrenceWeekday Weekday) {
    auto at = std::lower_bound(Rule.Weekdays.begin(), Rule.Weekdays.end(), Weekday, WeekdayBefore);
    if (at == Rule.Weekdays.end() || !(*at == Weekday)) Rule.Weekdays.insert(at, Weekday);
}

TRecurrenceRule ParseRecurrenceRule(std::string_view Text) {
    std::string text;
    text.reserve(Text.size());
    for (char c : Text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        text += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    TRecurrenceRule rule;
    std::string_view all = text;
    std::string_view part = all.substr(0, all.find('#'));
    if (part.substr(0, RulePrefix.size()) == RulePrefix) part.remove_prefix(RulePrefix.size());

    ForEachPiece(part, ';', [&](std::string_view piece) {
        std::size_t equals = piece.find('=');
        if (equals == std::string_view::npos) return;
        std::string_view key = piece.substr(0, equals);
        std::string_view value = piece.substr(equals + 1);
        int number;
        if (key == "FREQ") {
            rule.Frequency = TRecurrenceFrequency::rfNone;
            for (const TFrequencyWord& w : FrequencyWords) {
                if (value.find(w.Word) != std::string_view::npos) {
                    rule.Frequency = w.Frequency;
                    break;
                }
            }
        } else if (key == "COUNT") {
            rule.Count = ReadInteger(value, number) && number > 0 ? number : 0;
        } else if (key == "INTERVAL") {
            rule.Interval = ReadInteger(value, number) && number >= 1 ? number : 1;
        } else if (key == "UNTIL") {
            TDateTime until;
            if (TryParseRuleDateTime(value, until))
                rule.Until = until;
            else
                rule.Until.reset();
        } else if (key == "BYMONTH") {
            rule.Months = ReadIntegerList(value, 1, 12);
        } else if (key == "BYHOUR") {
            rule.Hours = ReadIntegerList(value, 0, 23);
        } else if (key == "BYDAY") {
            rule.Weekdays.clear();
            ForEachPiece(value, ',', [&](std::string_view code) {
                TRecurrenceWeekday weekday;
                if (ReadWeekday(code, weekday)) AddRecurrenceWeekday(rule, weekday);
            });
        }
    });

    std::size_t exceptions = all.find(ExceptionsMarker);
    if (exceptions != std::string_view::npos)
        ReadExceptions(all.substr(exceptions + ExceptionsMarker.size()), rule.Exceptions);
    return rule;
}

std::string ComposeRecurrenceRule(const TRecurrenceRule& Rule) {
    std::string text;
    for (const TFrequencyWord& w : FrequencyWords)
        if (w.Frequency == Rule.Frequency) text = std::string(RulePrefix) + "FREQ=" + std::string(w.Word);
    if (text.empty()) return text;
    if (Rule.Count > 0) text += ";COUNT=" + std::to_string(Rule.Count);
    if (Rule.Until) text += ";UNTIL=" + FormatRuleDateTime(*Rule.Until);
    if (Rule.Interval > 1) text += ";INTERVAL=" + std::to_string(Rule.Interval);
    if (!Rule.Months.empty()) {
        text += ";BYMONTH=";
        for (std::size_t i = 0; i < Rule.Months.size(); ++i)
            text += (i ? "," : "") + std::to_string(Rule.Months[i]);
    }
    if (!Rule.Weekdays.empty()) {
        std::vector<TRecurrenceWeekday> days = Rule.Weekdays;
        std::stable_sort(days.begin(), days.end(), WeekdayBefore);
        text += ";BYDAY=";
        for (std::size_t i = 0; i < days.size(); ++i) {
            if (i) text += ',';
            if (days[i].Ordinal != 0) text += std::to_string(days[i].Ordinal);
            for (const TWeekdayCode& c : WeekdayCodes)
                if (c.Day == days[i].Day) text += c.Code;
        }
    }
    if (!Rule.Exceptions.empty()) {
        text += ExceptionsMarker;
        for (std::size_t i = 0; i < Rule.Exceptions.size(); ++i) {
            if (i) text += ',';
            text += FormatRuleDateTime(Rule.Exceptions[i].Start) + "/" + FormatRuleDateTime(Rule.Exceptions[i].End);
        }
    }
    return text;
}

bool TryParseRuleDateTime(std::string_view Text, TDateTime& Value) {
    if (Text.size() < 15) return false;
    int year, month, day, hour, minute, second;
    if (!ReadDigits(Text, 0, 4, year) || !ReadDigits(Text, 4, 2, month) || !ReadDigits(Text, 6, 2, day) ||
        !ReadDigits(Text, 9, 2, hour) || !ReadDigits(Text, 11, 2, minute) || !ReadDigits(Text, 13, 2, second))
        return false;
    TDateTime date, time;
    if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, second, 0, time)) return false;
    TTimeStamp stamp = DateTimeToTimeStamp(date);
    stamp.Time = ((hour * 60 + minute) * 60 + second) * 1000;
    Value = TimeStampToDateTime(stamp);
    return true;
}

TDateTime ParseRuleDateTime(std::string_view Text) {
    TDateTime value;
    if (!TryParseRuleDateTime(Text, value))
        throw EConvertError("« " + std::string(Text) + " » n'est pas une date et heure");
    return value;
}

std::string FormatRuleDateTime(TDateTime Value) {
    TTimeStamp stamp = DateTimeToTimeStamp(Value);
    std::int64_t seconds = (stamp.Time + 500) / 1000;
    if (seconds == 86400) {
        seconds = 0;
        ++stamp.Date;
    }
    int year, month, day;
    DecodeDate(TimeStampToDateTime({0, stamp.Date}), year, month, day);
    if (stamp.Date < 1 || year < 1 || year > 9999) throw EConvertError("Date et heure incorrectes");
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d", year, month, day, static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return text;
}

}  // namespace vesora
