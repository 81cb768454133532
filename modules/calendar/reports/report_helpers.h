// What the calendar's report layouts share: colours, the texts of a row's
// fields and the translation of their captions.
#pragma once

#include <cstdint>
#include <string>

#include "platform/report/quick_report.h"

namespace vesora {
class TDataSet;
}

namespace vesora::InformesCalendario {

constexpr std::uint32_t kNavy = 0x000080;
constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kGrey = 0x808080;
constexpr double kPageWidth = 190;

// A stored colour (0x00BBGGRR) as the report's 0xRRGGBB.
std::uint32_t ReportColor(std::uint32_t stored);
// A task's state: purple pending, green started, blue finished, maroon
// suspended, black otherwise.
std::uint32_t TaskStateColor(int state);
// Days left: navy below 1, red otherwise.
inline std::uint32_t DaysColor(int days) { return days < 1 ? kNavy : kRed; }

// A field's text as a row prints it (a memo's whole text); "" when null or missing.
std::string FieldText(const TDataSet& data, const char* field);
int FieldInteger(const TDataSet& data, const char* field);
bool FieldBlank(const TDataSet& data, const char* field);

// The page footer: a rule above, the footer text (the label returned,
// filled before each run), "Page " and the number centred, the date and
// time at the right.
report::TQRLabel& AddPageFooter(report::TQuickRep& report, double height);

// The labels of every band, sub-details included, take the French texts of
// the forms' rows under className by their names.
void TranslateReport(report::TQuickRep& report, const std::string& className);

}  // namespace vesora::InformesCalendario
