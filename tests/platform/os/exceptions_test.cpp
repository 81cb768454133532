// The silent abort must be told apart from ordinary errors by catch order.
#include "platform/os/exceptions.h"

#include <gtest/gtest.h>

namespace vesora {
namespace {

TEST(Exceptions, AbortIsAnExceptionButNotADatabaseError) {
    try {
        Abort();
        FAIL() << "Abort returned";
    } catch (const EDatabaseError&) {
        FAIL() << "Abort caught as a database error";
    } catch (const EAbort& e) {
        EXPECT_STREQ(e.what(), "Operation aborted");
    }
    EXPECT_THROW(throw EDatabaseError("x"), Exception);
}

}  // namespace
}  // namespace vesora
