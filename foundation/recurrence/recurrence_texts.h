// The short texts that summarise a periodic record's rule on screen ("2
// semaines", "10 fois", "Jusqu'à 31/12/2012", "Illimité"), and the reading
// routines under them. They read the stored text as it stands, searching the
// whole of it, exceptions included, as the alarms window's filters do; they
// never throw where the text is at fault.
//
// The dataset versions work on any dataset with the fields Tipo, mRecurrencia
// and mRecurrenciaBk; they read mRecurrencia, or mRecurrenciaBk when
// mRecurrencia is empty and the set-aside rule is not. A dataset without
// those fields raises EDatabaseError.
#pragma once

#include <string>
#include <string_view>

namespace vesora {

class TDataSet;

// The INTERVAL value: 1 when the text has none, 0 when it is not a number.
int ReadRuleInterval(std::string_view RuleText);
// The characters after Keyword ("COUNT=", "UNTIL=") up to the next ";" (when
// none follows, up to the next "#", or the end); empty when Keyword is absent.
std::string ReadRuleValue(std::string_view Keyword, std::string_view RuleText);

// The unit word of a period text: unit 1 to 5 (hour, day, week, month, year),
// singular when Count is 1; "Error" for any other unit.
std::string GetPeriodUnitName(int Unit, int Count);

// "1 jour", "2 semaines", "6 heures"; empty without a rule or a frequency.
std::string GetRecurrencePeriodText(TDataSet& DataSet);
// "10 fois", "Jusqu'à <date and time>" or "Illimité"; empty without a rule
// or when the count or until cannot be read.
std::string GetRecurrenceEndText(TDataSet& DataSet);
// True for a periodic record (Tipo not 0) whose rule is hourly or daily.
bool IsHourlyOrDailySeries(TDataSet& DataSet);

}  // namespace vesora
