// History notes and attachments follow their owner: deleting a record's or a
// module's notes takes each note's attachments along, attachments go by
// record or by whole module and never by accident for an id of 0, and a
// deletion stopped half-way by another process's lock leaves every row in
// place. On the engine's own tables, over a data directory from the installer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <stdexcept>
#include <tuple>

#include "engine/core/data_table.h"
#include "engine/tables/data_cursor.h"
#include "tests/data/engine_module_fixture.h"

namespace vesora::testing {
namespace {

// (pFuncion, pRegistro) of an attachment or a note.
using TOwner = std::pair<int, int>;

class THistoryLinksTest : public TEngineModuleTest {
protected:
    // Two contacts and a card; the first contact has three notes with two
    // attachments each, the second one note with one attachment, the card a
    // note; the contacts and the card have attachments of their own.
    void SetUp() override {
        Contacts = Insert("BdDirecc", {{{"NOMBRE", Variant(std::string("Martin"))}},
                                       {{"NOMBRE", Variant(std::string("Dubois"))}}});
        Cards = Insert("BdFichas", {{{"Descripcion", Variant(std::string("Clés"))}}});
        FirstNotes = AddNotes(2, Contacts[0], 3);
        SecondNotes = AddNotes(2, Contacts[1], 1);
        CardNotes = AddNotes(5, Cards[0], 1);
        for (int note : FirstNotes) AddBlobs(0, note, 2);
        AddBlobs(0, SecondNotes[0], 1);
        AddBlobs(0, CardNotes[0], 1);
        AddBlobs(2, Contacts[0], 2);
        AddBlobs(2, Contacts[1], 1);
        AddBlobs(5, Cards[0], 3);
    }

    std::vector<int> AddNotes(int module, int owner, int count) {
        std::vector<std::map<std::string, Variant>> rows;
        for (int i = 0; i < count; ++i)
            rows.push_back({{"pFuncion", Variant(module)},
                            {"pRegistro", Variant(owner)},
                            {"sDescripcion", Variant("note " + std::to_string(i))}});
        return Insert("BdHistorial", rows);
    }

    void AddBlobs(int module, int owner, int count) {
        std::vector<std::map<std::string, Variant>> rows;
        for (int i = 0; i < count; ++i)
            rows.push_back({{"pFuncion", Variant(module)}, {"pRegistro", Variant(owner)}, {"TipoBlob", Variant(2)}});
        Insert("BdBlobs", rows);
    }

    // The owners of every row of a table, one entry per row.
    std::multiset<TOwner> Owners(const std::string& name) {
        auto table = Table(name);
        table->Open();
        std::multiset<TOwner> owners;
        for (table->First(); !table->Eof(); table->Next())
            owners.emplace(table->FieldByName("pFuncion")->AsInteger(), table->FieldByName("pRegistro")->AsInteger());
        table->Close();
        return owners;
    }

    std::vector<int> Contacts, Cards, FirstNotes, SecondNotes, CardNotes;
};

std::multiset<TOwner> Without(std::multiset<TOwner> owners, const std::set<TOwner>& gone) {
    for (auto it = owners.begin(); it != owners.end();) it = gone.contains(*it) ? owners.erase(it) : std::next(it);
    return owners;
}

TEST_F(THistoryLinksTest, DeletingARecordsHistoryTakesEachNotesAttachmentsAndNothingElse) {
    const auto notes = Owners("BdHistorial");
    const auto blobs = Owners("BdBlobs");
    Module->DeleteRecordHistory(2, Contacts[0]);
    EXPECT_EQ(Owners("BdHistorial"), Without(notes, {{2, Contacts[0]}}));
    std::set<TOwner> gone;
    for (int note : FirstNotes) gone.emplace(0, note);
    EXPECT_EQ(Owners("BdBlobs"), Without(blobs, gone)) << "the record's own attachments stay";
    EXPECT_FALSE(Data("TblHistorialBorrar").Active());
}

TEST_F(THistoryLinksTest, DeletingAModulesHistoryLeavesTheOtherModules) {
    const auto blobs = Owners("BdBlobs");
    Module->DeleteModuleHistory(2);
    EXPECT_EQ(Owners("BdHistorial"), (std::multiset<TOwner>{{5, Cards[0]}}));
    std::set<TOwner> gone{{0, SecondNotes[0]}};
    for (int note : FirstNotes) gone.emplace(0, note);
    EXPECT_EQ(Owners("BdBlobs"), Without(blobs, gone));
}

TEST_F(THistoryLinksTest, AttachmentsGoByRecordOrByWholeModuleOnly) {
    struct TCase {
        const char* Name;
        std::function<void(TFormModuloDatos&)> Call;
        std::set<TOwner> Gone;
    };
    const int card = Cards[0], contact = Contacts[0];
    const TCase cases[] = {
        {"one record", [&](TFormModuloDatos& m) { m.DeleteRecordBlobs(2, contact); }, {{2, contact}}},
        {"a record id of 0 names no record", [](TFormModuloDatos& m) { m.DeleteRecordBlobs(5, 0); }, {}},
        {"nor does a negative one", [](TFormModuloDatos& m) { m.DeleteRecordBlobs(5, -1); }, {}},
        {"the whole cards module", [](TFormModuloDatos& m) { m.DeleteModuleBlobs(5); }, {{5, card}}},
        {"no history with a record id of 0", [](TFormModuloDatos& m) { m.DeleteRecordHistory(2, 0); }, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto blobs = Owners("BdBlobs");
        const auto notes = Owners("BdHistorial");
        c.Call(*Module);
        EXPECT_EQ(Owners("BdBlobs"), Without(blobs, c.Gone));
        EXPECT_EQ(Owners("BdHistorial"), notes);
    }
}

TEST_F(THistoryLinksTest, AttachmentsThatCannotBeDeletedStayWithoutAnError) {
    const auto blobs = Owners("BdBlobs");
    TOtherProcess holder(Host.Directory, [](TDataDirectory& folder, const TOtherProcess::THold& hold) {
        folder.OpenTable("BdBlobs", {}, {.Exclusive = true});
        hold();
    });
    Module->SesionBds->SetLockRetryCount(1);
    EXPECT_NO_THROW(Module->DeleteRecordBlobs(2, Contacts[0]));
    EXPECT_NO_THROW(Module->DeleteModuleBlobs(5));
    holder.Release();
    EXPECT_EQ(Owners("BdBlobs"), blobs);
}

TEST_F(THistoryLinksTest, AHistoryWindowKeepsItsFilterAndSeesTheNotesGo) {
    TDataSet& history = Data("TblHistorial");
    history.SetFilter("pFuncion = 2");
    history.SetFiltered(true);
    history.Open();
    EXPECT_EQ(history.RecordCount(), 4);
    Module->DeleteRecordHistory(2, Contacts[0]);
    EXPECT_TRUE(history.Active());
    EXPECT_EQ(history.Filter(), "pFuncion = 2");
    EXPECT_EQ(history.RecordCount(), 1);
    EXPECT_EQ(history.FieldByName("pRegistro")->AsInteger(), Contacts[1]);
    history.Close();
}

// A note that another process is editing stops the deletion: the notes
// deleted before it, and their attachments, come back with the roll-back.
TEST_F(THistoryLinksTest, ADeletionStoppedByALockedNoteLeavesEveryRow) {
    const auto notes = Owners("BdHistorial");
    const auto blobs = Owners("BdBlobs");
    const int lockedNote = FirstNotes[2];
    TOtherProcess holder(Host.Directory, [lockedNote](TDataDirectory& folder, const TOtherProcess::THold& hold) {
        TDataCursor cursor(folder);
        cursor.SetTableName("BdHistorial");
        cursor.OpenCursor();
        std::vector<uint8_t> record(static_cast<std::size_t>(cursor.GetRecordSize()));
        const int32_t field = cursor.GetFieldDescByName("IdRegistro").FieldNo;
        cursor.SetToBegin();
        while (cursor.GetNextRecord(record.data()) == 0) {
            int32_t id = 0;
            std::vector<uint8_t> value(16);
            if (cursor.GetFieldValue(field, record.data(), value.data())) std::memcpy(&id, value.data(), 4);
            if (id == lockedNote) {
                cursor.GetCurRecord(record.data(), true);
                hold();
                return;
            }
        }
        throw std::runtime_error("no such note");
    });
    Module->SesionBds->SetLockRetryCount(1);
    TLockErrorModeGuard silent(2);
    EXPECT_ANY_THROW(Module->DeleteRecordHistory(2, Contacts[0]));
    holder.Release();
    EXPECT_EQ(Owners("BdHistorial"), notes);
    EXPECT_EQ(Owners("BdBlobs"), blobs);
}

TEST(LockErrorModeGuard, PutsBackTheModeItFoundOnEveryWayOut) {
    LockErrorMode = 0;
    {
        TLockErrorModeGuard silent(2);
        EXPECT_EQ(LockErrorMode, 2);
        {
            TLockErrorModeGuard inform(1);
            EXPECT_EQ(LockErrorMode, 1);
        }
        EXPECT_EQ(LockErrorMode, 2);
    }
    EXPECT_EQ(LockErrorMode, 0);
    try {
        TLockErrorModeGuard silent(2);
        throw std::runtime_error("the scan failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(LockErrorMode, 0) << "an exception leaves no silent mode behind";
}

}  // namespace
}  // namespace vesora::testing
