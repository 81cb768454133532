// The process's time zone set to Paris for a test's length: summer time from
// the last Sunday of March (02:00 becomes 03:00) to the last Sunday of
// October (03:00 becomes 02:00 again).
#pragma once

#include <ctime>

#include "tests/foundation/temp_folder.h"

namespace vesora::testing {

class TParisTime {
public:
    TParisTime() { tzset(); }

private:
    // Destroyed last: the zone is read again once the variable is put back.
    struct TReread {
        ~TReread() { tzset(); }
    } reread_;
    TScopedEnv tz_{"TZ", "Europe/Paris"};
};

}  // namespace vesora::testing
