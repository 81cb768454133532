// The installer of the data directory, run on folders of a test: a fresh
// directory, a second run, directories that exist, a failure half-way, two
// installers at once and the command line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <map>
#include <sstream>

#include "data/initial_rows.h"
#include "data/schema.h"
#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/data_table.h"
#include "engine/core/field_types.h"
#include "engine/tables/data_cursor.h"
#include "foundation/program_constants.h"
#include "platform/os/exceptions.h"
#include "shell/install/installer.h"
#include "engine/components/component_layer.h"
#include "engine/core/text_routines.h"
#include "engine/server/configuration.h"
#include "engine/server/server_clock.h"
#include "platform/os/built_in_settings.h"
#include "tests/foundation/temp_folder.h"

namespace vesora {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TScopedEnv;
using testing::TTempFolder;

// Every file below a folder: its bytes and its modification time.
struct TFileState {
    // Stays empty for a folder, so folders compare by their time alone.
    std::string Bytes;
    // Catches a file rewritten with the same bytes, and a folder in which an entry was made and
    // removed again.
    fs::file_time_type Modified;
    bool operator==(const TFileState&) const = default;
};
// Keys are paths relative to the folder, at every depth, with subfolders as entries of their own.
// The folder itself has no entry, so a caller who cares about its time must take the snapshot from
// its parent.
std::map<std::string, TFileState> Snapshot(const std::string& folder) {
    std::map<std::string, TFileState> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        files[fs::relative(entry.path(), folder).string()] = {
            entry.is_regular_file() ? ReadFile(entry.path()) : std::string(), entry.last_write_time()};
    return files;
}

// One level only, hidden entries included, so a leftover lock file or build folder shows up. The
// sort is needed because directory_iterator gives no fixed order.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The permission bits without the file type. The zeroed struct makes a path that cannot be read
// give 0, which fails a comparison with 0700.
mode_t Mode(const std::string& path) {
    struct stat info{};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

// The files of the tables: data and indexes, and BLOBs for a table that has any.
std::size_t TableFileCount() {
    std::size_t count = 0;
    for (const Schema::TTable& table : Schema::Tables()) {
        count += 2;
        for (const Schema::TField& field : table.Fields)
            if (Schema::EngineTypeOf(field.Kind).DataType == TYPE_BLOB) {
                // One BLOB file serves the whole table, however many BLOB fields it has: a table
                // with two memo fields counts 3 files, not 4. Hence the break.
                ++count;
                break;
            }
    }
    return count;
}

// Opens every table of the schema in the folder with the table password;
// the number of tables that opened.
std::size_t OpenEveryTable(const std::string& folder) {
    TDataEngine engine;
    engine.StartEngine("vdb.lck");
    TDataSession& session = *engine.CreateSession();
    // The session gets the password before the first table is opened.
    session.AddPassword(Constantes::GetTablePassword());
    TDataDirectory& directory = *session.OpenDataDirectory("", folder);
    std::size_t opened = 0;
    for (const Schema::TTable& table : Schema::Tables()) {
        TDataTable* open = directory.OpenTable(std::string(table.Name));
        // An expectation and not an assertion, so one wrong version is reported with the table's
        // name and the loop still goes through the others.
        EXPECT_EQ(open->GetUserMajorVersion(), table.ExpectedVersion) << table.Name;
        directory.CloseTable(*open);
        // Reached once a table has been opened and closed again. An exception from either step
        // ends the whole test instead of lowering the count.
        ++opened;
    }
    return opened;
}

TEST(InstallerTest, MakesAFreshDataDirectoryWithItsFolders) {
    TTempFolder temp;
    // Three levels that do not exist yet, so the installer must make the parents as well.
    const std::string target = temp / "Ulx/VesoraFra/Datos";
    TDataInstaller installer;
    EXPECT_EQ(installer.InstallDataDirectory(target), TInstallResult::Created);

    for (const Schema::TTable& table : Schema::Tables())
        for (const char* extension : {".dat", ".idx"})
            EXPECT_TRUE(fs::exists(target + "/" + std::string(table.Name) + extension)) << table.Name << extension;
    // Nothing else: no lock file, no build folder left beside it.
    EXPECT_EQ(Names(target).size(), TableFileCount());
    // The build folder would stand beside the target, which is why the parent is listed too.
    EXPECT_EQ(Names(temp / "Ulx/VesoraFra"), std::vector<std::string>{"Datos"});
    // The parents made on the way must be as private as the data folder itself: access for the
    // owner and nobody else.
    for (const char* folder : {"Ulx", "Ulx/VesoraFra", "Ulx/VesoraFra/Datos"})
        EXPECT_EQ(Mode(temp / folder), 0700u) << folder;
    EXPECT_EQ(OpenEveryTable(target), Schema::Tables().size());
}

// A value of the current record as the starting rows write it.
std::optional<std::string> ValueText(TDataCursor& cursor, const Schema::TField& field, std::vector<uint8_t>& record) {
    // The field is looked up by name, so the columns of the starting rows may stand in another
    // order than the fields of the table.
    const int32_t number = cursor.GetFieldDescByName(std::string(field.Name)).FieldNo;
    // Zero-filled and one byte longer than the largest value, so a string read from it ends at a
    // zero even when it fills the whole size.
    std::vector<uint8_t> value(MaxValueBufferSize + 1, 0);
    // A field without a value gives nullopt, which stays distinct from an empty string.
    if (!cursor.GetFieldValue(number, record.data(), value.data())) return std::nullopt;
    switch (field.Kind) {
        case Schema::TFieldKind::String: return std::string(reinterpret_cast<const char*>(value.data()));
        // A boolean takes two bytes here, and a bit set in either of them means True.
        case Schema::TFieldKind::Boolean: return value[0] != 0 || value[1] != 0 ? "True" : "False";
        case Schema::TFieldKind::Integer:
        case Schema::TFieldKind::AutoInc: {
            int32_t n = 0;
            // Copied and not cast, because the byte buffer promises no alignment for an integer.
            std::memcpy(&n, value.data(), sizeof n);
            return std::to_string(n);
        }
        case Schema::TFieldKind::Memo: {
            // The BLOB is opened first because its size comes from that call; the read and the
            // release below use the same field number and record buffer.
            const int32_t size = cursor.OpenBlob(number, record.data(), BlobRead);
            std::string text(static_cast<std::size_t>(size), '\0');
            int32_t read = 0;
            cursor.ReadBlob(number, record.data(), false, 0, size,
                            reinterpret_cast<uint8_t*>(text.data()), read);
            cursor.FreeBlob(number, record.data());
            // Cut to the bytes really read, so a short read shows as a shorter text and not as
            // trailing zeros.
            text.resize(static_cast<std::size_t>(read));
            return text;
        }
        // A kind not handled above fails the test by the field's name. Starting rows that use a
        // new kind of field need a case here.
        default: ADD_FAILURE() << field.Name; return std::nullopt;
    }
}

TEST(InstallerTest, StartsTablesWithTheirRowsWhole) {
    TTempFolder temp;
    TDataInstaller installer;
    ASSERT_EQ(installer.InstallDataDirectory(temp / "Datos"), TInstallResult::Created);
    TDataEngine engine;
    engine.StartEngine("vdb.lck");
    TDataSession& session = *engine.CreateSession();
    session.AddPassword(Constantes::GetTablePassword());
    TDataDirectory& directory = *session.OpenDataDirectory("", temp / "Datos");
    const std::vector<TInitialRows> all = InitialRows::All();
    // Without this, an empty list would skip the loop and the test would pass having compared
    // nothing.
    ASSERT_FALSE(all.empty());
    for (const TInitialRows& rows : all) {
        const Schema::TTable& table = *Schema::FindTable(rows.Table);
        TDataCursor cursor(directory);
        cursor.SetTableName(rows.Table);
        cursor.OpenCursor();
        // Asserted before any row is read: the loop below takes its number of rows from the
        // expected ones, so surplus rows in the table would otherwise go unseen.
        ASSERT_EQ(cursor.GetRecordCount(), static_cast<int32_t>(rows.Rows.size())) << rows.Table;
        // In the order they are written, every value as it stands in the
        // text, accents and all, and numbered from 1 where the rows give no key.
        cursor.SetToBegin();
        // Sized after OpenCursor, from the record size of the table just opened.
        std::vector<uint8_t> record(static_cast<std::size_t>(cursor.GetRecordSize()));
        for (std::size_t r = 0; r < rows.Rows.size(); ++r) {
            // The first call after SetToBegin gives the first record, so row r of the text meets
            // record r + 1. A result of 0 means a record was read.
            ASSERT_EQ(cursor.GetNextRecord(record.data()), 0) << rows.Table;
            for (std::size_t c = 0; c < rows.Columns.size(); ++c)
                EXPECT_EQ(ValueText(cursor, *table.FindField(rows.Columns[c]), record), rows.Rows[r][c])
                    << rows.Table << " " << rows.Columns[c] << " row " << r;
            // Applies to tables whose IdRegistro is an AutoInc field; others are passed over. Row
            // 0 must have key 1, row 1 key 2 and so on, without gaps.
            if (const Schema::TField* key = table.FindField("IdRegistro");
                key != nullptr && key->Kind == Schema::TFieldKind::AutoInc) {
                EXPECT_EQ(ValueText(cursor, *key, record), std::to_string(r + 1)) << rows.Table;
            }
        }
    }
}

TEST(InstallerTest, ASecondRunChangesNoByte) {
    TTempFolder temp;
    const std::string target = temp / "Datos";
    TDataInstaller installer;
    ASSERT_EQ(installer.InstallDataDirectory(target), TInstallResult::Created);
    // Taken from the parent of the data folder, so it also covers that folder's own time and
    // anything left beside it. Even a file made and deleted during the second run would show.
    const auto before = Snapshot(temp.Path());
    EXPECT_EQ(installer.InstallDataDirectory(target), TInstallResult::AlreadyThere);
    EXPECT_EQ(Snapshot(temp.Path()), before);
}

TEST(InstallerTest, LeavesADirectoryThatHoldsTablesAlone) {
    // A single table file (here not even a valid one) or the data pack is
    // enough for the directory to count as made.
    for (const char* present : {"BdPaises.dat", "bdautre.DAT", "Vesora.pak"}) {
        TTempFolder temp;
        temp.Write(std::string("Datos/") + present, "données de l'utilisateur");
        const auto before = Snapshot(temp.Path());
        TDataInstaller installer;
        EXPECT_EQ(installer.InstallDataDirectory(temp / "Datos"), TInstallResult::AlreadyThere) << present;
        EXPECT_EQ(Snapshot(temp.Path()), before) << present;
    }
}

TEST(InstallerTest, FillsAnExistingFolderWithoutTables) {
    TTempFolder temp;
    // A file that is neither a table nor the pack: the folder is still filled, and the file must
    // survive it.
    const std::string note = temp.Write("Datos/lisez-moi.txt", "à garder");
    TDataInstaller installer;
    EXPECT_EQ(installer.InstallDataDirectory(temp / "Datos"), TInstallResult::Created);
    EXPECT_EQ(ReadFile(note), "à garder");
    EXPECT_EQ(OpenEveryTable(temp / "Datos"), Schema::Tables().size());
    // The build folder must be gone after filling an existing folder too, not just after making a
    // new one.
    EXPECT_EQ(Names(temp.Path()), std::vector<std::string>{"Datos"});
}

TEST(InstallerTest, AFailureHalfWayLeavesNothing) {
    TTempFolder temp;
    TDataInstaller installer;
    std::vector<std::string> created;
    // The hook runs before each table is made, with its index from 0, which lets the test stop the
    // work at a chosen point.
    installer.BeforeTable = [&](std::size_t index, std::string_view table) {
        // Thrown before the name is recorded: indexes 0 to 8 are noted, so 9 names stand in the
        // list when the installer gives up.
        if (index == 9) throw Exception("disque plein");
        created.emplace_back(table);
    };
    EXPECT_THROW(installer.InstallDataDirectory(temp / "Ulx/VesoraFra/Datos"), Exception);
    EXPECT_EQ(created.size(), 9u);
    // The parents Ulx and VesoraFra, made for this run, must go as well as the unfinished tables.
    EXPECT_TRUE(Names(temp.Path()).empty());

    // Into a folder that exists: the folder stays as it was.
    fs::create_directory(temp / "Datos");
    // The same hook is still set and throws again at index 9, now with a target that the installer
    // did not make and must not remove.
    EXPECT_THROW(installer.InstallDataDirectory(temp / "Datos"), Exception);
    EXPECT_EQ(Names(temp.Path()), std::vector<std::string>{"Datos"});
    EXPECT_TRUE(Names(temp / "Datos").empty());
}

TEST(InstallerTest, AFileInTheWayTakesBackWhatWasPlaced) {
    // A folder without a table, but with a stray index of one: placing the
    // new tables stops at that file, and those placed before it go back.
    TTempFolder temp;
    // An index alone does not make the directory count as installed, so the run goes on to the
    // placing step and meets this file there.
    const std::string stray = temp.Write("Datos/BdPaises.idx", "index d'une ancienne table");
    TDataInstaller installer;
    EXPECT_THROW(installer.InstallDataDirectory(temp / "Datos"), Exception);
    // Just the stray file is left: new tables placed before the collision were taken out again,
    // and the next check shows that its bytes were not overwritten.
    EXPECT_EQ(Names(temp / "Datos"), std::vector<std::string>{"BdPaises.idx"});
    EXPECT_EQ(ReadFile(stray), "index d'une ancienne table");
    EXPECT_EQ(Names(temp.Path()), std::vector<std::string>{"Datos"});
}

TEST(InstallerTest, TablesTakeTheSystemsLocale) {
    struct TCase {
        const char* Lang;
        int32_t Locale;
    } cases[] = {{"es_ES.UTF-8", 3082}, {"de_DE.UTF-8", 1031}, {"", 1036}, {"C", 1036}};
    // Spanish and German settings give 3082 and 1031, while an empty LANG and the C locale both
    // fall back to 1036.
    for (const TCase& c : cases) {
        // LC_ALL and LC_COLLATE take precedence over LANG, so they are emptied; otherwise the
        // settings of the machine running the test could decide the result.
        TScopedEnv all("LC_ALL", ""), collate("LC_COLLATE", ""), lang("LANG", c.Lang);
        TTempFolder temp;
        // Each case needs a fresh folder, because an existing directory would be left as it is
        // with the locale of the case before.
        ASSERT_EQ(TDataInstaller().InstallDataDirectory(temp / "Datos"), TInstallResult::Created);
        TDataEngine engine;
        engine.StartEngine("vdb.lck");
        TDataSession& session = *engine.CreateSession();
        session.AddPassword(Constantes::GetTablePassword());
        TDataDirectory& directory = *session.OpenDataDirectory("", temp / "Datos");
        for (const char* name : {"BdDirecc", "BdPaises", "BdFiestas"}) {
            TDataTable* table = directory.OpenTable(name);
            EXPECT_EQ(table->GetLocaleID(), c.Locale) << c.Lang << " " << name;
            directory.CloseTable(*table);
        }
    }
}

TEST(InstallerTest, TwoInstallersAtOnceMakeOneDirectory) {
    TTempFolder temp;
    const std::string target = temp / "Datos";
    std::vector<pid_t> children;
    for (int i = 0; i < 2; ++i) {
        // Separate processes and not threads, so the two installers share nothing but the file
        // system.
        const pid_t child = ::fork();
        if (child == 0) {
            // Stays 3 when the installer throws, which the parent tells apart from the two good
            // answers, 0 for Created and 1 for AlreadyThere. The child leaves by _exit so that it
            // never runs on into the parent's checks or the remaining tests.
            int code = 3;
            try {
                TDataInstaller installer;
                code = installer.InstallDataDirectory(target) == TInstallResult::Created ? 0 : 1;
            } catch (...) {
            }
            ::_exit(code);
        }
        children.push_back(child);
    }
    int created = 0, there = 0;
    // Both children are waited for before the folder is looked at, so the checks below see a
    // finished state.
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        const int code = WEXITSTATUS(status);
        ASSERT_LE(code, 1) << "an installer failed";
        (code == 0 ? created : there)++;
    }
    // Which of the two wins is left open, but they may not both answer that the directory was
    // there already.
    EXPECT_GE(created, 1);
    EXPECT_EQ(created + there, 2);
    // The exact number of files shows that the two runs neither mixed in extra files nor lost any.
    EXPECT_EQ(Names(target).size(), TableFileCount());
    EXPECT_EQ(Names(temp.Path()), std::vector<std::string>{"Datos"});
    EXPECT_EQ(OpenEveryTable(target), Schema::Tables().size());
}

TEST(InstallerTest, CommandLine) {
    TTempFolder temp;
    // Shared by the cases, whose order therefore matters: the first makes the directory, and the
    // second finds it and prints the other message.
    const std::string target = temp / "ailleurs/Datos";
    struct TCase {
        std::vector<std::string> Arguments;
        // 0 for success, whether made or found; 1 for an installation that failed; 2 for arguments
        // that are not understood, such as --dir without a folder or together with local.
        int Code;
        std::string Output;
    } cases[] = {
        {{"--dir", target}, 0, "Répertoire de données créé : " + target + "\n"},
        {{"--dir", target}, 0, "Répertoire de données : " + target + "\n"},
        {{"--dir"}, 2, ""},
        {{"--autre"}, 2, ""},
        {{"--dir", target, "local"}, 2, ""},
        {{"--dir", "/proc/vesora/Datos"}, 1, ""},
    };
    for (const TCase& c : cases) {
        // The first entry is the program's name, as in a real argv. The pointers added next borrow
        // from the case's strings, which outlive the call.
        std::vector<const char*> argv{"vesora-install"};
        for (const std::string& argument : c.Arguments) argv.push_back(argument.c_str());
        std::ostringstream out, err;
        EXPECT_EQ(RunInstaller(static_cast<int>(argv.size()), argv.data(), out, err), c.Code) << err.str();
        EXPECT_EQ(out.str(), c.Output);
        // Errors go to the second stream exactly when the code is not 0; in those cases the
        // expected output above is empty.
        EXPECT_EQ(err.str().empty(), c.Code == 0) << err.str();
    }
}

TEST(InstallerTest, LocalMakesTheDirectoryBelowTheCurrentFolder) {
    TTempFolder temp;
    // The current folder belongs to the whole process, so it is put back before the checks, where
    // a failure can no longer leave other tests in the wrong place.
    const fs::path previous = fs::current_path();
    fs::current_path(temp.Path());
    // Upper case on purpose: the word is accepted in either case.
    const char* argv[] = {"vesora-install", "LOCAL"};
    std::ostringstream out, err;
    const int code = RunInstaller(2, argv, out, err);
    fs::current_path(previous);
    EXPECT_EQ(code, 0) << err.str();
    EXPECT_EQ(OpenEveryTable(temp / "Datos"), Schema::Tables().size());
}


// The server's commands on the data folder of $XDG_DATA_HOME, as
// docs/server.md gives them: the database in the server's configuration and
// the control row, then users kept in step in both places.
class ServerCommands : public ::testing::Test {
protected:
    // The value for data_ is built from temp, so temp must stay declared before data_; members are
    // made in the order of their declaration.
    ServerCommands() : data_("XDG_DATA_HOME", temp / "data") {}

    // Runs the command inside this process, with the input text in place of the keyboard, from
    // which the password is read. The messages are handed back when a caller passes a string for
    // them; an earlier text in it is replaced.
    int Run(std::vector<std::string> arguments, const std::string& input, std::string* error = nullptr) {
        std::vector<const char*> argv{"vesora-install"};
        for (const std::string& argument : arguments) argv.push_back(argument.c_str());
        std::istringstream in(input);
        std::ostringstream out, err;
        const int code = RunInstaller(static_cast<int>(argv.size()), argv.data(), in, out, err);
        if (error != nullptr) *error = err.str();
        return code;
    }
    std::string Root() const { return temp / "data/Ulx/VesoraFra"; }

    // The server's view: whether the password logs the user in, and its
    // right on the database (-1: no entry).
    std::pair<bool, int32_t> Login(const std::string& user, const std::string& password) {
        TComponentLayerScope layer;
        TSystemClock clock;
        TConfiguration configuration(GetDataEngine(), clock);
        // The file name and the password of the configuration are both set before the load, which
        // needs them.
        configuration.SetFileName(Root() + "/server/dbsrvr.scf");
        configuration.SetPassword(settings::kServerConfigPassword);
        configuration.LoadFromFile();
        std::string description, directory;
        EXPECT_TRUE(configuration.GetDatabase("VadovuDovMU", description, directory));
        // The configuration keeps the path with backslashes, so the expected path is converted
        // before comparing.
        EXPECT_EQ(directory, vdblb::SlashesToBackslashes(Root() + "/Datos"));
        // Remains -1 when the lookup below finds no entry for the user; its result is read from
        // this value alone.
        int32_t rights = -1;
        configuration.GetDatabaseUser("VadovuDovMU", user, rights);
        return {configuration.CheckUserPassword(user, password), rights};
    }

    // The program's view: each row of the table as "field=value" texts.
    std::vector<std::map<std::string, std::string>> Rows(const std::string& table) {
        TDataEngine engine;
        engine.StartEngine("vdb.lck");
        TDataSession& session = *engine.CreateSession();
        session.AddPassword(Constantes::GetTablePassword());
        TDataDirectory& directory = *session.OpenDataDirectory("", Root() + "/Datos");
        TDataCursor cursor(directory);
        cursor.SetTableName(table);
        cursor.OpenCursor();
        std::vector<std::map<std::string, std::string>> rows;
        std::vector<uint8_t> record(static_cast<std::size_t>(cursor.GetRecordSize()));
        cursor.SetToBegin();
        // Any result other than 0 ends the loop, so an empty table gives an empty list.
        while (cursor.GetNextRecord(record.data()) == 0) {
            std::map<std::string, std::string> row;
            for (const TFieldDesc& field : cursor.FieldDescs()) {
                std::vector<uint8_t> value(MaxValueBufferSize + 1, 0);
                // BLOBs and fields without a value get no entry in the map. Reading such a field
                // with [] then gives an empty text, the same as an empty string would.
                if (field.DataType == TYPE_BLOB || !cursor.GetFieldValue(field.FieldNo, record.data(), value.data()))
                    continue;
                // Other types, numbers among them, are left out of the row without notice; a test
                // that wants to check one must add it here.
                if (field.DataType == TYPE_STRING)
                    row[field.GetName()] = reinterpret_cast<const char*>(value.data());
                else if (field.DataType == TYPE_BOOLEAN)
                    row[field.GetName()] = value[0] != 0 ? "oui" : "non";
            }
            rows.push_back(row);
        }
        return rows;
    }

    TTempFolder temp;

private:
    TScopedEnv data_;
};

TEST_F(ServerCommands, PrepareTheDatabaseAndKeepUsersInStepInBothPlaces) {
    std::string error;
    // No user is named yet: this run alone must make the configuration, the database entry and the
    // control row that the later commands build on.
    ASSERT_EQ(Run({"--serveur"}, ""), 0);
    EXPECT_TRUE(fs::exists(Root() + "/server/admin-password")) << "the configuration is made as a first start makes it";
    auto config = Rows("BdRedConfig");
    ASSERT_EQ(config.size(), 1u);
    EXPECT_EQ(config[0]["sVersionAdmin"], "2.00");
    ASSERT_EQ(Run({"--serveur"}, ""), 0);
    EXPECT_EQ(Rows("BdRedConfig").size(), 1u) << "a second run adds nothing";

    // Without --droits the user gets all rights on the database, while lecture, for the next user,
    // gives 1.
    ASSERT_EQ(Run({"--utilisateur", "marie"}, "secret\n", &error), 0) << error;
    ASSERT_EQ(Run({"--utilisateur", "paul", "--droits", "lecture"}, "motdepasse\n", &error), 0) << error;
    EXPECT_EQ(Login("marie", "secret"), std::make_pair(true, AllDatabaseRights));
    EXPECT_EQ(Login("paul", "motdepasse"), std::make_pair(true, 1));
    // Changing a user: a new password and rights, still one row.
    ASSERT_EQ(Run({"--utilisateur", "marie", "--droits", "administrateur"}, "autre\n", &error), 0) << error;
    EXPECT_EQ(Login("marie", "secret").first, false);
    // The rights equal those from before, since administrateur and the default come to the same;
    // the old password failing is what proves the change.
    EXPECT_EQ(Login("marie", "autre"), std::make_pair(true, AllDatabaseRights));
    auto users = Rows("BdRedUsuarios");
    ASSERT_EQ(users.size(), 2u);
    std::map<std::string, std::string> rights;
    // Collected by name, so the order of the rows does not matter. The three flags are joined in
    // one text: paul, who may just read, has "non non non".
    for (auto& row : users) rights[row["sUsuario"]] = row["fAdmin"] + " " + row["fCrear"] + " " + row["fEliminar"];
    EXPECT_EQ(rights, (std::map<std::string, std::string>{{"marie", "oui oui oui"}, {"paul", "non non non"}}));
    for (auto& row : users) EXPECT_EQ(row["sPassword"], "") << "no password in the program's table";

    ASSERT_EQ(Run({"--supprimer-utilisateur", "paul"}, ""), 0);
    // Gone from the server's side in both respects: no login and no right. The row count below
    // checks the program's side.
    EXPECT_EQ(Login("paul", "motdepasse"), std::make_pair(false, -1));
    EXPECT_EQ(Rows("BdRedUsuarios").size(), 1u);
    // Removing a user who no longer exists is an error, not a silent success.
    EXPECT_EQ(Run({"--supprimer-utilisateur", "paul"}, "", &error), 1);

    // Refusals: an empty password, a server running on the folder, the
    // local data folder, an unknown right.
    EXPECT_EQ(Run({"--utilisateur", "jean"}, "\n", &error), 1);
    EXPECT_NE(error.find("mot de passe"), std::string::npos) << error;
    {
        // Stands in for a running server. A flock belongs to the open file and not to the process,
        // so the command is refused even though it runs in this same process and opens the file
        // itself.
        const int held = ::open((Root() + "/server/vesora-server.lock").c_str(), O_RDWR | O_CREAT, 0600);
        // LOCK_NB makes a lock that is already taken fail the test at once, where a plain LOCK_EX
        // would wait for it.
        ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        EXPECT_EQ(Run({"--utilisateur", "jean"}, "secret\n", &error), 1);
        EXPECT_NE(error.find("vesora-server est en marche"), std::string::npos) << error;
        ::close(held);
    }
    // Neither refused command may have written half a user. This is checked after the lock is
    // released.
    EXPECT_EQ(Login("jean", "secret"), std::make_pair(false, -1));
    // These last two are mistakes in the arguments, hence 2 and not the 1 of a command that was
    // understood but refused.
    EXPECT_EQ(Run({"local", "--serveur"}, ""), 2);
    EXPECT_EQ(Run({"--utilisateur", "jean", "--droits", "tout"}, "secret\n"), 2);
}

}  // namespace
}  // namespace vesora
