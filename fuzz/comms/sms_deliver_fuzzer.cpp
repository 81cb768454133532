// Feeds arbitrary text to the reader of received SMS units: it may refuse a
// unit, never crash or read past its end.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "comms/sms_pdu.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        vesora::comms::PDU::DecodeDeliver(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const vesora::comms::EPduError&) {
    }
    return 0;
}
