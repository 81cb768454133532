// Backups, restores, delimited text and table streams through the project's
// own client: the files lie in the server's exchange folder and nowhere else,
// progress and log lines reach the client while the work runs, a stream load
// asks the client about each record it cannot store, and each request keeps
// to the database's rights.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/request_codes.h"
#include "engine/server/request_support.h"
#include "engine/sql/query_statement.h"
#include "tests/engine/server/main_port_fixture.h"

namespace vesora::testing {
namespace {

// Runs transfers twice over: a served client makes each request, and the test then looks at the
// tables and, where a file is written, at the server's folder. The fixture fills the table
// Clientes through a session that ends before the test body starts, so each test opens sessions
// and cursors of its own. Exports and backups leave files that a later import or restore in the
// same test reads back, and stream images travel in memory instead. The derived fixture adds a
// locally edited copy of a served table, whose changes are loaded back against a record that has
// gone.
class TransferRequests : public TMainPort {
protected:
    // The records go in as Rosa, Ana, Luis, which is not their order by name. The expected lists
    // below read Ana, Luis, Rosa because they follow the name index, while the slot order stays
    // that of these appends.
    TransferRequests() {
        TServedClient ana(Harness, "ana");
        auto cursor = ana.Cursor(ana.Open("Datos"), "Clientes");
        Append(*cursor, "Rosa", 30, "nota de Rosa");
        Append(*cursor, "Ana", 41);
        Append(*cursor, "Luis", 25);
    }
    // Gives the path as the test sees it on disk. Requests pass the bare name instead, and the
    // server adds the folder.
    std::string Exchange(const std::string& name) const { return Harness.Folder("exchange") + "/" + name; }
    // Read in binary, so line ends arrive as they were written. A file that cannot be opened gives
    // an empty text, so a search in it fails the test and throws nothing.
    static std::string Contents(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Every name under the harness's folder, to see that nothing was written
    // where a client named it.
    std::vector<std::string> AllFiles() const {
        std::vector<std::string> files;
        // Directories are listed along with files, so a folder created by a refused request would
        // show up too.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(Harness.Folder("")))
            files.push_back(entry.path().string());
        // The iterator promises no order; without sorting, two listings of the same tree could
        // compare as different.
        std::sort(files.begin(), files.end());
        return files;
    }
    // Goes back to the start after each deletion, so every read finds the first record still left.
    // With three records there are three deletions, and the fourth read returns non-zero and ends
    // the loop.
    static void DeleteAll(TDataCursor& cursor) {
        std::vector<uint8_t> record(static_cast<std::size_t>(cursor.GetRecordSize()));
        for (cursor.SetToBegin(); cursor.GetNextRecord(record.data()) == 0; cursor.SetToBegin())
            cursor.DeleteRecord(record.data());
    }
    // Prepares and runs one statement without parameters. For an export or import the result is
    // the number of records moved.
    static int32_t RunSql(TDataDirectory& directory, const std::string& sql) {
        TQueryStatement statement(directory);
        statement.PrepareStmt(sql, 1, 1);
        statement.ExecuteStmt({}, {});
        return statement.RowsAffected();
    }
    // Field numbers start at 1 and include the count itself: a table of four fields is asked for 1
    // to 4.
    static std::vector<TFieldDesc> AllFields(TDataCursor& cursor) {
        std::vector<TFieldDesc> fields;
        for (int32_t i = 1; i <= cursor.GetFieldCount(); ++i) fields.push_back(cursor.GetFieldDescAt(i));
        return fields;
    }
};

TEST_F(TransferRequests, BackupAndRestoreReportProgressAndLogToTheClient) {
    TServedClient ana(Harness, "ana");
    TDataDirectory& datos = ana.Open("Datos");
    std::vector<std::string> progress;
    std::vector<std::string> log;
    // The lambda captures nothing, so the vector reaches it as the context pointer and must
    // outlive the calls.
    datos.SetProgressHandler(&progress, [](void* context, const std::string& text, int32_t percent) {
        static_cast<std::vector<std::string>*>(context)->push_back(text + " " + std::to_string(percent));
    });
    datos.SetLogHandler(&log, [](void* context, const std::string& text) {
        static_cast<std::vector<std::string>*>(context)->push_back(text);
    });
    ASSERT_TRUE(datos.Backup("lunes.bak", "Copia del lunes", 6, {"Clientes"}, true, true));
    EXPECT_TRUE(std::filesystem::exists(Exchange("lunes.bak")));
    EXPECT_FALSE(progress.empty());
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.front().find("Backup"), std::string::npos) << log.front();

    std::string description;
    std::vector<std::string> tables;
    double when = 0;
    ASSERT_TRUE(datos.GetBackupInfo("lunes.bak", description, tables, when));
    EXPECT_EQ(description, "Copia del lunes");
    EXPECT_EQ(tables, std::vector<std::string>{"Clientes"});
    EXPECT_GT(when, 0);
    // A well-formed name with no file behind it is answered with false, not with an error as a
    // forbidden name is.
    EXPECT_FALSE(datos.GetBackupInfo("ninguna.bak", description, tables, when)) << "no such backup";

    {
        auto cursor = ana.Cursor(datos, "Clientes");
        // Emptied first, so the three records found at the end can only have come out of the
        // backup.
        DeleteAll(*cursor);
        EXPECT_TRUE(Names(*cursor).empty());
    }
    // Drops the backup's entries, so the next check sees only progress made by the restore.
    progress.clear();
    ASSERT_TRUE(datos.Restore("lunes.bak", {"Clientes"}, true, false));
    EXPECT_FALSE(progress.empty());
    auto cursor = ana.Cursor(datos, "Clientes");
    EXPECT_EQ(Names(*cursor), (std::vector<std::string>{"Ana/41", "Luis/25", "Rosa/30"}));
}

TEST_F(TransferRequests, FileNamesOutsideTheExchangeFolderAreRefused) {
    TServedClient ana(Harness, "ana");
    TDataDirectory& datos = ana.Open("Datos");
    auto cursor = ana.Cursor(datos, "Clientes");
    const std::vector<std::string> before = AllFiles();
    // Absolute paths, parent steps, a drive, a network share, an empty name and a bare folder are
    // tried with both kinds of slash. The last name would stay inside the folder and is refused
    // all the same: the rule asks for a plain file name, not merely for a path that ends up in the
    // right place.
    for (const std::string name : {"/etc/x", "..\\x", "a/../../b", "C:\\x", "\\\\host\\x", "", "sub/", "./x"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ErrorCodeOf([&] { datos.Backup(name, "", 0, {"Clientes"}, false, false); }), VDB_REMOTEINVREQUEST);
        std::string description;
        std::vector<std::string> tables;
        double when = 0;
        EXPECT_EQ(ErrorCodeOf([&] { datos.GetBackupInfo(name, description, tables, when); }), VDB_REMOTEINVREQUEST);
        EXPECT_EQ(ErrorCodeOf([&] { datos.Restore(name, {"Clientes"}, false, false); }), VDB_REMOTEINVREQUEST);
        EXPECT_EQ(ErrorCodeOf([&] { cursor->ExportTable(name, {}, AllFields(*cursor)); }), VDB_REMOTEINVREQUEST);
        EXPECT_EQ(ErrorCodeOf([&] { cursor->ImportTable(name, {}, AllFields(*cursor)); }), VDB_REMOTEINVREQUEST);
        // The SQL statements of a server session name their files through the same check.
        for (const std::string& sql : {"EXPORT TABLE Clientes TO \"" + name + "\"",
                                      "IMPORT TABLE Clientes FROM \"" + name + "\""}) {
            SCOPED_TRACE(sql);
            EXPECT_EQ(ErrorCodeOf([&] { RunSql(datos, sql); }), VDB_REMOTEINVREQUEST);
        }
    }
    // Eight names with seven requests each make 56 refusals, and none may leave a file or folder
    // behind.
    EXPECT_EQ(AllFiles(), before);
    EXPECT_EQ(Names(*cursor).size(), 3u) << "the session serves on";
}

TEST_F(TransferRequests, EachRequestKeepsToItsRight) {
    struct TCase {
        const char* Name;
        // The position of the right's bit, not a mask; the users of this field shift 1 by it.
        uint32_t Missing;
        std::function<void(TDataDirectory&, TDataCursor&)> Run;
    };
    // Reading a backup's description falls under the restore right, not the backup right, so two
    // cases here lack the same one.
    const std::vector<TCase> cases = {
        {"backup", RightBackupData,
         [](TDataDirectory& d, TDataCursor&) { d.Backup("b.bak", "", 0, {"Clientes"}, false, false); }},
        {"backup info", RightRestoreData,
         [](TDataDirectory& d, TDataCursor&) {
             std::string description;
             std::vector<std::string> tables;
             double when = 0;
             d.GetBackupInfo("b.bak", description, tables, when);
         }},
        {"restore", RightRestoreData, [](TDataDirectory& d, TDataCursor&) { d.Restore("b.bak", {}, false, false); }},
        {"import", RightInsertData,
         [](TDataDirectory&, TDataCursor& c) { c.ImportTable("c.txt", {}, AllFields(c)); }},
        {"stream load", RightInsertData,
         [](TDataDirectory&, TDataCursor& c) {
             const std::vector<uint8_t> image = c.SaveToStream(false, StreamModeAppend);
             c.LoadFromStream(image.data(), image.size(), false, false, StreamModeAppend);
         }},
    };
    {
        TServedClient ana(Harness, "ana");
        TDataDirectory& datos = ana.Open("Datos");
        // Both files are made beforehand with full rights, so the later requests name files that
        // exist and a refusal cannot be mistaken for a missing file.
        ASSERT_TRUE(datos.Backup("b.bak", "", 0, {"Clientes"}, false, false));
        auto cursor = ana.Cursor(datos, "Clientes");
        cursor->ExportTable("c.txt", {}, AllFields(*cursor));
    }
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Takes one right away from the full set: were Missing 3, the mask would clear the bit
        // worth 8 and keep the others. This is done before the user signs in, so each case's new
        // session starts with the changed rights.
        ASSERT_TRUE(
            Harness.Configuration().ModifyDatabaseUser("Datos", "lector", AllDatabaseRights & ~(1 << c.Missing)));
        TServedClient lector(Harness, "lector");
        TDataDirectory& datos = lector.Open("Datos");
        auto cursor = lector.Cursor(datos, "Clientes");
        EXPECT_EQ(ErrorCodeOf([&] { c.Run(datos, *cursor); }), VDB_REMOTENOTAUTH);
        // Shows two things: the table can still be read without the right, and the refused request
        // neither added nor removed a record.
        EXPECT_EQ(Names(*cursor).size(), 3u);
    }
    // A reader exports, and the backup needs no restore right for itself.
    ASSERT_TRUE(Harness.Configuration().ModifyDatabaseUser("Datos", "lector", ReadOnlyRights | (1 << RightBackupData)));
    TServedClient lector(Harness, "lector");
    TDataDirectory& datos = lector.Open("Datos");
    auto cursor = lector.Cursor(datos, "Clientes");
    // Read-only rights are enough to export, though the request writes a file on the server.
    EXPECT_EQ(cursor->ExportTable("lector.txt", {}, AllFields(*cursor)), 3);
    EXPECT_TRUE(datos.Backup("lector.bak", "", 0, {"Clientes"}, false, false));
}

TEST_F(TransferRequests, DelimitedTextGoesOutAndComesBackThroughTheServer) {
    TServedClient ana(Harness, "ana");
    TDataDirectory& datos = ana.Open("Datos");
    auto cursor = ana.Cursor(datos, "Clientes");
    std::vector<int32_t> percents;
    cursor->SetProgressHandler(&percents, [](void* context, int32_t percent) {
        static_cast<std::vector<int32_t>*>(context)->push_back(percent);
    });
    // Only name and age are written; the note that Rosa's record carries stays out of the file.
    const std::vector<TFieldDesc> columns = {cursor->GetFieldDescByName("Nombre"),
                                             cursor->GetFieldDescByName("Edad")};
    // The same options serve the import below, so the delimiter and the header line are read as
    // they were written.
    TDelimitedTextOptions options;
    options.Delimiter = ';';
    options.Headers = true;
    options.HasProgressHandler = true;
    // The header line is not counted: the file has three records and the result is 3.
    EXPECT_EQ(cursor->ExportTable("clientes.txt", options, columns), 3);
    const std::string text = Contents(Exchange("clientes.txt"));
    EXPECT_NE(text.find("Nombre"), std::string::npos) << text;
    EXPECT_NE(text.find("Luis"), std::string::npos) << text;
    EXPECT_NE(text.find("41"), std::string::npos) << text;
    EXPECT_FALSE(percents.empty()) << "progress reached the client";

    // Imported into the in-memory database's copy of the table.
    TDataDirectory& memory = ana.Open("Memory");
    {
        // The cursor that creates the table holds it exclusively, so the block ends it before the
        // shared cursor below opens the table.
        TDataCursor maker(memory);
        maker.SetTableName("Copia");
        maker.Exclusive = true;
        TTableDefinition definition = ClientesDefinition();
        maker.CreateTable(definition);
    }
    auto copy = ana.Cursor(memory, "Copia");
    // No columns are named this time, yet names and ages must land in their own fields, as the
    // next check shows.
    EXPECT_EQ(copy->ImportTable("clientes.txt", options, {}), 3);
    EXPECT_EQ(Names(*copy), (std::vector<std::string>{"Ana/41", "Luis/25", "Rosa/30"}));
    // A file that is not there is the engine's error, the session usable.
    EXPECT_NE(ErrorCodeOf([&] { copy->ImportTable("nada.txt", options, {}); }), 0u);
    EXPECT_EQ(Names(*copy).size(), 3u);
}

TEST_F(TransferRequests, SqlExportAndImportOfAServerSessionUseTheExchangeFolder) {
    TServedClient ana(Harness, "ana");
    TDataDirectory& datos = ana.Open("Datos");
    EXPECT_EQ(RunSql(datos, "EXPORT TABLE Clientes TO \"sql.txt\" WITH HEADERS"), 3);
    EXPECT_NE(Contents(Exchange("sql.txt")).find("Luis"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(DatosFolder + "/sql.txt")) << "never beside the tables";
    TDataDirectory& memory = ana.Open("Memory");
    {
        TDataCursor maker(memory);
        maker.SetTableName("Copia");
        maker.Exclusive = true;
        TTableDefinition definition = ClientesDefinition();
        maker.CreateTable(definition);
    }
    // The import runs in another database than the export and finds the file by the same name: the
    // exchange folder belongs to the server, not to one database.
    EXPECT_EQ(RunSql(memory, "IMPORT TABLE Copia FROM \"sql.txt\" WITH HEADERS"), 3);
    auto copy = ana.Cursor(memory, "Copia");
    EXPECT_EQ(Names(*copy), (std::vector<std::string>{"Ana/41", "Luis/25", "Rosa/30"}));
}

TEST_F(TransferRequests, StreamsSavedThroughTheServerLoadAnywhere) {
    TServedClient ana(Harness, "ana");
    auto cursor = ana.Cursor(ana.Open("Datos"), "Clientes");
    const std::vector<uint8_t> image = cursor->SaveToStream(false, StreamModeAppend);
    // The same image as a local cursor saves of the same files.
    {
        auto engine = TableEngine();
        TDataSession& session = *engine->CreateSession();
        // Opens the table's folder directly, with an engine of its own and no server in between.
        TDataCursor local(*session.OpenDataDirectory("", DatosFolder));
        local.SetTableName("Clientes");
        local.OpenCursor();
        // Puts the local cursor in the order the served one already has, since the two images are
        // compared byte for byte.
        local.SetIndexName("IndNombre");
        EXPECT_EQ(local.SaveToStream(false, StreamModeAppend), image);
    }
    TDataDirectory& memory = ana.Open("Memory");
    {
        TDataCursor maker(memory);
        maker.SetTableName("Copia");
        maker.Exclusive = true;
        TTableDefinition definition = ClientesDefinition();
        maker.CreateTable(definition);
    }
    auto copy = ana.Cursor(memory, "Copia");
    std::vector<int32_t> percents;
    copy->SetProgressHandler(&percents, [](void* context, int32_t percent) {
        static_cast<std::vector<int32_t>*>(context)->push_back(percent);
    });
    // The fourth argument is true in this load, which expects progress; the other loads pass false
    // there.
    copy->LoadFromStream(image.data(), image.size(), false, true, StreamModeAppend);
    EXPECT_EQ(Names(*copy), (std::vector<std::string>{"Ana/41", "Luis/25", "Rosa/30"}));
    EXPECT_FALSE(percents.empty());
    // A damaged image: the engine's error reaches the client, the session serves on.
    std::vector<uint8_t> damaged(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(image.size() / 2));
    EXPECT_EQ(ErrorCodeOf([&] { copy->LoadFromStream(damaged.data(), damaged.size(), false, false, 0); }),
              VDB_LOADSTREAMERROR);
    // A lower bound only: records stored before the break may remain, but the three loaded earlier
    // must not be lost.
    EXPECT_GE(Names(*copy).size(), 3u);
}

// An apply image from a cached copy of the served table in which the first
// two slots changed; the first slot's record is then deleted on the server,
// so that applying its change fails and the client is asked.
class StreamLoadErrors : public TransferRequests {
protected:
    std::vector<uint8_t> ChangesOfTheFirstTwoSlots(TDataCursor& served) {
        // Without an index the cursor follows the slots, so the first two records are Rosa and
        // Ana; by name they would be Ana and Luis.
        served.SetIndexName("");
        const std::vector<uint8_t> mirror = served.SaveToStream(false, StreamModeCopy);
        const std::string folder = Harness.Folder("cache");
        // Made by the same helper as the served table, so the mirror image fits its structure.
        MakeServedTable(folder, "Cache");
        auto engine = TableEngine();
        TDataSession& session = *engine->CreateSession();
        TDataCursor cache(*session.OpenDataDirectory("", folder));
        cache.SetTableName("Cache");
        cache.OpenCursor();
        cache.LoadFromStream(mirror.data(), mirror.size(), false, false, StreamModeCopy);
        cache.CloseCursor(false);
        // Switched on while the cursor is closed and after the mirror is in, so only the two edits
        // below are made in this mode.
        cache.CopyMode = true;
        cache.OpenCursor();
        cache.SetToBegin();
        // The names match the slot order: Rosa's record becomes "Rosa 2" and Ana's "Ana 2". Ages
        // are untouched, hence "Ana 2/41" in the expected lists.
        for (const char* name : {"Rosa 2", "Ana 2"}) {
            TRow row(cache);
            EXPECT_EQ(cache.GetNextRecord(row.Data()), 0);
            EXPECT_EQ(cache.GetCurRecord(row.Data(), true), 0);
            row.Text("Nombre", name);
            cache.ModifyRecord(row.Data());
        }
        std::vector<uint8_t> changes = cache.SaveToStream(false, StreamModeApply);
        // The helper runs once for each case and uses the same folder name, so the next run must
        // not meet this table. The changes are already in memory.
        std::filesystem::remove_all(folder);
        return changes;
    }
};

TEST_F(StreamLoadErrors, TheClientAnswersEachFailedRecord) {
    struct TCase {
        const char* Name;
        std::vector<uint8_t> Answers;  // one per call, the last repeated
        // The error code the load is expected to end with, 0 when it returns normally.
        uint32_t Raised;
        std::vector<std::string> Names;
        std::size_t Calls;
    };
    // The failing change is always Rosa's, in the first slot. After 0 the load raises the error
    // and after 1 it stops quietly, so Ana's change is not reached and she stays "Ana/41". After 3
    // the load goes on to the second change and she becomes "Ana 2/41". Answer 2 tries the same
    // record again, which fails again and costs a second call.
    const std::vector<TCase> cases = {
        {"raise", {0}, VDB_KEYORRECDELETED, {"Ana/41", "Luis/25"}, 1},
        {"end the load", {1}, 0, {"Ana/41", "Luis/25"}, 1},
        {"again, then skip", {2, 3}, 0, {"Ana 2/41", "Luis/25"}, 2},
        {"skip", {3}, 0, {"Ana 2/41", "Luis/25"}, 1},
    };
    int32_t made = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh table each time: its records in slots 1, 2 and 3.
        const std::string table = "Caso" + std::to_string(++made);
        MakeServedTable(DatosFolder, table);
        TServedClient ana(Harness, "ana");
        TDataDirectory& datos = ana.Open("Datos");
        std::vector<uint8_t> changes;
        {
            auto served = ana.Cursor(datos, table, "");
            Append(*served, "Rosa", 30, "nota de Rosa");
            Append(*served, "Ana", 41);
            Append(*served, "Luis", 25);
            // Taken before the deletion: a mirror made afterwards would lack Rosa's record, and
            // there would be no change left to fail.
            changes = ChangesOfTheFirstTwoSlots(*served);
            std::vector<uint8_t> first(static_cast<std::size_t>(served->GetRecordSize()));
            // The cursor has no index, so the first record is slot 1, the one whose change comes
            // first in the image.
            served->SetToBegin();
            ASSERT_EQ(served->GetNextRecord(first.data()), 0);
            served->DeleteRecord(first.data());
        }
        auto cursor = ana.Cursor(datos, table, "");
        struct TAsked {
            std::vector<uint8_t> Answers;
            std::size_t Calls = 0;
        } asked{c.Answers};
        cursor->SetErrorHandler(&asked, [](void* context, uint8_t, int32_t, const uint8_t*, uint8_t& action, uint8_t,
                                           uint8_t, const std::exception_ptr&, const uint8_t*) {
            auto* a = static_cast<TAsked*>(context);
            // The index stops at the last answer. For {2, 3} the first call gets 2 and the second
            // 3, and a further call would get 3 again. The list must not be empty, since size() -
            // 1 would then wrap round to a huge number.
            action = a->Answers[std::min(a->Calls, a->Answers.size() - 1)];
            ++a->Calls;
        });
        EXPECT_EQ(ErrorCodeOf([&] {
                      // The third argument is true in this load alone, the one that expects the
                      // error handler to be called.
                      cursor->LoadFromStream(changes.data(), changes.size(), true, false, StreamModeApply);
                  }),
                  c.Raised);
        EXPECT_EQ(asked.Calls, c.Calls);
        // The cursor was opened in slot order; the expected lists are by name.
        cursor->SetIndexName("IndNombre");
        EXPECT_EQ(Names(*cursor), c.Names);
    }
}

}  // namespace
}  // namespace vesora::testing
