// The error codes of SMS sending and their texts. Codes up to 500 are the
// phone's "+CMS ERROR" values; 1000 to 1002 are the phone driver's own.
#pragma once

#include <string>

namespace vesora::comms {

inline constexpr int SmsErrorSystem = -1;  // port failures and refused input
inline constexpr int SmsErrorSimPinRequired = 311;
inline constexpr int SmsErrorUnknown = 500;
inline constexpr int SmsErrorNotConnected = 1000;
inline constexpr int SmsErrorReply = 1001;
inline constexpr int SmsErrorTimeout = 1002;

std::string GetSMSErrorText(int code);

}  // namespace vesora::comms
