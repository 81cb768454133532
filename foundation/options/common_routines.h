// Small routines of the common-commands unit that several windows call: the
// time at an hour offset (the clock), priority colours (alarms and tasks),
// telephone numbers (contacts and favourites) and the calculator's currency
// data.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/os/date_time.h"

namespace vesora {
struct TOptionRecord;
}

namespace vesora::Comun {

// The time of day of now moved by whole hours (wrapping within the day), in
// the short time format, followed by " (+2)", " (-5)" or " (0)".
std::string FormatTimeAtOffset(int hours, TDateTime now);

// The colour of a priority: 0 urgent red, 1 normal navy, 2 low green, any
// other black (0x00BBGGRR).
std::uint32_t PriorityColor(int priority);

// Phone entries are stored as "label: number": the text after the first
// ": ", or the whole text when there is none.
std::string StripPhoneLabel(std::string_view text);
// The trimmed text reduced to its digits, a "+" kept only as its very first
// character.
std::string KeepDialableCharacters(std::string_view text);

// The telephone dialler of the system, which reports its own errors.
class TPhoneDialler {
public:
    virtual ~TPhoneDialler() = default;
    virtual void DialTelefono(const std::string& party, const std::string& number) = 0;
    // Closes what the dialler still has open for earlier calls (nothing by
    // default); the program calls it as it ends.
    virtual void CerrarMarcador() {}
};
// Nothing for an empty phone text; otherwise dials the number without its
// label, for the trimmed party name.
void DialPhone(TPhoneDialler& dialler, std::string_view party, std::string_view phone);

// Copies the record's currencies into the calculator's currency data; the own
// currency's symbol is the system's, a factor that is not a number counts 1.
void LoadCurrencySettings(const TOptionRecord& record, const std::string& ownCurrencySymbol);

}  // namespace vesora::Comun
