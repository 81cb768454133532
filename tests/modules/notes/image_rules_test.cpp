// Zoom steps, fits, panning limits, print placement and the stored print
// settings of the image viewer and its print dialog.
#include <gtest/gtest.h>

#include "modules/notes/image_rules.h"

namespace vesora::notes {
namespace {

TEST(ImageRules, ZoomSteps) {
    struct { int Index, Scale; bool In; int Level; } cases[] = {
        {0, 100, true, 150},  {10, 0, true, 200},   {0, 100, false, 70},
        {18, 0, true, 10000}, {1, 0, false, 5},     {0, 3, false, 5},
        {0, 20000, true, 10000}, {0, 33, true, 50}, {0, 33, false, 30},
    };
    for (const auto& c : cases) {
        int next = c.In ? ZoomIn(c.Index, c.Scale) : ZoomOut(c.Index, c.Scale);
        EXPECT_EQ(ZoomLevel(next), c.Level) << c.Index << " " << c.Scale << " " << c.In;
    }
    // 10,000 % of a 4,000 x 3,000 photograph: the geometry only, in 64 bits.
    TRect64 huge = ZoomedRect(4000, 3000, 18, 800, 600);
    EXPECT_EQ(huge.Width, 400000);
    EXPECT_EQ(huge.Height, 300000);
    EXPECT_EQ(huge.Left, (800 - 400000) / 2);
}

TEST(ImageRules, FitAndPan) {
    EXPECT_EQ(ProportionalFit(400, 200, 300, 300), (TRect64{0, 76, 300, 149}));
    EXPECT_EQ(ProportionalFit(200, 400, 300, 300), (TRect64{75, 0, 150, 299}));
    EXPECT_EQ(ProportionalFit(0, 400, 300, 300), TRect64{});
    EXPECT_EQ(ProportionalFit(400, 0, 300, 300), TRect64{});
    EXPECT_EQ(ClampPan(50, 1000, 300), 0);
    EXPECT_EQ(ClampPan(-900, 1000, 300), -700);
    EXPECT_EQ(ClampPan(-100, 1000, 300), -100);
    EXPECT_EQ(ClampPan(40, 200, 300), 40);
}

TEST(ImageRules, PrintPlacement) {
    // Band 700 x 1000 (portrait page).
    struct { TFitMode Mode; int64_t W, H; TRect64 Expected; } cases[] = {
        {TFitMode::RealSize, 3000, 2000, {0, -500, 700, 1000}},   // larger than the page: cut, from the left
        {TFitMode::RealSize, 100, 50, {300, 475, 100, 50}},
        {TFitMode::Stretched, 100, 50, {0, 3, 700, 1000}},
        {TFitMode::Proportional, 400, 200, {0, 329, 700, 349}},  // landscape fills the width
        {TFitMode::Proportional, 200, 400, {100, 3, 500, 999}},  // the height bounds it
        {TFitMode::Proportional, 0, 400, {0, 3, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(PrintPlacement(c.Mode, 700, 1000, c.W, c.H), c.Expected) << c.W;
    EXPECT_EQ(PrintableHeight(1100, 40, 40, 30, 25, false), 960);
    EXPECT_EQ(PrintableHeight(1100, 40, 40, 30, 25, true), 1020);
}

TEST(ImageRules, PrintSettingsRecord) {
    TImagePrintSettings s;
    s.Printer = 2, s.Landscape = true, s.Paper = 11, s.Mode = TFitMode::RealSize, s.OnlyPicture = true;
    auto record = s.Encode();
    TImagePrintSettings back;
    ASSERT_TRUE(back.Decode(record, 3));
    EXPECT_EQ(back.Printer, 2);
    EXPECT_TRUE(back.Landscape);
    EXPECT_EQ(back.Paper, 11);
    EXPECT_EQ(back.Mode, TFitMode::RealSize);
    EXPECT_TRUE(back.OnlyPicture);
    // A printer or paper that no longer exists falls back to the default.
    ASSERT_TRUE(back.Decode(record, 2));
    EXPECT_EQ(back.Printer, -1);
    record[6] = 200;
    record[10] = 9;
    ASSERT_TRUE(back.Decode(record, 3));
    EXPECT_EQ(back.Paper, kDefaultPaper);
    EXPECT_EQ(back.Mode, TFitMode::Proportional);
    record[0] = 0;
    EXPECT_FALSE(back.Decode(record, 3));
}

TEST(ImageRules, JpegByContent) {
    EXPECT_TRUE(IsJpeg({0xFF, 0xD8, 0xFF, 0xE0}));
    EXPECT_FALSE(IsJpeg({0x89, 'P', 'N', 'G'}));
    EXPECT_FALSE(IsJpeg({0xFF, 0xD8}));
}

}  // namespace
}  // namespace vesora::notes
