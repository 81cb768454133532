// Addresses of a bulk e-mail run: reading an address file, and telling a
// usable address from one that is not.
//
// An address reaches MAIL FROM, RCPT TO or a header only when it is one
// mailbox "local@domain" in the sense of RFC 5321: no control character, no
// blank and none of "<>,;" outside a quoted local part, a non-empty domain of
// letters, digits, "-", "." and non-ASCII letters (or an address literal in
// brackets). Anything else is unusable and passed over like an empty
// address, so no text of a file or a record can add a recipient or a header.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vesora {

// An address mail may go to: an "@" neither first nor last, and the whole
// text one RFC 5321 mailbox.
bool IsUsableMailAddress(std::string_view address);

// The text of a file's bytes: as they are when they are UTF-8 (a byte-order
// mark dropped), else read as Windows-1252.
std::string DecodeMailText(const std::string& bytes);

// The address file's interpretations.
enum TAddressInterpretation { aiAddressesOnly = 0, aiNamesAndAddresses = 1 };

struct TAddressList {
    std::vector<std::string> Addresses;
    // Empty for interpretation 0; else one name per address (maybe empty).
    std::vector<std::string> Names;
};

// Interpretation 0: each line as it stands is an address. Interpretation 1:
// the line is cut at the first separator; the trimmed part before it is the
// name and the trimmed part after it the address (no separator: no name, the
// whole line). A separator of '\0' means ";".
TAddressList ParseAddressLines(const std::vector<std::string>& lines, int interpretation, char separator);

}  // namespace vesora
