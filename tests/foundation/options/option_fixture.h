// A store over a fresh record, in a temporary data root, with a fake
// environment and scripted boxes.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>

#include "scripted_boxes.h"
#include "foundation/options/option_store.h"
#include "temp_folder.h"

namespace vesora::testing {

// A French user of the euro on a 1920-pixel monitor, on 5 March 2012 at
// 10:30; random numbers come from Draws (0 when it is empty).
class TFakeEnvironment : public TOptionEnvironment {
public:
    int ActiveMonitorWidth() const override { return Monitor; }
    std::uint32_t UserLanguageId() const override { return Language; }
    std::string CurrencySymbol() const override { return Symbol; }
    TDateTime Now() const override { return Clock; }
    std::uint32_t Random(std::uint32_t range) override {
        if (Draws.empty()) return 0;
        const std::uint32_t value = Draws.front();
        Draws.pop_front();
        EXPECT_LT(value, range) << "a queued draw outside the range asked for";
        return value % range;
    }

    int Monitor = 1920;
    std::uint32_t Language = 1036;
    std::string Symbol = "€";
    TDateTime Clock = EncodeDate(2012, 3, 5) + EncodeTime(10, 30, 0, 0);
    std::deque<std::uint32_t> Draws;
};

class OptionStoreTest : public ::testing::Test {
protected:
    OptionStoreTest()
        : dataHome_("XDG_DATA_HOME", Folder.Path() + "/data"),
          home_("HOME", Folder.Path() + "/home"),
          Record(std::make_unique<TOptionRecord>()),
          Path(Folder / "Vesora.opc"),
          Store(*Record, Path, Environment, Boxes) {}

    // The record's bytes as a string, for comparisons and files.
    static std::string BytesOf(const TOptionRecord& record) {
        return std::string(reinterpret_cast<const char*>(record.Bytes().data()), TOptionRecord::Size);
    }

    TTempFolder Folder;

private:
    TScopedEnv dataHome_, home_;

protected:
    TFakeEnvironment Environment;
    TScriptedBoxes Boxes;
    std::unique_ptr<TOptionRecord> Record;
    std::string Path;
    TOptionStore Store;
};

}  // namespace vesora::testing
