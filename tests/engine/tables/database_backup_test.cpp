// Backup and restore of a database: several tables backed up with and
// without compression and restored byte for byte, into the same folder and
// into another; a subset restored; the header read back; the log's lines;
// failures that leave the previous backup or the previous tables as they
// were; and backup files that name files they must not write.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "tests/engine/core/engine_test_support.h"
#include "tests/engine/tables/record_fixture.h"

namespace vesora {
namespace {

using testing::Field;
using testing::IndexDef;
using testing::ReadBytes;
using testing::TRecordRig;
using testing::TRow;

// The one table here whose files take all three forms, .dat, .idx and .blb: the memo field makes
// the BLOB file, and the secondary index on field 1 puts record data into the index file.
TTableDefinition WithMemo() {
    TTableDefinition definition;
    definition.Fields = {Field(1, "Nombre", TYPE_STRING, 20), Field(2, "Nota", TYPE_BLOB, 0, SUBTYPE_MEMO)};
    definition.Indexes[1] = IndexDef("IndNombre", {1});
    definition.SecondaryIndexCount = 1;
    definition.IndexPageSize = 1024;
    return definition;
}

// No BLOB field and no secondary index, yet the table still has an .idx file, as the list of
// expected parts in the first test shows.
TTableDefinition Plain() {
    TTableDefinition definition;
    definition.Fields = {Field(1, "Codigo", TYPE_INTEGER), Field(2, "Texto", TYPE_STRING, 30)};
    definition.IndexPageSize = 1024;
    return definition;
}

// Replaces the whole file. Binary mode matters because a newline translation would change the
// bytes that the tests compare or damage on purpose.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Each test starts with three tables that cover different cases: Notas has 300 records with BLOBs,
// Codigos has 100 records without them, and Vacia has no records at all. Backups are written into
// the same folder as the tables.
class Backups : public ::testing::Test {
protected:
    Backups() {
        Rig.Create("Notas", WithMemo());
        Rig.Create("Codigos", Plain());
        Rig.Create("Vacia", Plain());
        auto notes = Rig.Open("Notas");
        for (int i = 0; i < 300; ++i) {
            TRow row(*notes);
            row.Text("Nombre", "N" + std::to_string(i));
            // The length and the letter both depend on i, so a BLOB restored to the wrong record
            // or cut short would change the bytes. Record 0 gets 50 times 'a', and record 299 gets
            // 50 + 299 * 7 = 2143 times 'n', since 299 % 26 is 13.
            const std::string note(50 + i * 7, static_cast<char>('a' + i % 26));
            // The BLOB is opened and written through the row buffer before the record is appended,
            // so the appended record already refers to its note. It is freed only after the
            // append.
            notes->OpenBlob(2, row.Data(), BlobWrite);
            notes->WriteBlob(2, row.Data(), false, 0, static_cast<int32_t>(note.size()),
                             reinterpret_cast<const uint8_t*>(note.data()));
            notes->AppendRecord(row.Data());
            notes->FreeBlob(2, row.Data());
        }
        auto codes = Rig.Open("Codigos");
        for (int i = 0; i < 100; ++i) {
            TRow row(*codes);
            row.Int("Codigo", i).Text("Texto", std::string(25, 'c'));
            codes->AppendRecord(row.Data());
        }
        // Installed after the tables are filled, so the lines collected come from what the tests
        // do. The lambda captures nothing and reaches the vector through the context pointer.
        Rig.Directory->SetLogHandler(&LogLines, [](void* context, const std::string& text) {
            static_cast<std::vector<std::string>*>(context)->push_back(text);
        });
    }

    // Maps file name to content for table files only; backups and lock files in the same folder
    // are skipped. The map sorts by name, so its keys can be compared with a sorted list whatever
    // order the directory iterator gives.
    std::map<std::string, std::vector<uint8_t>> Files(const std::string& folder) const {
        std::map<std::string, std::vector<uint8_t>> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            const std::string ext = entry.path().extension().string();
            if (ext == ".dat" || ext == ".idx" || ext == ".blb") files[name] = ReadBytes(entry.path().string());
        }
        return files;
    }

    TRecordRig Rig;
    std::vector<std::string> LogLines;
    // The order counts: the test that cuts a backup short expects Vacia to be the table at the end
    // of the file, with the other two before it.
    const std::vector<std::string> All{"Notas", "Codigos", "Vacia"};
};

TEST_F(Backups, TablesComeBackByteForByteWithAndWithoutCompression) {
    const auto original = Files(Rig.Dir.Path);
    // A table without BLOB fields has no BLOB part in a backup.
    const std::vector<std::string> parts = {"Codigos.dat", "Codigos.idx", "Notas.blb", "Notas.dat",
                                            "Notas.idx",   "Vacia.dat",   "Vacia.idx"};
    for (const uint8_t compression : {0, 6}) {
        // The cast makes the trace print a number; a uint8_t would be printed as a character.
        SCOPED_TRACE(static_cast<int>(compression));
        const std::string backup = Rig.File("copia" + std::to_string(compression) + ".bbk");
        ASSERT_TRUE(Rig.Directory->Backup(backup, "Copia de prueba", compression, All, false, false));

        // Into another folder of the same session.
        testing::TTempDir other;
        TDataDirectory* elsewhere = Rig.Session.OpenDataDirectory("", other.Path);
        ASSERT_TRUE(elsewhere->Restore(backup, All, false, false));
        auto restored = Files(other.Path);
        std::vector<std::string> names;
        for (const auto& [name, bytes] : restored) {
            SCOPED_TRACE(name);
            names.push_back(name);
            ASSERT_TRUE(original.count(name));
            EXPECT_EQ(bytes, original.at(name));
        }
        // The loop above checks only the files that are there and would pass on an empty folder.
        // This comparison catches a missing or an extra file.
        EXPECT_EQ(names, parts);
    }
    // Compression made the second file smaller.
    EXPECT_LT(std::filesystem::file_size(Rig.File("copia6.bbk")), std::filesystem::file_size(Rig.File("copia0.bbk")));

    // Over changed tables of the same folder: the backup's state again.
    {
        // The block keeps the handle and the row local to this one change, so neither is in scope
        // when the files are compared and replaced.
        auto notes = Rig.Open("Notas");
        TRow row(*notes);
        row.Text("Nombre", "Nuevo");
        notes->AppendRecord(row.Data());
    }
    // Proves that the append reached the file. Without this, the comparison after the restore
    // could pass even if the restore did nothing.
    ASSERT_NE(ReadBytes(Rig.File("Notas.dat")), original.at("Notas.dat"));
    // The name is given in lower case although the table was created as Notas: tables are matched
    // without regard to case.
    ASSERT_TRUE(Rig.Directory->Restore(Rig.File("copia6.bbk"), {"notas"}, false, false));
    EXPECT_EQ(ReadBytes(Rig.File("Notas.dat")), original.at("Notas.dat"));
    EXPECT_EQ(ReadBytes(Rig.File("Notas.blb")), original.at("Notas.blb"));
    auto notes = Rig.Open("Notas");
    // 300 and not 301: the record appended above is gone.
    EXPECT_EQ(notes->GetRecordCount(), 300);
}

TEST_F(Backups, TheHeaderReadsBackAndTheLogNarratesEachStep) {
    const std::string backup = Rig.File("copia.bbk");
    // One table is named with its extension. The header read back below lists it as plain Notas.
    ASSERT_TRUE(Rig.Directory->Backup(backup, "Descripción ñ", 1, {"Codigos", "Notas.dat"}, false, false));
    const std::string db = Rig.Directory->GetDatabaseName();
    std::vector<std::string> expected = {"Backup file " + backup + " created", "Starting backup of table Codigos"};
    for (const std::string& line : expected)
        EXPECT_NE(std::find(LogLines.begin(), LogLines.end(), line), LogLines.end()) << line;
    // rfind with position 0 can match only at the start, so this is a prefix test. The first and
    // last lines end in a time that the test cannot know, so just their fixed text is compared.
    EXPECT_EQ(LogLines.front().rfind("Backup of database " + db + " started at ", 0), 0u);
    EXPECT_EQ(LogLines.back().rfind("Backup of database " + db + " completed at ", 0), 0u);
    EXPECT_NE(std::find_if(LogLines.begin(), LogLines.end(),
                           [](const std::string& l) { return l.rfind("Backing up table Notas (BLOBs) ", 0) == 0; }),
              LogLines.end());
    EXPECT_EQ(std::find_if(LogLines.begin(), LogLines.end(),
                           [](const std::string& l) { return l.rfind("Backing up table Codigos (BLOBs)", 0) == 0; }),
              LogLines.end());

    std::string description;
    std::vector<std::string> tables;
    TDateTime when = 0;
    ASSERT_TRUE(Rig.Directory->GetBackupInfo(backup, description, tables, when));
    EXPECT_EQ(description, "Descripción ñ");
    EXPECT_EQ(tables, (std::vector<std::string>{"Codigos", "Notas"}));
    // A TDateTime counts days, so 1.0 / 24 allows a difference of one hour.
    EXPECT_NEAR(when, Now(), 1.0 / 24);
    EXPECT_FALSE(Rig.Directory->GetBackupInfo(Rig.File("ninguna.bbk"), description, tables, when));
    // The vector still held two names from the call before, so a failed read must empty it and not
    // merely leave it alone.
    EXPECT_TRUE(tables.empty());
}

TEST_F(Backups, ASubsetIsRestoredAndTheOtherTablesAreLeftAlone) {
    const std::string backup = Rig.File("copia.bbk");
    ASSERT_TRUE(Rig.Directory->Backup(backup, "", 6, All, false, false));
    testing::TTempDir other;
    TDataDirectory* elsewhere = Rig.Session.OpenDataDirectory("", other.Path);
    // Three bytes that are no real table: if the restore touched Notas in any way, the comparison
    // at the end would show it.
    WriteBytes(other.File("Notas.dat"), {1, 2, 3});
    std::vector<std::string> lines;
    elsewhere->SetLogHandler(&lines, [](void* context, const std::string& text) {
        static_cast<std::vector<std::string>*>(context)->push_back(text);
    });
    // A requested table that the backup does not hold is no error: the result is still true, and
    // NoEsta gets no log line.
    ASSERT_TRUE(elsewhere->Restore(backup, {"CODIGOS", "NoEsta"}, false, false));
    // The restore names the table as it was asked for, and its parts.
    const auto size = [&](const char* file) { return std::to_string(std::filesystem::file_size(Rig.File(file))); };
    const std::vector<std::string> middle = {"Backup file " + backup + " read", "Starting restore of table CODIGOS",
                                             "Restoring table CODIGOS (data) " + size("Codigos.dat") + " bytes",
                                             "Restoring table CODIGOS (indexes) " + size("Codigos.idx") + " bytes",
                                             "Restore of table CODIGOS completed"};
    // Five middle lines plus the first and last, which carry a time, make seven. This must be an
    // ASSERT because the iterator range below needs both outer lines to exist.
    ASSERT_EQ(lines.size(), middle.size() + 2) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines.front().rfind("Restore of database " + elsewhere->GetDatabaseName() + " started at ", 0), 0u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end() - 1), middle);
    EXPECT_EQ(lines.back().rfind("Restore of database " + elsewhere->GetDatabaseName() + " completed at ", 0), 0u);
    EXPECT_EQ(ReadBytes(other.File("Codigos.dat")), ReadBytes(Rig.File("Codigos.dat")));
    EXPECT_EQ(ReadBytes(other.File("Notas.dat")), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(std::filesystem::exists(other.File("Vacia.dat")));
}

TEST_F(Backups, FailuresAreLoggedAndLeaveWhatWasThere) {
    const std::string backup = Rig.File("copia.bbk");
    ASSERT_TRUE(Rig.Directory->Backup(backup, "buena", 0, All, false, false));
    const auto good = ReadBytes(backup);

    // A table that does not exist: false, logged, the previous backup intact.
    LogLines.clear();
    // Codigos exists and comes first in the list, so a valid table ahead of the bad one must not
    // cause the old backup to be replaced.
    EXPECT_FALSE(Rig.Directory->Backup(backup, "mala", 0, {"Codigos", "NoExiste"}, false, false));
    EXPECT_EQ(LogLines.back().rfind("Error during backup of database " + Rig.Directory->GetDatabaseName() + " - ", 0),
              0u);
    EXPECT_EQ(ReadBytes(backup), good);

    // A foreign signature: refused with the backup's name.
    auto foreign = good;
    // XOR with 0xFF flips every bit, so the byte is sure to differ whatever it was.
    foreign[0] ^= 0xFF;
    WriteBytes(Rig.File("ajena.bbk"), foreign);
    LogLines.clear();
    EXPECT_FALSE(Rig.Directory->Restore(Rig.File("ajena.bbk"), All, false, false));
    EXPECT_NE(LogLines.back().find("ajena.bbk"), std::string::npos) << LogLines.back();

    // Cut inside the last table: those before are restored, the last keeps its files.
    testing::TTempDir other;
    TDataDirectory* elsewhere = Rig.Session.OpenDataDirectory("", other.Path);
    WriteBytes(other.File("Vacia.dat"), {9, 9});
    auto cut = good;
    // The cut has to be smaller than what Vacia takes up in the backup. A larger one would reach
    // into Codigos, whose index is expected to be complete below.
    cut.resize(cut.size() - 700);
    WriteBytes(Rig.File("cortada.bbk"), cut);
    EXPECT_FALSE(elsewhere->Restore(Rig.File("cortada.bbk"), All, false, false));
    EXPECT_EQ(ReadBytes(other.File("Notas.dat")), ReadBytes(Rig.File("Notas.dat")));
    EXPECT_EQ(ReadBytes(other.File("Codigos.idx")), ReadBytes(Rig.File("Codigos.idx")));
    EXPECT_EQ(ReadBytes(other.File("Vacia.dat")), (std::vector<uint8_t>{9, 9}));
    // No temporary file is left behind.
    const std::vector<std::string> expected = {"Notas.dat", "Notas.idx", "Notas.blb", "Codigos.dat", "Codigos.idx",
                                               "Vacia.dat"};
    for (const auto& entry : std::filesystem::directory_iterator(other.Path)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(std::find(expected.begin(), expected.end(), name) != expected.end() ||
                    name.find(".lck") != std::string::npos)
            << name;
    }
}

// A backup carries the signature of the engine that wrote it: an engine
// with a signature of its own still reads one written under the default
// signature, and one written under its own signature is foreign to an
// engine that kept the default.
TEST_F(Backups, OnlyTheEnginesOwnOrTheDefaultSignatureIsRead) {
    const std::string plain = Rig.File("plain.bbk");
    ASSERT_TRUE(Rig.Directory->Backup(plain, "", 0, {"Codigos"}, false, false));
    TDataEngine engine;
    // Set before the engine is started. The fixture's own engine keeps the default signature, so
    // the two can be played against each other.
    engine.SetEngineSignature("Firma propia");
    engine.StartEngine("vdb.lck");
    TDataSession& session = testing::QuickSession(engine);

    testing::TTempDir other;
    TDataDirectory* elsewhere = session.OpenDataDirectory("", other.Path);
    EXPECT_TRUE(elsewhere->Restore(plain, {"Codigos"}, false, false));
    EXPECT_EQ(ReadBytes(other.File("Codigos.dat")), ReadBytes(Rig.File("Codigos.dat")));

    const std::string own = Rig.File("own.bbk");
    // Backs up the table just restored, now under the engine's own signature, into the fixture's
    // folder where both engines can reach it.
    ASSERT_TRUE(elsewhere->Backup(own, "propia", 0, {"Codigos"}, false, false));
    std::string description;
    std::vector<std::string> tables;
    TDateTime when = 0;
    EXPECT_TRUE(elsewhere->GetBackupInfo(own, description, tables, when));
    // The same file that was just read with success is refused here, so the signature and not the
    // content makes the difference.
    EXPECT_FALSE(Rig.Directory->GetBackupInfo(own, description, tables, when));
    testing::TTempDir third;
    TDataDirectory* fresh = Rig.Session.OpenDataDirectory("", third.Path);
    fresh->SetLogHandler(&LogLines, [](void* context, const std::string& text) {
        static_cast<std::vector<std::string>*>(context)->push_back(text);
    });
    LogLines.clear();
    EXPECT_FALSE(fresh->Restore(own, {"Codigos"}, false, false));
    // Calling back() on an empty vector is undefined, so the test stops here if nothing was
    // logged.
    ASSERT_FALSE(LogLines.empty());
    EXPECT_NE(LogLines.back().find("own.bbk"), std::string::npos) << LogLines.back();
    EXPECT_FALSE(std::filesystem::exists(third.File("Codigos.dat")));
}

TEST_F(Backups, NamesThatLeaveTheTableOrTheFolderAreRefused) {
    const std::string backup = Rig.File("copia.bbk");
    ASSERT_TRUE(Rig.Directory->Backup(backup, "", 0, {"Codigos"}, false, false));
    const auto good = ReadBytes(backup);
    // The index part renamed to another table's data file, or to a path.
    struct TCase {
        const char* What;
        std::string From;
        std::string To;
    };
    // Each replacement has the same 11 characters as the name it overwrites, so the bytes after it
    // keep their positions and a stored length would still be right. The name is then the only
    // thing wrong with the file.
    const TCase cases[] = {{"another table", "Codigos.idx", "Notas00.dat"}, {"a path", "Codigos.idx", "../Codi.idx"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        ASSERT_EQ(c.From.size(), c.To.size());
        auto bytes = good;
        const auto at = std::search(bytes.begin(), bytes.end(), c.From.begin(), c.From.end());
        // Makes sure the name was found in the bytes; copying over end() would write past the
        // vector.
        ASSERT_NE(at, bytes.end());
        std::copy(c.To.begin(), c.To.end(), at);
        WriteBytes(Rig.File("hostil.bbk"), bytes);
        testing::TTempDir other;
        TDataDirectory* elsewhere = Rig.Session.OpenDataDirectory("", other.Path);
        EXPECT_FALSE(elsewhere->Restore(Rig.File("hostil.bbk"), {"Codigos"}, false, false));
        EXPECT_FALSE(std::filesystem::exists(other.File(c.To)));
        // The folder above is where "../Codi.idx" would land if the path were followed.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(other.Path).parent_path() / "Codi.idx"));
        // The data part kept its proper name, yet it must not appear either: one bad part name
        // refuses the whole table.
        EXPECT_FALSE(std::filesystem::exists(other.File("Codigos.dat")));
    }
}

}  // namespace
}  // namespace vesora
