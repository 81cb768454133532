/*
 * Turns a numeric SMS error code into a text. A fixed table holds the codes that have a text of
 * their own, and GetSMSErrorText searches it first. A code missing there gets a general text
 * chosen by its range, so the caller receives a non-empty string for whatever number it passes.
 */
#include "comms/sms_errors.h"

#include <algorithm>
#include <iterator>

namespace vesora::comms {
namespace {

struct TErrorText {
    int Code;
    const char* Text;
};

constexpr TErrorText kTexts[] = {
    {1, "Unassigned (unallocated) number"},
    {8, "Operator determined barring"},
    {10, "Call barred"},
    {17, "Network failure"},
    {21, "Short message transfer rejected"},
    {22, "Congestion"},
    {27, "Destination out of service"},
    {28, "Unidentified subscriber"},
    {29, "Facility rejected"},
    {30, "Unknown subscriber"},
    {38, "Network out of order"},
    {41, "Temporary failure"},
    {42, "Congestion"},
    {47, "Resources unavailable, unspecified"},
    {50, "Requested facility not subscribed"},
    {69, "Requested facility not implemented"},
    {81, "Invalid short message transfer reference value"},
    {95, "Invalid message, unspecified"},
    {96, "Invalid mandatory information"},
    {97, "Message type non-existent or not implemented"},
    {98, "Message not compatible with short message protocol state"},
    {99, "Information element non-existent or not implemented"},
    {111, "Protocol error, unspecified"},
    {127, "Interworking, unspecified"},
    {300, "ME Failure"},
    {301, "SMS service of ME reserved"},
    {302, "Operation not allowed"},
    {303, "Operation not supported"},
    {304, "Invalid PDU mode parameter"},
    {305, "Invalid text mode parameter"},
    {310, "SIM not inserted"},
    {311, "SIM PIN required"},
    {312, "PH-SIM PIN required"},
    {313, "SIM failure"},
    {314, "SIM busy"},
    {315, "SIM wrong"},
    {316, "SIM PUK required"},
    {317, "SIM PIN2 required"},
    {318, "SIM PUK2 required"},
    {320, "Memory failure"},
    {321, "Invalid memory index"},
    {322, "Memory full"},
    {330, "SMSC address unknown"},
    {331, "No network service"},
    {332, "Network timeout"},
    {340, "No +CNMA acknoledgement expected"},
    {500, "Unknown error"},
    {1000, "COM Error. Terminal not connected."},
    {1001, "System Error."},
    {1002, "Reading Timeout."},
};

}  // namespace

// The table is read from its start until a code matches, so its order is free and a code listed
// twice would give its first text. The ranges are reached only by unlisted codes: 28 gives
// "Unidentified subscriber", 5 gives "GSM 04.11 Error", 200 gives "GSM 03.40 Error", and 400 or a
// negative code such as -1 gives the last text.
std::string GetSMSErrorText(int code) {
    auto found = std::find_if(std::begin(kTexts), std::end(kTexts), [code](const TErrorText& t) { return t.Code == code; });
    if (found != std::end(kTexts)) return found->Text;
    if (code >= 0 && code <= 127) return "GSM 04.11 Error";
    if (code >= 128 && code <= 255) return "GSM 03.40 Error";
    return "Unknown of manufacturer specific error";
}

}  // namespace vesora::comms
