// Rule summaries.
#include "foundation/recurrence/recurrence_texts.h"

#include "foundation/text_utils.h"
#include "foundation/recurrence/recurrence_rule.h"
#include "platform/db/dataset.h"
#include "platform/os/formatting.h"

namespace vesora {
namespace {

// The period units, singular and plural, by unit number 1 to 5.
constexpr std::string_view UnitsSingular[] = {"Heure", "Jour", "Semaine", "Mois", "Ann\u00E9e"};
constexpr std::string_view UnitsPlural[] = {"Heures", "Jours", "Semaines", "Mois", "Ann\u00E9es"};
// The frequency words in the order they are searched for, unit 1 first.
constexpr std::string_view FrequencyWords[] = {"HOURLY", "DAILY", "WEEKLY", "MONTHLY", "YEARLY"};

constexpr const char* EndCount = "%s fois";
// An apostrophe followed by an acute accent, as the program has always shown it.
constexpr const char* EndUntil = "Jusqu'\u00E0 %s";
constexpr const char* EndNever = "Illimit\u00E9";

bool IsEmpty(TField* Field) { return Field->IsNull() || Field->AsString().empty(); }

// The rule in force, or the set-aside one when no rule is in force.
std::string ChosenRule(TDataSet& DataSet) {
    TField* rule = DataSet.FieldByName("mRecurrencia");
    TField* setAside = DataSet.FieldByName("mRecurrenciaBk");
    if (IsEmpty(rule) && !IsEmpty(setAside)) return setAside->AsString();
    return rule->IsNull() ? std::string() : rule->AsString();
}

bool Contains(std::string_view Text, std::string_view Word) { return Text.find(Word) != std::string_view::npos; }

}  // namespace

std::string ReadRuleValue(std::string_view Keyword, std::string_view RuleText) {
    std::size_t at = RuleText.find(Keyword);
    if (Keyword.empty() || at == std::string_view::npos) return {};
    std::string_view rest = RuleText.substr(at + Keyword.size());
    std::size_t end = rest.find(';');
    if (end == std::string_view::npos) end = rest.find('#');
    return std::string(rest.substr(0, end));
}

int ReadRuleInterval(std::string_view RuleText) {
    constexpr std::string_view keyword = "INTERVAL=";
    if (!Contains(RuleText, keyword)) return 1;
    std::int32_t interval;
    return TryStrToInt(ReadRuleValue(keyword, RuleText), interval) ? interval : 0;
}

std::string GetPeriodUnitName(int Unit, int Count) {
    constexpr int units = static_cast<int>(std::size(UnitsSingular));
    if (Unit < 1 || Unit > units) return "Error";
    return std::string(Count == 1 ? UnitsSingular[Unit - 1] : UnitsPlural[Unit - 1]);
}

std::string GetRecurrencePeriodText(TDataSet& DataSet) {
    try {
        const std::string text = ChosenRule(DataSet);
        if (text.empty()) return {};
        const int interval = ReadRuleInterval(text);
        for (int unit = 1; unit <= static_cast<int>(std::size(FrequencyWords)); ++unit) {
            if (Contains(text, FrequencyWords[unit - 1]))
                return UtilSistema::LowerCaseAccented(
                    Format("%d %s", interval, GetPeriodUnitName(unit, interval).c_str()));
        }
    } catch (const std::exception&) {
    }
    return {};
}

std::string GetRecurrenceEndText(TDataSet& DataSet) {
    try {
        const std::string text = ChosenRule(DataSet);
        if (text.empty()) return {};
        if (Contains(text, "COUNT=")) {
            const std::string count = ReadRuleValue("COUNT=", text);
            return count.empty() ? std::string() : Format(EndCount, count.c_str());
        }
        if (Contains(text, "UNTIL=")) {
            const TDateTime until = ParseRuleDateTime(ReadRuleValue("UNTIL=", text));
            return Format(EndUntil, DateTimeToStr(until).c_str());
        }
        return EndNever;
    } catch (const std::exception&) {
    }
    return {};
}

bool IsHourlyOrDailySeries(TDataSet& DataSet) {
    if (DataSet.FieldByName("Tipo")->AsInteger() == 0) return false;
    const std::string text = ChosenRule(DataSet);
    return Contains(text, "HOURLY") || Contains(text, "DAILY");
}

}  // namespace vesora
