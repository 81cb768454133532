// Table streams: images saved and loaded back in each mode (values of every
// stored type, BLOB contents, record identity), fields matched by name and
// converted, an image written by an older engine, the apply mode's deletes,
// changes and additions with its error handler, and damaged images, which
// stop with the loading error after the records before the damage.
#include <algorithm>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "engine/core/data_engine.h"
#include "tests/engine/core/engine_test_support.h"
#include "tests/engine/tables/record_fixture.h"

namespace vesora {
namespace {

using testing::ErrorCodeOf;
using testing::Field;
using testing::IndexDef;
using testing::TRecordRig;
using testing::TRow;
using testing::WalkForward;

// Scale goes in before the size is computed and DataScale after it, so whatever SetFieldDataSize
// leaves in DataScale is replaced by the given scale.
TFieldDesc Scaled(TFieldDesc field, uint8_t scale) {
    field.Scale = scale;
    vdben::SetFieldDataSize(field);
    field.DataScale = scale;
    return field;
}

// Nombre (20), Edad (smallint), Alta (date), Saldo (BCD 2), Peso (float),
// Nota (memo), with an index on Nombre.
TTableDefinition Accounts(uint16_t nameSize = 20, uint8_t ageType = TYPE_SMALLINT) {
    // The two parameters let a test build tables that differ only in the width of Nombre or the
    // type of Edad. Field names and numbers stay the same, so an image of one variant can be
    // loaded into another.
    TTableDefinition definition;
    definition.Fields = {Field(1, "Nombre", TYPE_STRING, nameSize), Field(2, "Edad", ageType),
                         Field(3, "Alta", TYPE_DATE), Scaled(Field(4, "Saldo", TYPE_BCD, 10), 2),
                         Field(5, "Peso", TYPE_FLOAT), Field(6, "Nota", TYPE_BLOB, 0, SUBTYPE_MEMO)};
    definition.Indexes[1] = IndexDef("IndNombre", {1});
    definition.SecondaryIndexCount = 1;
    definition.IndexPageSize = 1024;
    return definition;
}

// What a record holds, read through the cursor: every field as bytes, the
// memo's content, the RecordID.
struct TRecordValues {
    std::vector<std::vector<uint8_t>> Fields;
    std::string Note;
    int32_t RecordID = 0;
    // Equality covers the RecordID too, so whole values match only where identity is kept, as in
    // copy mode. After an append the tests compare Fields and Note one by one.
    bool operator==(const TRecordValues&) const = default;
};

// The rows come in the order of the cursor's current index, so two cursors must be set to the same
// one before their results are compared. There is room for one memo per record: a second BLOB
// field in names would overwrite Note.
std::vector<TRecordValues> Contents(TDataCursor& cursor, const std::vector<std::string>& names) {
    std::vector<TRecordValues> all;
    for (auto record : WalkForward(cursor)) {
        TRecordValues values;
        for (const std::string& name : names) {
            const TFieldDesc& field = cursor.GetFieldDescByName(name);
            if (field.DataType == TYPE_BLOB) {
                const int32_t size = cursor.OpenBlob(field.FieldNo, record.data(), BlobRead);
                values.Note.assign(static_cast<std::size_t>(size), '\0');
                int32_t read = 0;
                // An empty BLOB skips the read, but it was opened all the same and is still freed
                // below.
                if (size > 0)
                    cursor.ReadBlob(field.FieldNo, record.data(), false, 0, size,
                                    reinterpret_cast<uint8_t*>(values.Note.data()), read);
                cursor.FreeBlob(field.FieldNo, record.data());
                continue;
            }
            // The buffer has a fixed size and starts zeroed, so the bytes behind a short value are
            // equal in every record and whole buffers can be compared. When GetFieldValue returns
            // false the vector is emptied, which keeps a field without a value apart from one
            // whose bytes are all zero.
            std::vector<uint8_t> value(MaxValueBufferSize + 1, 0);
            if (!cursor.GetFieldValue(field.FieldNo, record.data(), value.data())) value.clear();
            values.Fields.push_back(value);
        }
        values.RecordID = TDataCursor::GetRecordID(record.data());
        all.push_back(values);
    }
    return all;
}

class Streams : public ::testing::Test {
protected:
    // Date and weight are derived from the age, so a value that ends up in the wrong record shows:
    // Marta, 31, gets day 738031 and weight 38.75; Ana, 25, gets 738025 and 31.25. Saldo is never
    // set, and an empty note leaves the memo unopened, so images also carry fields without a
    // value.
    void Add(TDataCursor& cursor, const std::string& name, int16_t age, const std::string& note) {
        TRow row(cursor);
        row.Text("Nombre", name);
        cursor.SetFieldValue(2, row.Data(), reinterpret_cast<const uint8_t*>(&age));
        const int32_t day = 738000 + age;
        cursor.SetFieldValue(3, row.Data(), reinterpret_cast<const uint8_t*>(&day));
        const double weight = age * 1.25;
        cursor.SetFieldValue(5, row.Data(), reinterpret_cast<const uint8_t*>(&weight));
        if (!note.empty()) {
            cursor.OpenBlob(6, row.Data(), BlobWrite);
            cursor.WriteBlob(6, row.Data(), false, 0, static_cast<int32_t>(note.size()),
                             reinterpret_cast<const uint8_t*>(note.data()));
        }
        cursor.AppendRecord(row.Data());
        // The BLOB is opened on the row's own buffer, so it is written before the append and freed
        // only after it, through the same buffer.
        if (!note.empty()) cursor.FreeBlob(6, row.Data());
    }
    // The insertion order Marta, Ana, Luis differs from the name order Ana, Luis, Marta, so a test
    // can tell which order it got. The caller owns the cursor, which comes back with IndNombre
    // active; tests that need the stored order clear the index name first.
    std::unique_ptr<TDataCursor> Filled(const std::string& table) {
        Rig.Create(table, Accounts());
        auto cursor = Rig.Open(table);
        Add(*cursor, "Marta", 31, "una nota");
        Add(*cursor, "Ana", 25, std::string(3000, 'x'));  // over several BLOB blocks
        Add(*cursor, "Luis", 40, "");
        cursor->SetIndexName("IndNombre");
        return cursor;
    }
    std::vector<std::string> AllFields() const { return {"Nombre", "Edad", "Alta", "Saldo", "Peso", "Nota"}; }

    // Each test gets a fresh rig, so table names may repeat between tests. The cursors are locals
    // of the test body and are destroyed before the fixture, so the rig outlives them.
    TRecordRig Rig;
};

TEST_F(Streams, AppendAndCopyImagesLoadBackTheSameRecords) {
    auto source = Filled("BdOrigen");
    const auto expected = Contents(*source, AllFields());
    for (const uint8_t mode : {StreamModeAppend, StreamModeCopy}) {
        SCOPED_TRACE(mode);
        const std::string name = "BdDestino" + std::to_string(mode);
        Rig.Create(name, Accounts());
        auto target = Rig.Open(name);
        target->SetIndexName("IndNombre");
        // Saving and loading take the same mode here. Each mode loads into its own new table,
        // because records left by the append would spoil the count of the copy.
        const std::vector<uint8_t> image = source->SaveToStream(false, mode);
        target->LoadFromStream(image.data(), image.size(), false, false, mode);
        auto got = Contents(*target, AllFields());
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].Fields, expected[i].Fields);
            EXPECT_EQ(got[i].Note, expected[i].Note);
            // The copy keeps identity; an append numbers anew in load order (slot order here).
            if (mode == StreamModeCopy) {
                EXPECT_EQ(got[i].RecordID, expected[i].RecordID);
            }
        }
        if (mode == StreamModeCopy) {
            // Links name the source's slots; hashes are the source's.
            target->SetIndexName("");
            // Both cursors leave the name index so that position i is the same record in each walk
            // and its expected link is i + 1. By name, Ana would come first although she is in
            // slot 2.
            source->SetIndexName("");
            const auto copied = WalkForward(*target);
            const auto original = WalkForward(*source);
            for (std::size_t i = 0; i < copied.size(); ++i) {
                EXPECT_EQ(TDataCursor::GetRecordLink(copied[i].data()), static_cast<int32_t>(i + 1));
                EXPECT_EQ(TDataCursor::GetRecordHash(copied[i].data()), TDataCursor::GetRecordHash(original[i].data()));
            }
            // Gives the source back the index it had at the top of the loop, so a pass does not
            // depend on which mode ran before it.
            source->SetIndexName("IndNombre");
        }
    }
}

TEST_F(Streams, AnEmptyTableSavesItsHeaderAloneAndLoadsNothing) {
    Rig.Create("BdVacia", Accounts());
    auto cursor = Rig.Open("BdVacia");
    const std::vector<uint8_t> image = cursor->SaveToStream(false, StreamModeAppend);
    std::size_t entries = 0;
    // Each field entry has a type byte, two size bytes, one more byte, a name length byte and the
    // name. The six names have 27 characters, so the entries take 6 * 5 + 27 = 57 bytes and the
    // whole image, with its 26 fixed bytes, 83.
    for (const std::string& name : AllFields()) entries += 1 + 2 + 1 + 1 + name.size();
    EXPECT_EQ(image.size(), 26 + entries);
    cursor->LoadFromStream(image.data(), image.size(), false, false, StreamModeAppend);
    EXPECT_EQ(cursor->GetRecordCount(), 0);
    // Nothing at all: progress 100 and nothing else.
    std::vector<int32_t> reported;
    // The handler is a lambda without captures, so the vector reaches it through the context
    // pointer and must live as long as the handler can be called. It is set only now, so the load
    // above reports nothing into it.
    cursor->SetProgressHandler(&reported, [](void* context, int32_t percent) {
        static_cast<std::vector<int32_t>*>(context)->push_back(percent);
    });
    cursor->LoadFromStream(image.data(), 0, false, true, StreamModeAppend);
    EXPECT_EQ(reported, std::vector<int32_t>{100});
}

TEST_F(Streams, FieldsAreMatchedByNameAndConverted) {
    // The source: a 40-character name and a smallint age; no Peso field.
    TTableDefinition wide = Accounts(40);
    wide.Fields.erase(wide.Fields.begin() + 4);
    // With Peso erased, Nota moves to position 4 and is renumbered from 6 to 5, which keeps the
    // field numbers consecutive. The index still names field 1.
    wide.Fields[4].FieldNo = 5;
    Rig.Create("BdAncha", wide);
    auto source = Rig.Open("BdAncha");
    TRow row(*source);
    // 35 characters fit the source's 40 but not the target's 20, so the load has to cut the text.
    // The negative age shows that the sign survives the widening from smallint to integer.
    row.Text("Nombre", std::string(35, 'n'));
    const int16_t age = -12;
    source->SetFieldValue(2, row.Data(), reinterpret_cast<const uint8_t*>(&age));
    source->AppendRecord(row.Data());
    const std::vector<uint8_t> image = source->SaveToStream(false, StreamModeAppend);

    // Into 20 characters and an integer; Peso keeps its default (NULL).
    Rig.Create("BdEstrecha", Accounts(20, TYPE_INTEGER));
    auto target = Rig.Open("BdEstrecha");
    target->LoadFromStream(image.data(), image.size(), false, false, StreamModeAppend);
    const auto records = WalkForward(*target);
    ASSERT_EQ(records.size(), 1u);
    TRow got(*target);
    got.Bytes = records[0];
    EXPECT_EQ(got.GetText("Nombre"), std::string(20, 'n'));
    EXPECT_EQ(got.GetInt("Edad"), -12);
    EXPECT_TRUE(got.IsNull("Peso"));

    // An age beyond the smallint range is refused, never cut to its low bits.
    Rig.Create("BdEntera", Accounts(20, TYPE_INTEGER));
    auto integer = Rig.Open("BdEntera");
    TRow big(*integer);
    big.Text("Nombre", "n");
    // Smallint ends at 32767. The low 16 bits of 100000 are 34464, which would read back as
    // -31072, so a plain cast would store a wrong age instead of failing.
    const int32_t bigAge = 100000;
    integer->SetFieldValue(2, big.Data(), reinterpret_cast<const uint8_t*>(&bigAge));
    integer->AppendRecord(big.Data());
    const std::vector<uint8_t> bigImage = integer->SaveToStream(false, StreamModeAppend);
    Rig.Create("BdCorta", Accounts());
    auto shortAge = Rig.Open("BdCorta");
    EXPECT_EQ(ErrorCodeOf([&] { shortAge->LoadFromStream(bigImage.data(), bigImage.size(), false, false, 0); }),
              VDB_LOADSTREAMERROR);
    EXPECT_EQ(shortAge->GetRecordCount(), 0);

    // A stream field the table lacks.
    TTableDefinition narrow = Accounts();
    // Nota is the last field, so dropping it leaves the other numbers and the index valid. The
    // image still carries its entry, and the load must stop with the table empty although the
    // image holds three records.
    narrow.Fields.pop_back();
    Rig.Create("BdSinNota", narrow);
    auto lacking = Rig.Open("BdSinNota");
    auto full = Filled("BdCompleta");
    const std::vector<uint8_t> withNote = full->SaveToStream(false, StreamModeAppend);
    EXPECT_EQ(ErrorCodeOf([&] { lacking->LoadFromStream(withNote.data(), withNote.size(), false, false, 0); }),
              VDB_OUTOFRANGE);
    EXPECT_EQ(lacking->GetRecordCount(), 0);
}

// An image of the older layout: 1-byte field sizes, no hashes.
TEST_F(Streams, AnImageOfAnOlderEngineLoads) {
    auto source = Filled("BdNueva");
    const std::vector<uint8_t> image = source->SaveToStream(false, StreamModeCopy);
    // Rewrite it field entry by field entry and record by record.
    std::vector<uint8_t> old(image.begin(), image.begin() + 16);
    const int64_t version = 40100;
    old.insert(old.end(), reinterpret_cast<const uint8_t*>(&version), reinterpret_cast<const uint8_t*>(&version) + 8);
    std::size_t at = 24;
    old.insert(old.end(), image.begin() + 24, image.begin() + 26);
    at = 26;
    // Types and sizes are kept from the entries because a record does not repeat them, and the
    // loop over the records needs them to find where each value ends.
    std::vector<std::pair<uint8_t, uint16_t>> fields;
    for (int i = 0; i < 6; ++i) {
        const uint8_t type = image[at];
        uint16_t size = 0;
        std::memcpy(&size, &image[at + 1], 2);
        fields.emplace_back(type, size);
        // The older layout has a single byte for the size, so a larger one would be cut by the
        // cast below and the image would be wrong before the load even starts.
        ASSERT_LT(size, 256);
        old.push_back(type);
        old.push_back(static_cast<uint8_t>(size));
        old.push_back(image[at + 3]);
        const uint8_t nameLength = image[at + 4];
        // The name goes over together with its length byte. For Nombre that is 7 bytes, and the
        // entry as a whole takes 11 here and 10 in the older layout.
        old.insert(old.end(), image.begin() + static_cast<std::ptrdiff_t>(at + 4),
                   image.begin() + static_cast<std::ptrdiff_t>(at + 5 + nameLength));
        at += 5 + nameLength;
    }
    // Records follow one another up to the last byte, with no count and no end mark, so the walk
    // is right only if each length below is exact.
    while (at < image.size()) {
        old.insert(old.end(), image.begin() + static_cast<std::ptrdiff_t>(at),
                   image.begin() + static_cast<std::ptrdiff_t>(at + 8));  // link, RecordID
        at += 8 + 16;                                                     // the hash is left out
        old.push_back(image[at++]);                                       // status
        for (const auto& [type, size] : fields) {
            const uint8_t flag = image[at];
            old.push_back(image[at++]);
            // A zero flag means that no value bytes follow, so the next byte is already the flag
            // of the next field.
            if (flag == 0) continue;
            std::size_t length = size;
            if (type == TYPE_BLOB) {
                int32_t bytes = 0;
                std::memcpy(&bytes, &image[at], 4);
                // A BLOB value is a 4-byte count followed by that many bytes, and the size in its
                // field entry is not used. The note of Marta takes 4 + 8 = 12 bytes, that of Ana 4
                // + 3000.
                length = 4 + static_cast<std::size_t>(bytes);
            }
            old.insert(old.end(), image.begin() + static_cast<std::ptrdiff_t>(at),
                       image.begin() + static_cast<std::ptrdiff_t>(at + length));
            at += length;
        }
    }
    Rig.Create("BdVieja", Accounts());
    auto target = Rig.Open("BdVieja");
    target->SetIndexName("IndNombre");
    target->LoadFromStream(old.data(), old.size(), false, false, StreamModeCopy);
    EXPECT_EQ(Contents(*target, AllFields()), Contents(*source, AllFields()));
    // Hashes computed from the records match the source's.
    for (const auto& record : WalkForward(*target))
        EXPECT_EQ(TDataCursor::GetRecordHash(record.data()), target->ComputeRecordHash(record.data()));
}

TEST_F(Streams, DamagedImagesStopWithTheLoadingErrorAfterTheRecordsBeforeTheDamage) {
    auto source = Filled("BdFuente");
    // The expected counts need Marta ahead of Ana in the image: the cut inside Ana's memo must
    // leave exactly one whole record before it.
    source->SetIndexName("");
    const std::vector<uint8_t> image = source->SaveToStream(false, StreamModeAppend);
    std::size_t header = 26;
    // Offset of the first record, 83 for these fields. Cutting at header - 2 falls inside the last
    // field name; cutting at header + 5 leaves a whole link but only one byte of the RecordID.
    for (const std::string& name : AllFields()) header += 5 + name.size();
    struct TCase {
        const char* What;
        std::function<void(std::vector<uint8_t>&)> Damage;
        const char* Message;
        int32_t RecordsKept;
    };
    // The damages go through the header from front to back and then into the records. The two
    // bytes set for too many fields, read low byte first, give a count of 1025. Message is only a
    // part of the expected text, since it is searched for within what().
    const TCase cases[] = {
        {"signature", [](auto& b) { b[3] ^= 1; }, "Invalid signature in stream data", 0},
        {"short signature", [](auto& b) { b.resize(10); }, "Invalid signature in stream data", 0},
        {"version cut", [](auto& b) { b.resize(20); }, "Invalid engine version number in stream data", 0},
        {"field count cut", [](auto& b) { b.resize(25); }, "Invalid field count in stream data", 0},
        {"too many fields", [](auto& b) { b[24] = 0x01; b[25] = 0x04; }, "Invalid field count in stream data", 0},
        {"field entries cut", [&](auto& b) { b.resize(header - 2); }, "Invalid field definitions in stream data", 0},
        {"cut inside a BLOB",
         [](auto& b) {
             // Only Ana's note holds 50 x in a row, so the search finds its first byte. Keeping
             // 100 bytes from there leaves a count that promises 3000 bytes with far fewer behind
             // it.
             const std::string run(50, 'x');
             const auto at = std::search(b.begin(), b.end(), run.begin(), run.end());
             b.resize(static_cast<std::size_t>(at - b.begin()) + 100);
         },
         "Invalid BLOB data value in stream data", 1},
        {"cut inside a value", [&](auto& b) { b.resize(header + 5); }, "Invalid data value in stream data", 0},
    };
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string name = "BdDanada" + std::to_string(n++);
        Rig.Create(name, Accounts());
        auto target = Rig.Open(name);
        std::vector<uint8_t> damaged = image;
        c.Damage(damaged);
        // The error is caught here and not through ErrorCodeOf because its text is checked as well
        // as its code. ADD_FAILURE does not end the test, so the two checks after the block run in
        // any case.
        try {
            target->LoadFromStream(damaged.data(), damaged.size(), false, false, StreamModeAppend);
            ADD_FAILURE() << "no error";
        } catch (const EVdbEngineError& error) {
            EXPECT_EQ(error.ErrorCode, VDB_LOADSTREAMERROR);
            EXPECT_NE(std::string(error.what()).find(c.Message), std::string::npos) << error.what();
        }
        EXPECT_EQ(target->GetRecordCount(), c.RecordsKept);
        // Holds for the cut inside a BLOB too: a load that fails part way through a memo must not
        // leave it open on the cursor.
        EXPECT_EQ(target->OpenBlobCount(), 0u);
    }
}

TEST_F(Streams, ApplyDeletesChangesAndAddsByTheHeaderOfEachSlot) {
    auto source = Filled("BdMaestra");
    source->SetIndexName("");
    // A cached copy: an exact copy, edited in copy mode.
    Rig.Create("BdCache", Accounts());
    auto cache = Rig.Open("BdCache");
    const std::vector<uint8_t> mirror = source->SaveToStream(false, StreamModeCopy);
    cache->LoadFromStream(mirror.data(), mirror.size(), false, false, StreamModeCopy);
    cache->CloseCursor(false);
    // The copy is filled in normal mode first, and CopyMode is switched while the cursor is
    // closed, so the edits below all run in a cursor opened with it.
    cache->CopyMode = true;
    cache->OpenCursor();
    cache->SetIndexName("");
    std::vector<uint8_t> record(static_cast<std::size_t>(cache->GetRecordSize()));
    cache->SetToBegin();
    cache->GetNextRecord(record.data());  // Marta: changed
    cache->GetCurRecord(record.data(), true);
    TRow row(*cache);
    row.Bytes = record;
    row.Text("Nombre", "Marta Ruiz");
    cache->ModifyRecord(row.Data());
    // The walk starts again from the beginning, so two steps reach the second record, Ana,
    // wherever the change left the cursor.
    cache->SetToBegin();
    cache->GetNextRecord(record.data());
    cache->GetNextRecord(record.data());  // Ana: deleted
    cache->DeleteRecord(record.data());
    TRow added(*cache);  // a new record: link 0
    added.Text("Nombre", "Pablo");
    // KeepLink makes the append store the link of the buffer as it is. The zero link has to reach
    // the image, since it is what marks this record as an addition and not as a change of an
    // existing slot.
    cache->AppendRecord(added.Data(), TAppendOptions{.KeepLink = true});

    // The cache's headers still name the slots of the source, so the apply load can find each
    // record there without comparing any values.
    const std::vector<uint8_t> changes = cache->SaveToStream(false, StreamModeApply);
    source->LoadFromStream(changes.data(), changes.size(), false, false, StreamModeApply);
    source->SetIndexName("IndNombre");
    std::vector<std::string> names;
    for (const auto& r : WalkForward(*source)) {
        TRow each(*source);
        each.Bytes = r;
        names.push_back(each.GetText("Nombre"));
    }
    // Ana is deleted, Marta is renamed in her own slot, Pablo is added, and Luis, whom nobody
    // edited, stays as he was.
    EXPECT_EQ(names, (std::vector<std::string>{"Luis", "Marta Ruiz", "Pablo"}));
}

// The apply image of one change naming a slot by hand.
std::vector<uint8_t> OneChange(TDataCursor& cursor, int32_t link, uint8_t status) {
    // The cursor must be on an empty table: its append image is then the header alone, and the
    // record built below is the first and only one. A table with records would put them in front
    // of it.
    std::vector<uint8_t> image = cursor.SaveToStream(false, StreamModeAppend);
    const auto put = [&](const void* data, std::size_t size) {
        image.insert(image.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    };
    const int32_t id = 99;
    put(&link, 4);
    put(&id, 4);
    const TDigest hash{};
    put(hash.data(), hash.size());
    image.push_back(status);
    const std::string name = "Cambiado";
    image.push_back(1);
    // The value has to fill the whole DataSize of the field, as the loader takes that many bytes
    // whatever the length of the text, so the rest is padded with zeros.
    std::vector<uint8_t> text(static_cast<std::size_t>(cursor.GetFieldDescByName("Nombre").DataSize), 0);
    std::copy(name.begin(), name.end(), text.begin());
    put(text.data(), text.size());
    // One zero flag for each of the other five fields, so the record ends here. The count has to
    // follow the number of fields in Accounts.
    for (int i = 0; i < 5; ++i) image.push_back(0);
    return image;
}

TEST_F(Streams, ApplyErrorsGoToTheHandlerAndNeverReachAnotherSlot) {
    auto cursor = Filled("BdDestino");
    cursor->SetIndexName("");
    const auto before = Contents(*cursor, AllFields());
    // Slots beyond the table and a free slot: a clamped position would
    // have changed the last record.
    Rig.Create("BdHueca", Accounts());
    auto holes = Rig.Open("BdHueca");
    // The table has three records, so 4 is the first slot past the end, 1000 is far beyond it and
    // -3 lies below the first. No handler is set yet, so the error reaches the caller.
    for (const int32_t link : {4, 1000, -3}) {
        SCOPED_TRACE(link);
        const std::vector<uint8_t> image = OneChange(*holes, link, 3);
        EXPECT_EQ(ErrorCodeOf([&] { cursor->LoadFromStream(image.data(), image.size(), false, false, 2); }),
                  VDB_KEYORRECDELETED);
        EXPECT_EQ(Contents(*cursor, AllFields()), before);
    }
    struct TAnswer {
        uint8_t Action;
        std::vector<int32_t> Calls;
    } answer{3, {}};
    cursor->SetStreamErrorHandler(&answer, [](void* context, int32_t recordNumber, const uint8_t*, uint8_t& action,
                                              uint8_t errorMode, const std::exception_ptr&) {
        auto* a = static_cast<TAnswer*>(context);
        // Packs both arguments into one number, which works while the mode is below 10: record
        // 1000 gives 10000 plus the mode.
        a->Calls.push_back(recordNumber * 10 + errorMode);
        action = a->Action;
    });
    const std::vector<uint8_t> skipped = OneChange(*holes, 1000, 1);
    // Status 1 asks for a delete, as the mode passed to the handler shows. With the handler's
    // answer of 3 the load returns without throwing, and the table stays as it was.
    cursor->LoadFromStream(skipped.data(), skipped.size(), false, false, StreamModeApply);
    EXPECT_EQ(answer.Calls, std::vector<int32_t>{10000 + StreamErrorDelete});
    EXPECT_EQ(Contents(*cursor, AllFields()), before);
    // A change of a live slot goes through.
    const std::vector<uint8_t> change = OneChange(*holes, 2, 3);
    cursor->LoadFromStream(change.data(), change.size(), false, false, StreamModeApply);
    // Slot 2 (Ana) took the image's values and RecordID.
    std::vector<std::string> names;
    for (const auto& r : WalkForward(*cursor)) {
        TRow each(*cursor);
        each.Bytes = r;
        names.push_back(each.GetText("Nombre") + "/" + std::to_string(each.RecordID()));
    }
    // The expected order follows the RecordIDs and not the slots: slot 2 now carries 99, so it
    // comes after Luis with 3.
    EXPECT_EQ(names, (std::vector<std::string>{"Marta/1", "Luis/3", "Cambiado/99"}));
}

TEST_F(Streams, TheCompanionOfCachedUpdatesIsMadeAgainFromTheCursor) {
    auto source = Filled("BdVista");
    Rig.Create("BdCompania", Accounts());
    // AuxCursor takes ownership, so the reference below is valid only until FreeCompanion.
    source->AuxCursor = Rig.Open("BdCompania");
    TDataCursor& companion = *source->AuxCursor;
    // The old record and CopyMode are set up on purpose: the refresh has to clear the former and
    // leave the latter switched on.
    Add(companion, "Viejo", 1, "anterior");
    companion.CopyMode = true;
    source->RefreshCompanion();
    EXPECT_TRUE(companion.CopyMode);
    // The source is still on IndNombre, so the companion needs the same index for the rows to pair
    // up. The comparison includes the RecordIDs, so the refresh must keep identity.
    companion.SetIndexName("IndNombre");
    EXPECT_EQ(Contents(companion, AllFields()), Contents(*source, AllFields()));
    // Live records of the copy's starting state, linked to the source's slots.
    companion.SetIndexName("");
    for (const auto& record : WalkForward(companion)) {
        EXPECT_EQ(TDataCursor::GetRecordStatus(record.data()), 0);
        EXPECT_GE(TDataCursor::GetRecordLink(record.data()), 1);
    }
    source->FreeCompanion();
}

}  // namespace
}  // namespace vesora
