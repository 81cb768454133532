// The packed field types and the record's layout as bytes: little-endian
// values, texts that never end inside a character or read past their field,
// paths that are refused rather than cut, and the version order.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "foundation/options/option_record.h"

namespace vesora {
namespace {

TEST(PackedFields, ValuesAreLittleEndianAtTheirOffsets) {
    auto record = std::make_unique<TOptionRecord>();
    record->StartCount = 0x01020304;
    record->WindowPlacements[2].Left = -2;
    record->edFactorDivisa = 6.55957;
    record->edColorCamposConFoco = 0xFFFFE0;
    const auto bytes = record->Bytes();
    EXPECT_EQ(bytes[60], 0x04);
    EXPECT_EQ(bytes[63], 0x01);
    const std::size_t left = 1825 + 2 * 67 + 1;
    EXPECT_EQ(bytes[left], 0xFE);
    EXPECT_EQ(bytes[left + 3], 0xFF);
    double factor;
    std::memcpy(&factor, &bytes[1711], 8);  // the build machine is little-endian too
    EXPECT_EQ(factor, 6.55957);
    EXPECT_EQ(bytes[39325], 0xE0);
    EXPECT_EQ(bytes[39327], 0xFF);
    EXPECT_EQ(bytes[39328], 0x00);
    EXPECT_EQ(record->WindowPlacements[2].Left, -2);
}

TEST(PackedFields, BooleansReadAnyNonZeroByteAndKeepMarkers) {
    packed::Bool flag;
    flag.SetRaw(255);
    EXPECT_TRUE(flag);
    EXPECT_EQ(flag.Raw(), 255);
    flag = true;
    EXPECT_EQ(flag.Raw(), 1);
}

TEST(PackedFields, TextsAreCutOnCharacterBoundaries) {
    const struct {
        const char* text;
        const char* stored;  // in a str[6]
    } cases[] = {
        {"Fr", "Fr"},           {"Δρχ", "Δρχ"},  // six bytes: fits exactly
        {"Δρχα", "Δρχ"},                         // the seventh and eighth byte are one character
        {"abcdeé", "abcde"},                     // é would straddle the end
        {"abcdefgh", "abcdef"}, {"", ""},
    };
    for (const auto& c : cases) {
        packed::Str<6> field;
        field.Set(c.text);
        EXPECT_EQ(field.Get(), c.stored) << c.text;
    }
}

TEST(PackedFields, DamagedLengthBytesNeverReadPastTheField) {
    // A str[4] whose length byte says 255, followed by the next field.
    auto record = std::make_unique<TOptionRecord>();
    const auto bytes = record->Bytes();
    bytes[0] = 255;
    std::memcpy(&bytes[1], "2012", 4);
    bytes[5] = 'X';  // chbEmpaquetarDatos
    EXPECT_EQ(record->VersionText.Get(), "2012");
    // A length that ends inside a character drops the cut character.
    record->edIdentDivisa.Set("Δρχ");
    bytes[1703] = 5;
    EXPECT_EQ(record->edIdentDivisa.Get(), "Δρ");
    EXPECT_EQ(record->edIdentDivisa.GetBytes().size(), 5u);
}

TEST(PackedFields, PathsThatDoNotFitAreRefusedAndTheOldOneKept) {
    auto record = std::make_unique<TOptionRecord>();
    record->edDirBackup.Set("/home/user/Sauvegardes");
    const std::string exact(255, 'a');
    record->DataFolder.Set(exact);
    EXPECT_EQ(record->DataFolder.Get(), exact);
    try {
        record->edDirBackup.Set("/" + std::string(255, 'b'));
        FAIL() << "a path of 256 bytes was stored";
    } catch (const EPathTooLong& e) {
        EXPECT_NE(std::string(e.what()).find("trop long"), std::string::npos);
    }
    // 128 two-byte characters: 256 bytes, refused although they are 128 characters.
    std::string accented;
    for (int i = 0; i < 128; ++i)
        accented += "é";
    EXPECT_THROW(record->edDirBackup.Set(accented), EPathTooLong);
    EXPECT_EQ(record->edDirBackup.Get(), "/home/user/Sauvegardes");
}

TEST(OptionRecord, VersionTextsCompareAsLengthPrefixedBytes) {
    const struct {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"2012", "2.00", 1}, {"2012", "6.05", -1}, {"5.00", "6.05", -1},
        {"5.00", "2012", 1}, {"1.10", "2.00", -1}, {"201", "2012", -1},
        {"2012", "2012", 0}, {"0.00", "2012", -1}, {"", "2.00", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompareVersionTexts(c.a, c.b), c.order) << c.a << " vs " << c.b;
}

}  // namespace
}  // namespace vesora
