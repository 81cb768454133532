// The file an EXPORT or IMPORT statement names: a local session takes it as
// given; a session a server runs for a client hands it to the server's check
// of client file names and uses what that check gives, and without such a
// check it takes none.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "execution_rig.h"

namespace vesora::testing {
namespace {

struct TSeenNames {
    std::vector<std::string> Names;
    std::string Folder;

    static std::string Resolve(void* context, TDataSession&, const TDataDirectory&, const std::string& name) {
        auto& self = *static_cast<TSeenNames*>(context);
        self.Names.push_back(name);
        return self.Folder + "/checked-" + name;
    }
};

uint32_t ErrorCodeOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const EVdbEngineError& error) {
        return error.ErrorCode;
    }
    return 0;
}

int32_t Execute(TSqlRig& rig, const std::string& sql) {
    TQueryStatement statement(*rig.Directory);
    statement.PrepareStmt(sql, 1, 1);
    statement.ExecuteStmt({}, {});
    return statement.RowsAffected();
}

TEST(ExchangeFileNames, AServedSessionNamesItsFilesThroughTheServersCheck) {
    TSqlRig rig([](TDataEngine& engine) {
        engine.SetEngineType(TEngineType::etServer);
        // The server itself plays no part here.
        engine.SetServerFactory([](TDataEngine&, const TServerSettings&) { return std::unique_ptr<TServerObject>(); });
    });
    // Database names resolve as a server resolves them: here, to the rig's folder.
    rig.Session.SetDatabaseDirectoryHandler(&rig, [](void* context, TDataSession&, const std::string&,
                                                     std::string& directory) {
        directory = static_cast<TSqlRig*>(context)->Dir.Path;
        return true;
    });
    rig.Table("A", {{"a"}});
    rig.Rows("A", {{1}, {2}});
    ASSERT_TRUE(rig.Session.IsServerSession());
    const std::string outside = rig.Dir.File("dehors.txt");

    // No check installed: nothing is written, whatever the name.
    EXPECT_EQ(ErrorCodeOf([&] { Execute(rig, "EXPORT TABLE A TO \"a.txt\""); }), VDB_OSEACCES);
    EXPECT_EQ(ErrorCodeOf([&] { Execute(rig, "EXPORT TABLE A TO \"" + outside + "\""); }), VDB_OSEACCES);
    EXPECT_FALSE(std::filesystem::exists(outside));

    TSeenNames seen{.Folder = rig.Dir.File("echange")};
    std::filesystem::create_directory(seen.Folder);
    rig.Session.SetClientFileHandler(&seen, &TSeenNames::Resolve);
    EXPECT_EQ(Execute(rig, "EXPORT TABLE A TO \" a.txt \""), 2);
    EXPECT_TRUE(std::filesystem::exists(seen.Folder + "/checked-a.txt"));
    EXPECT_EQ(Execute(rig, "IMPORT TABLE A FROM \"a.txt\""), 2);
    EXPECT_EQ(seen.Names, (std::vector<std::string>{"a.txt", "a.txt"}));
}

TEST(ExchangeFileNames, ALocalSessionTakesTheNameAsGiven) {
    TSqlRig rig;
    rig.Table("A", {{"a"}});
    rig.Rows("A", {{1}});
    TSeenNames seen;
    rig.Session.SetClientFileHandler(&seen, &TSeenNames::Resolve);
    const std::string file = rig.Dir.File("local.txt");
    EXPECT_EQ(Execute(rig, "EXPORT TABLE A TO \"" + file + "\""), 1);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(seen.Names.empty());
}

}  // namespace
}  // namespace vesora::testing
