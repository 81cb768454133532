// The tab stops a user types in the paragraph and style dialogs.
#include "modules/notes/doc_styles.h"

#include <gtest/gtest.h>

#include <QString>

namespace vesora::notes {
namespace {

TEST(TabStops, TypedPositionsAreReadInOrderAndWhatIsNoPositionIsDropped) {
    struct Case {
        const char* typed;
        std::vector<double> read;
    } cases[] = {
        {"", {}},
        {"2,5; 1", {1, 2.5}},
        {"1.25;1,25 ; 3", {1.25, 3}},      // both decimal marks, a repeat once
        {"x; 2; ; -1; 0; 100; 150", {2}},  // text, empty, off the paper
        {";;;", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(TabStopsFromText(QString::fromUtf8(c.typed)), c.read);
    }
    EXPECT_EQ(TabStopsFromText(TabStopsText({1.5, 12.75})), (std::vector<double>{1.5, 12.75}));
}

}  // namespace
}  // namespace vesora::notes
