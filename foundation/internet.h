// Recognising HTML texts and e-mail addresses, IPv4 addresses as texts
// (padded to three digits a part for display and comparison, unpadded for
// use, validated), and the local computer's name and address.
#pragma once

#include <string>
#include <string_view>

namespace vesora::UtilInternet {

// Contains "<HTML" or "<html".
bool IsHtmlText(std::string_view text);
// The first "@" is neither the first nor the last character.
bool IsEmailAddress(std::string_view text);
// "192.168.1.5" -> "192.168.001.005"; "0.0.0.0" -> "". Each of the first
// three parts is the text before the next "." (nothing when there is none)
// and the fourth is the rest; a part that is no number counts as 0.
std::string PadIpAddress(std::string_view text);
// "192.168.001.005" -> "192.168.1.5": every part between "." as a number.
std::string UnpadIpAddress(std::string_view text);
// Four parts separated by ".", each a number from 0 to 255.
bool IsValidIpAddress(std::string_view text);
// The host name and its first IPv4 address (padded). false with an error
// text when the name cannot be read or has no IPv4 address.
bool GetLocalHostAddress(std::string& hostName, std::string& address, std::string& errorText);

}  // namespace vesora::UtilInternet
