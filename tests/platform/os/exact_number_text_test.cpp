// Number texts read exactly: currency amounts never pass through a double.
#include "platform/os/formatting.h"

#include <gtest/gtest.h>

namespace vesora {
namespace {

// Reads number texts through TryStrToCurr and TryStrToFloat under an explicit decimal separator,
// and checks both the verdict and the value. Currency is compared as a whole count of
// ten-thousandths, so 1,5E3 gives 15000000. Halves go to the even neighbour: 0,00005 is half a
// unit and gives 0, while 0,00015 is one and a half and gives 2.
TEST(CurrencyTexts, ReadExactlyWithHalvesToEven) {
    TFormatSettings comma;
    comma.DecimalSeparator = ',';
    struct Case {
        const char* Text;
        bool Ok;
        std::int64_t Scaled;
    } cases[] = {
        {"922337203685477,5807", true, INT64_MAX},
        {"-922337203685477,5808", true, INT64_MIN},
        {"922337203685477,5808", false, 0},
        {"0,00005", true, 0},
        {"0,00015", true, 2},
        {"0,000150001", true, 2},
        {"-0,00025", true, -2},
        {"1,23456", true, 12346},
        {" 12 ", true, 120000},
        {"1,5E3", true, 15000000},
        {"25e-4", true, 25},
        {"1e-9999999", true, 0},
        {"1e9999999", false, 0},
        {"1.5", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"1 000", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        // Starts at -7, which no accepted case yields, so an untouched value differs from one set
        // to 0.
        TCurrency value{-7};
        EXPECT_EQ(TryStrToCurr(c.Text, value, comma), c.Ok);
        EXPECT_EQ(value.Value, c.Ok ? c.Scaled : -7) << "a refused text leaves the value";
    }
}

TEST(FloatTexts, SameSyntaxAsBefore) {
    TFormatSettings point;
    point.DecimalSeparator = '.';
    double v = 0;
    EXPECT_TRUE(TryStrToFloat("-1.5e3", v, point));
    EXPECT_EQ(v, -1500.0);
    EXPECT_TRUE(TryStrToFloat(".5", v, point));
    EXPECT_EQ(v, 0.5);
    EXPECT_TRUE(TryStrToFloat("5.", v, point));
    EXPECT_EQ(v, 5.0);
    // Past the largest double, about 1.8e308, so it is refused and not read as infinity.
    EXPECT_FALSE(TryStrToFloat("1e400", v, point));
    EXPECT_FALSE(TryStrToFloat("1,5", v, point));
    EXPECT_FALSE(TryStrToFloat("e5", v, point));
}

}  // namespace
}  // namespace vesora
