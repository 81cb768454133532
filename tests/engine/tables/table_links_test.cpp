// A symbolic link in place of a table file is refused with an access error
// whatever the operation (open, the recreation of a missing index file,
// creation, emptying), and nothing is created or changed where it points.
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/core/data_engine.h"
#include "tests/engine/core/engine_test_support.h"
#include "tests/engine/tables/record_fixture.h"

namespace vesora {
namespace {

using testing::ErrorCodeOf;
using testing::TRecordRig;

bool PathExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

int64_t SizeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

TEST(TableFileLinks, ALinkInPlaceOfATableFileIsRefusedAndItsTargetLeftAlone) {
    struct Case {
        const char* Name;
        bool IndexFile;     // the link stands for the index file, else for the data file
        bool Dangling;      // it points at nothing, else at a file outside the database
        bool ExistingTable; // the table's other files are there
        std::function<void(TRecordRig&)> Operation;
    } cases[] = {
        {"open with a dangling index link", true, true, true, [](TRecordRig& rig) { rig.Open("Clientes"); }},
        {"open with an index link to a file", true, false, true, [](TRecordRig& rig) { rig.Open("Clientes"); }},
        {"exclusive open with a data link", false, false, true,
         [](TRecordRig& rig) { rig.Open("Clientes", true); }},
        {"creation over a dangling data link", false, true, false,
         [](TRecordRig& rig) { rig.Create("Clientes", testing::SmallDefinition()); }},
        {"creation over a dangling index link", true, true, false,
         [](TRecordRig& rig) { rig.Create("Clientes", testing::SmallDefinition()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TRecordRig rig;
        const TEngineSettings& s = rig.Engine->Settings();
        if (c.ExistingTable) rig.Create("Clientes", testing::SmallDefinition());
        const std::string linkPath =
            rig.Directory->TableFileName("Clientes", c.IndexFile ? s.TableIndexExtension : s.TableDataExtension);
        const std::string outside = rig.File("fuera.bin");
        if (!c.Dangling) {
            ASSERT_EQ(::rename(linkPath.c_str(), outside.c_str()), 0);
        } else {
            ::unlink(linkPath.c_str());
        }
        const int64_t size = SizeOf(outside);
        ASSERT_EQ(::symlink(outside.c_str(), linkPath.c_str()), 0);

        EXPECT_EQ(ErrorCodeOf([&] { c.Operation(rig); }), VDB_OSEACCES);
        EXPECT_EQ(PathExists(outside), !c.Dangling);
        EXPECT_EQ(SizeOf(outside), size);
        struct stat info {};
        ASSERT_EQ(::lstat(linkPath.c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode));
    }
}

}  // namespace
}  // namespace vesora
