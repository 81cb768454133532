// The table component's delimited text and table streams: round trips
// through closed and open tables, column lists that skip or name missing
// fields, refused lists, progress events, and an open dataset that shows
// what an operation appended and stays usable when one fails.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/core/engine_errors.h"
#include "engine/tables/data_cursor.h"
#include "platform/os/streams.h"
#include "tests/engine/components/dataset_fixture.h"

namespace vesora::testing {
namespace {

// Src holds three records, with a null number, a null text and a name with quotes among them,
// while Dst and DstOpen start empty. The tests send records out to a text file or a stream, bring
// them into a target table, and compare what Rows reads back through a separate component.
// ExpectDatabaseFree follows the operations, after failures as well, while the component is still
// alive.
class TableTransfer : public DataSetTest {
protected:
    void SetUp() override {
        for (const char* name : {"Src", "Dst", "DstOpen"}) Create(name, {{"Nom", ftString, 20}, {"Age", ftInteger}, {"Ville", ftString, 20}});
        auto src = Open("Src");
        AppendValues(*src, {"Nom", "Age", "Ville"}, {Variant("Anne"), Variant(31), Variant("Lyon")});
        AppendValues(*src, {"Nom", "Age", "Ville"}, {Variant("Bruno"), Variant(), Variant("Caen")});
        AppendValues(*src, {"Nom", "Age", "Ville"}, {Variant("Chloé \"Clo\""), Variant(7), Variant()});
    }

    static void WriteText(const std::string& path, const std::string& text) {
        // Binary mode keeps each "\r\n" as written on every platform. The temporary stream closes
        // at the end of the statement, so the file is complete before an import opens it.
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string ReadText(const std::string& path) {
        std::ostringstream text;
        text << std::ifstream(path, std::ios::binary).rdbuf();
        return text.str();
    }
    // Each record becomes one string, fields joined by "|" and nulls spelled out, as in
    // "Bruno|<null>|Caen"; a null is thereby told apart from an empty text or a zero.
    std::vector<std::string> Rows(const std::string& name) {
        auto table = Open(name);
        std::vector<std::string> rows;
        for (table->First(); !table->Eof(); table->Next()) {
            std::string row;
            for (const char* field : {"Nom", "Age", "Ville"}) {
                TField* f = table->FieldByName(field);
                row += (row.empty() ? "" : "|") + (f->IsNull() ? std::string("<null>") : f->AsString());
            }
            rows.push_back(row);
        }
        return rows;
    }
    // Only an open table's own flag is left, and the database is used by
    // as many datasets as are open.
    void ExpectDatabaseFree(TVdbTable& table, int openDataSets) {
        EXPECT_EQ(table.DBFlags(), table.Active() ? 1u << dbfOpened : 0u);
        EXPECT_EQ(Default.FindDatabase(Dir.Path)->UseCount(), openDataSets);
    }

    const std::vector<std::string> SourceRows{"Anne|31|Lyon", "Bruno|<null>|Caen", "Chloé \"Clo\"|7|<null>"};
};

TEST_F(TableTransfer, DelimitedTextRoundTripsThroughClosedAndOpenTables) {
    for (const bool open : {false, true}) {
        SCOPED_TRACE(open ? "open tables" : "closed tables");
        // Each pass has its own file and its own target table, so the open pass cannot meet
        // records that the closed pass imported.
        const std::string path = Dir.File(open ? "open.txt" : "closed.txt");
        auto src = open ? Open("Src") : Table("Src");
        std::vector<uint16_t> exported;
        src->OnExportProgress = [&](TObject* sender, uint16_t percent) {
            EXPECT_EQ(sender, src.get());
            exported.push_back(percent);
        };
        // The null list stands for all the fields in table order, and true puts their names on the
        // first line, which is checked next.
        src->ExportTable(path, ';', true, nullptr, "dd/mm/yyyy", "hh:mm:ss", ',');
        EXPECT_EQ(ReadText(path).substr(0, ReadText(path).find("\r\n")), "Nom;Age;Ville");
        ASSERT_FALSE(exported.empty());
        EXPECT_EQ(exported.back(), 100);
        ExpectDatabaseFree(*src, open ? 1 : 0);

        const char* target = open ? "DstOpen" : "Dst";
        auto dst = open ? Open(target) : Table(target);
        std::vector<uint16_t> imported;
        dst->OnImportProgress = [&](TObject*, uint16_t percent) { imported.push_back(percent); };
        dst->ImportTable(path, ';', true, nullptr, "dd/mm/yyyy", "hh:mm:ss", ',');
        ASSERT_FALSE(imported.empty());
        EXPECT_EQ(imported.back(), 100);
        // With open tables the source is still open beside the target, hence two uses.
        ExpectDatabaseFree(*dst, open ? 2 : 0);
        if (open) {
            EXPECT_EQ(dst->State(), dsBrowse);
            EXPECT_EQ(dst->RecordCount(), 3) << "the open dataset sees the appended records";
            EXPECT_EQ(Column(*dst, "Nom"), (std::vector<std::string>{"Anne", "Bruno", "Chloé \"Clo\""}));
            dst->Close();
        }
        // Three rows and not four: the line of names was taken as a heading, and not imported as a
        // record.
        EXPECT_EQ(Rows(target), SourceRows);
    }
}

TEST_F(TableTransfer, ColumnListsChooseSkipAndRefuse) {
    const std::string path = Dir.File("cols.txt");
    auto src = Table("Src");
    const std::vector<std::string> exportNames{"Ville", "Nom"};
    src->ExportTable(path, ',', false, &exportNames, "dd/mm/yyyy", "hh:mm:ss", '.');
    // Columns follow the list and not the table, so Ville comes first. A null is written as
    // nothing, without quotes, which is why the third line begins with a comma; a quote inside a
    // text is doubled.
    EXPECT_EQ(ReadText(path), "\"Lyon\",\"Anne\"\r\n\"Caen\",\"Bruno\"\r\n,\"Chloé \"\"Clo\"\"\"\r\n");

    // A column the table lacks is skipped on import.
    WriteText(path, "Dora,inconnu,44\r\nEmil,x,45\r\n");
    auto dst = Table("Dst");
    // Names match whatever their case. Each takes the column at its own position: in
    // "Dora,inconnu,44" the middle value is dropped, 44 still reaches Age, and Ville, which is not
    // listed, stays null.
    const std::vector<std::string> importNames{"nom", "Inconnu", "AGE"};
    dst->ImportTable(path, ',', false, &importNames, "dd/mm/yyyy", "hh:mm:ss", '.');
    EXPECT_EQ(Rows("Dst"), (std::vector<std::string>{"Dora|44|<null>", "Emil|45|<null>"}));

    // Refusals: nothing is read or written, the database is given back.
    const std::vector<std::string> unknown{"Nom", "Inconnu"};
    // Every entry names a real field, so the length of the list is the one thing left to refuse.
    std::vector<std::string> tooMany(1025, "Nom");
    // The file does not exist. The import must therefore report the list and not the missing file,
    // which shows that the list is checked first, and a refused export must not create it.
    const std::string missing = Dir.File("absent.txt");
    const struct {
        const char* Case;
        bool Import;
        const std::vector<std::string>* Names;
        uint32_t Code;
    } refusals[] = {
        {"export of a field the table lacks", false, &unknown, VDB_OUTOFRANGE},
        {"export of 1,025 names", false, &tooMany, VDB_FLDLIMIT},
        {"import of 1,025 names", true, &tooMany, VDB_FLDLIMIT},
    };
    for (const bool open : {false, true}) {
        for (const auto& r : refusals) {
            SCOPED_TRACE(std::string(r.Case) + (open ? ", open" : ", closed"));
            auto table = open ? Open("Dst") : Table("Dst");
            EXPECT_EQ(EngineCodeOf([&] {
                          if (r.Import)
                              table->ImportTable(missing, ',', false, r.Names, "dd/mm/yyyy", "hh:mm:ss", '.');
                          else
                              table->ExportTable(missing, ',', false, r.Names, "dd/mm/yyyy", "hh:mm:ss", '.');
                      }),
                      r.Code);
            EXPECT_FALSE(std::ifstream(missing).good());
            ExpectDatabaseFree(*table, open ? 1 : 0);
        }
    }
    EXPECT_EQ(Rows("Dst").size(), 2u);
}

TEST_F(TableTransfer, ImportIntoAnOpenTablePostsItsEditFirstAndSurvivesABadRow) {
    const std::string path = Dir.File("bad.txt");
    // The first row is good and the second fails on "x45", which is no integer for Age.
    WriteText(path, "Dora;44;Nice\r\nEmil;x45;Pau\r\n");
    auto dst = Open("Dst");
    AppendValues(*dst, {"Nom"}, {Variant("Zoé")});
    dst->Edit();
    // The new age is still pending in the dataset when the import starts; it has to be posted and
    // not lost.
    dst->FieldByName("Age")->SetValue(Variant(9));
    EXPECT_EQ(EngineCodeOf([&] { dst->ImportTable(path, ';', false, nullptr, "dd/mm/yyyy", "hh:mm:ss", '.'); }),
              VDB_IMPORTERROR);
    ExpectDatabaseFree(*dst, 1);
    EXPECT_EQ(dst->State(), dsBrowse) << "the edit was posted before the import";
    EXPECT_EQ(dst->RecordCount(), 2) << "the row before the bad one stays and is seen";
    // 9 comes from the posted edit and 44 from the row before the bad one; the failing row leaves
    // nothing.
    EXPECT_EQ(Column(*dst, "Age"), (std::vector<std::string>{"9", "44"}));
    dst->Close();
    EXPECT_EQ(Rows("Dst"), (std::vector<std::string>{"Zoé|9|<null>", "Dora|44|Nice"}));
}

TEST_F(TableTransfer, StreamsCarryTheRecordsTheTableSees) {
    // An open table under a filter saves only what it shows; the stream's old content goes.
    TMemoryStream stream;
    stream.WriteBuffer("old content", 11);
    auto src = Open("Src");
    // Anne (31) and Bruno (null) pass, Chloé (7) does not. The null needs its own condition
    // because a comparison with null does not hold.
    src->SetFilter("Age > 10 OR Age IS NULL");
    src->SetFiltered(true);
    std::vector<uint16_t> saved;
    src->OnSaveToStreamProgress = [&](TObject*, uint16_t percent) { saved.push_back(percent); };
    // Last stands on Bruno, away from the first record, so a save that moved the dataset would be
    // noticed.
    src->Last();
    src->SaveToStream(&stream);
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(saved.back(), 100);
    EXPECT_EQ(src->FieldByName("Nom")->AsString(), "Bruno") << "the dataset stays on its record";
    ExpectDatabaseFree(*src, 1);

    // Loaded twice: into a closed table, then into an open one that shows them.
    std::vector<uint16_t> loaded;
    auto dst = Table("Dst");
    dst->OnLoadFromStreamProgress = [&](TObject*, uint16_t percent) { loaded.push_back(percent); };
    // The position is put at the end on purpose: loading has to go back to the start of the stream
    // by itself.
    stream.SetPosition(stream.Size());
    dst->LoadFromStream(&stream);
    EXPECT_EQ(Rows("Dst"), (std::vector<std::string>{"Anne|31|Lyon", "Bruno|<null>|Caen"}));
    ASSERT_FALSE(loaded.empty());
    EXPECT_EQ(loaded.back(), 100);
    dst->Open();
    dst->LoadFromStream(&stream);
    // Loading appends: two records from the first load and two from the second.
    EXPECT_EQ(dst->RecordCount(), 4);
    ExpectDatabaseFree(*dst, 2);

    // A damaged stream raises; the records and the open dataset stay as they were.
    TMemoryStream damaged;
    damaged.WriteBuffer("not a table stream", 18);
    EXPECT_EQ(EngineCodeOf([&] { dst->LoadFromStream(&damaged); }), VDB_LOADSTREAMERROR);
    ExpectDatabaseFree(*dst, 2);
    EXPECT_EQ(dst->State(), dsBrowse);
    EXPECT_EQ(dst->RecordCount(), 4);
    dst->Close();
    auto closed = Table("Dst");
    // Both datasets are closed by now, so the use count can fall to 0 and a use left by the failed
    // load into a closed table would stand out.
    src->Close();
    EXPECT_EQ(EngineCodeOf([&] { closed->LoadFromStream(&damaged); }), VDB_LOADSTREAMERROR);
    ExpectDatabaseFree(*closed, 0);
}

}  // namespace
}  // namespace vesora::testing
