// A record with several BLOBs edited as the program's editors edit one:
// every BLOB read before it is written, some written, others left open
// unchanged, the record appended and changed. Through the server the
// stored references must be those a local session stores: the table
// verifies sound, every value reads back byte for byte, a second client
// reads the same, and the session gives back the new record's counter.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/engine/server/main_port_fixture.h"

namespace vesora::testing {
namespace {

constexpr int32_t IdNo = 1;
constexpr int32_t NameNo = 2;
constexpr int32_t NoteNo = 3;
constexpr int32_t PhotoNo = 4;
constexpr int32_t DocNo = 5;
// Edit, FreeAll and Contents walk the BLOBs in this order, so a row's values in Contents stand as
// name at 0, note at 1, photo at 2 and document at 3.
constexpr int32_t BlobNumbers[] = {NoteNo, PhotoNo, DocNo};

TTableDefinition ContactsDefinition() {
    TTableDefinition definition;
    definition.Fields = {Field(IdNo, "Id", TYPE_INTEGER, 0, SUBTYPE_AUTOINC), Field(NameNo, "Nombre", TYPE_STRING, 30), Field(NoteNo, "Nota", TYPE_BLOB, 0, SUBTYPE_MEMO),
                         Field(PhotoNo, "Foto", TYPE_BLOB, 0, SUBTYPE_GRAPHIC), Field(DocNo, "Doc", TYPE_BLOB)};
    definition.IndexPageSize = 1024;
    // The 1500-byte photo is longer than two blocks of this size and the 40-byte one shorter than
    // a single block, so values of both sorts are stored.
    definition.BlobBlockSize = 512;
    return definition;
}

std::string Bytes(char fill, std::size_t size) {
    std::string bytes(size, fill);
    // Every seventh byte holds its own position modulo 251, so data stored or read back at a wrong
    // offset can be told apart where a plain fill would look the same. Position 252, for example,
    // holds 1.
    for (std::size_t i = 0; i < size; i += 7) bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

std::string ReadValue(TDataCursor& cursor, int32_t field, uint8_t* record) {
    const int32_t size = cursor.OpenBlob(field, record, BlobRead);
    std::string value(static_cast<std::size_t>(size), '\0');
    int32_t read = 0;
    // The string gets its full size beforehand because the read writes straight into its storage.
    // A size of 0 skips the read and gives an empty string.
    if (size > 0) cursor.ReadBlob(field, record, false, 0, size, reinterpret_cast<uint8_t*>(value.data()), read);
    cursor.FreeBlob(field, record);
    return value;
}

void WriteValue(TDataCursor& cursor, int32_t field, uint8_t* record, const std::string& value) {
    cursor.OpenBlob(field, record, BlobWrite);
    // Cutting the BLOB to nothing first keeps the tail of a longer old value from surviving. For
    // the document that goes from 700 bytes to "", this is the step that empties it, as the write
    // then carries no bytes.
    cursor.TruncateBlob(field, record, false, 0);
    cursor.WriteBlob(field, record, false, 0, static_cast<int32_t>(value.size()),
                     reinterpret_cast<const uint8_t*>(value.data()));
}

using TValues = std::map<int32_t, std::string>;

// The editor's steps: each BLOB shown (opened and freed) first, then the
// changed ones written, the others opened for writing and left as they are.
void Edit(TDataCursor& cursor, TRow& row, const TValues& changes) {
    for (int32_t field : BlobNumbers) (void)ReadValue(cursor, field, row.Data());
    // Either branch leaves its BLOB open for writing, so all three are open when Edit returns.
    // Work stores the record first and only then calls FreeAll.
    for (int32_t field : BlobNumbers) {
        const auto change = changes.find(field);
        if (change != changes.end())
            WriteValue(cursor, field, row.Data(), change->second);
        else
            cursor.OpenBlob(field, row.Data(), BlobWrite);
    }
}

void FreeAll(TDataCursor& cursor, TRow& row) {
    for (int32_t field : BlobNumbers) cursor.FreeBlob(field, row.Data());
}

// The contacts by counter: name and each BLOB's value.
std::map<int32_t, std::vector<std::string>> Contents(TDataCursor& cursor) {
    std::map<int32_t, std::vector<std::string>> contents;
    for (auto& bytes : WalkForward(cursor)) {
        TRow row(cursor);
        // The BLOBs are read through the record buffer, so the row must hold the walked record's
        // bytes before ReadValue is called.
        row.Bytes = bytes;
        std::vector<std::string> values{row.GetText("Nombre")};
        for (int32_t field : BlobNumbers) values.push_back(ReadValue(cursor, field, row.Data()));
        contents[row.GetInt("Id")] = values;
    }
    return contents;
}

std::vector<std::string> Verify(TDataDirectory& directory) {
    std::vector<std::string> findings;
    TDataCursor cursor(directory);
    cursor.SetTableName("Contactos");
    cursor.Exclusive = true;
    // The verification's own heading lines are dropped, so an empty result means nothing was
    // found. The lambda captures nothing and reaches the list through the context pointer.
    cursor.SetLogHandler(&findings, [](void* context, const std::string& text) {
        if (!text.starts_with("Verification of table"))
            static_cast<std::vector<std::string>*>(context)->push_back(text);
    });
    if (!cursor.RepairTable({.VerifyOnly = true})) findings.emplace_back("not sound");
    return findings;
}

// Three contacts added and the first two changed; what the session said
// the new counters were.
std::vector<int32_t> Work(TDataDirectory& directory) {
    TDataCursor cursor(directory);
    cursor.SetTableName("Contactos");
    cursor.OpenCursor();
    std::vector<int32_t> given;
    const std::vector<TValues> added = {{{NoteNo, "Une note"}, {PhotoNo, Bytes('p', 1500)}, {DocNo, Bytes('d', 700)}},
                                        {{PhotoNo, Bytes('q', 40)}},
                                        {}};
    const char* const names[] = {"Élise", "Marc", "Zoé"};
    for (std::size_t n = 0; n < added.size(); ++n) {
        TRow row(cursor);
        row.Text("Nombre", names[n]);
        Edit(cursor, row, added[n]);
        cursor.AppendRecord(row.Data());
        // The counter is taken straight after its append, before the next one replaces it.
        given.push_back(directory.Session.LastAutoIncValue);
        FreeAll(cursor, row);
    }
    // The first contact gets a longer note and an emptied document while its photo is opened but
    // not written. The second gains a note it never had and keeps its 40-byte photo.
    const std::vector<TValues> changed = {{{NoteNo, "Une note plus longue, changée"}, {DocNo, ""}},
                                          {{NoteNo, Bytes('n', 900)}}};
    for (std::size_t n = 0; n < changed.size(); ++n) {
        TRow row(cursor);
        cursor.SetToBegin();
        // Contact n is reached by n + 1 steps from the beginning: one step for the first, two for
        // the second.
        for (std::size_t step = 0; step <= n; ++step) EXPECT_EQ(cursor.GetNextRecord(row.Data()), 0);
        EXPECT_EQ(cursor.GetCurRecord(row.Data(), true), 0);
        Edit(cursor, row, changed[n]);
        cursor.ModifyRecord(row.Data());
        FreeAll(cursor, row);
    }
    return given;
}

TEST_F(TMainPort, RecordsWithBlobsAddedAndChangedThroughTheServerStoreWhatALocalSessionStores) {
    MakeServedTable(DatosFolder, "Contactos", ContactsDefinition());
    const std::string localFolder = Harness.Folder("local");
    MakeServedTable(localFolder, "Contactos", ContactsDefinition());
    auto localEngine = TableEngine();
    TDataDirectory& local = *localEngine->CreateSession()->OpenDataDirectory("", localFolder);
    TServedClient ana(Harness, "ana");
    TDataDirectory& served = ana.Open("Datos");

    const std::vector<int32_t> localIds = Work(local);
    const std::vector<int32_t> servedIds = Work(served);
    EXPECT_EQ(localIds, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(servedIds, localIds) << "the session's last counter after each append";

    TDataCursor localCursor(local);
    localCursor.SetTableName("Contactos");
    localCursor.OpenCursor();
    const auto expected = Contents(localCursor);
    // Both reading cursors are closed, and the second client's is confined to a block, before
    // Verify asks for the table exclusively.
    localCursor.CloseCursor(false);
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_EQ(expected.at(1)[1], "Une note plus longue, changée");
    // The photo was opened for writing during the change but not written, so it must still be the
    // value given at the append.
    EXPECT_EQ(expected.at(1)[2], Bytes('p', 1500));

    TDataCursor servedCursor(served);
    servedCursor.SetTableName("Contactos");
    servedCursor.OpenCursor();
    EXPECT_EQ(Contents(servedCursor), expected);
    servedCursor.CloseCursor(false);
    TServedClient other(Harness, "ana");
    {
        auto seen = other.Cursor(other.Open("Datos"), "Contactos", "");
        EXPECT_EQ(Contents(*seen), expected) << "a second client";
    }
    EXPECT_EQ(Verify(local), std::vector<std::string>{});
    EXPECT_EQ(Verify(served), std::vector<std::string>{});
}

}  // namespace
}  // namespace vesora::testing
