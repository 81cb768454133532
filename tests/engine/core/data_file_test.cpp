// The data file: the bytes of a new table, opening files with damaged
// headers, header verification and repair with their log texts, the free
// record chain, counters, encryption, record hashes, record locks between
// sessions and processes, and the header of a remote table.
#include "engine/core/data_file.h"

#include <functional>
#include <gtest/gtest.h>

#include "engine/core/blowfish.h"
#include "engine/core/data_engine.h"
#include "engine_test_support.h"
#include "table_file_fixture.h"
#include "temp_dir.h"

namespace vesora {
namespace {

using testing::ErrorCodeOf;
using testing::Field;
using testing::Int32At;
using testing::PutInt32;
using testing::PutUInt16;
using testing::UInt16At;
using testing::InChild;
using testing::MakeDataFile;
using testing::ReadBytes;
using testing::TCountingDecipher;
using testing::TStandInTable;
using testing::TTempDir;
using testing::WithOffsets;
using testing::WriteBytes;

class DataFiles : public ::testing::Test {
protected:
    DataFiles() { Engine.StartEngine("vdb.lck"); }

    // The object comes back with its name set but neither created nor opened; the caller does
    // that. Two objects from here name the same file, which is how the tests play two users within
    // one process.
    std::unique_ptr<TDataFile> NewFile() {
        auto file = std::make_unique<TDataFile>(&Table, Engine);
        file->Name = Path;
        return file;
    }
    // A table of one string of 10, one integer and (when asked) one BLOB field.
    std::vector<TFieldDesc> Fields(bool withBlob = false) {
        // The record prefix takes 25 bytes, so "Nombre" stands at 25 with a NULL byte and 11 data
        // bytes, and "Edad" at 37 with a NULL byte and 4. That ends at 42, which rounds up to a
        // record of 48 bytes. Many offsets in the tests below rest on these two fields.
        std::vector<TFieldDesc> fields = {Field(1, "Nombre", TYPE_STRING, 10), Field(2, "Edad", TYPE_INTEGER)};
        if (withBlob) fields.push_back(Field(3, "Notas", TYPE_BLOB, 0, SUBTYPE_MEMO));
        return WithOffsets(fields);
    }
    // The file object goes out of scope here, so a test that opens the table afterwards works from
    // the bytes on disk and not from what the creator held in memory.
    void Make(const std::vector<TFieldDesc>& fields) {
        auto file = NewFile();
        MakeDataFile(*file, Path, fields);
    }
    // Appends `count` live records numbered from 1.
    void Append(TDataFile& file, int32_t count) {
        // AllocateRecordSlot hands the record over pinned, and ReleaseBlock gives that pin back.
        // The slot comes from the free chain if there is one, otherwise from the end of the file;
        // on a new table, slot number and record ID therefore run together from 1.
        for (int32_t i = 0; i < count; ++i) {
            TRecord* record = nullptr;
            ASSERT_TRUE(file.AllocateRecordSlot(nullptr, record));
            record->SetStatus(RecordLive);
            record->SetRecordID(file.NextRecordID());
            file.IncRecordCount();
            file.ReleaseBlock(record);
        }
        // Slots go out before the header that counts them. Stopped in between, the file has a slot
        // too many, which verification accepts, and not a header that counts slots the file lacks.
        file.FlushBuffers(false);
        file.WriteHeader(false);
    }

    TDataEngine Engine;
    TTempDir Dir;
    TStandInTable Table{Engine};
    std::string Path = Dir.File("BdPrueba.dat");
};

TEST_F(DataFiles, NewTableBytes) {
    auto file = NewFile();
    MakeDataFile(*file, Path, WithOffsets({Field(1, "Nombre", TYPE_STRING, 10)}));
    const std::vector<uint8_t> bytes = ReadBytes(Path);
    // The header takes 512 bytes and the one descriptor 768; a table without records has no slot
    // bytes.
    ASSERT_EQ(bytes.size(), 512u + 768u);
    EXPECT_EQ(Int32At(bytes, 0), 1);  // one header write
    EXPECT_EQ(bytes[8], 6);
    EXPECT_EQ(std::memcmp(bytes.data() + 9, Engine.EngineSignatureDigest().data(), 16), 0);
    EXPECT_EQ(Int32At(bytes, 25), 0);   // FreeRecord
    EXPECT_EQ(Int32At(bytes, 29), 1);   // NextRecord
    EXPECT_EQ(UInt16At(bytes, 45), 40); // 25 + 11 + 1 = 37, rounded to 40
    // Two-byte counts: the fields at 47 and, of these, the BLOB fields at 49.
    EXPECT_EQ(UInt16At(bytes, 47), 1);
    EXPECT_EQ(UInt16At(bytes, 49), 0);
    EXPECT_EQ(Int32At(bytes, 51), 512);
    EXPECT_EQ(Int32At(bytes, 59), 1024);
    // Texts are stored as a length byte followed by the characters, here 6 and then "Prueba".
    EXPECT_EQ(bytes[71], 6);
    EXPECT_EQ(std::string(bytes.begin() + 72, bytes.begin() + 78), "Prueba");
    EXPECT_EQ(bytes[197], 1);  // stored as it stood when written
    // The descriptor.
    const uint8_t* desc = bytes.data() + 512;
    // Two-byte values are put together low byte first; the shift binds tighter than the OR.
    EXPECT_EQ(desc[0] | desc[1] << 8, 1);
    EXPECT_EQ(desc[2], 6);
    EXPECT_EQ(std::string(desc + 3, desc + 9), "Nombre");
    EXPECT_EQ(desc[164], TYPE_STRING);
    EXPECT_EQ(desc[166] | desc[167] << 8, 10);
    EXPECT_EQ(desc[169] | desc[170] << 8, 11);
    EXPECT_EQ(desc[172] | desc[173] << 8, 25);  // the NULL byte
    // The last 287 bytes of the descriptor hold nothing and must be zero, so that no leftover
    // memory reaches the disk.
    EXPECT_TRUE(std::all_of(desc + 481, desc + 768, [](uint8_t b) { return b == 0; }));

    file->Open();
    EXPECT_EQ(file->GetRecordSize(), 40);
    // The header stores 0 for an empty chain, yet the open file gives 1, the number of the next
    // record to append. In memory, an empty chain is a free record equal to the next record.
    EXPECT_EQ(file->GetFreeRecord(), 1);
    EXPECT_EQ(file->GetBlocksOffset(), 512 + 768);
    EXPECT_EQ(file->GetFieldDesc(1)->GetName(), "Nombre");
    // A slot begins with one status byte and a four-byte link, which puts the record ID at 5. The
    // unary plus makes a plain int of the member, so EXPECT_EQ gets a temporary and no reference
    // into the descriptor.
    EXPECT_EQ(+file->GetFieldDesc(RecordIDFieldNo)->Offset, 5);
    EXPECT_EQ(+file->GetFieldDesc(RecordHashFieldNo)->DataSize, 16);
    // Names are compared without regard to case, the built-in fields are found by name too, and 0
    // means that no field has the name.
    EXPECT_EQ(file->GetFieldNumber("recordid"), RecordIDFieldNo);
    EXPECT_EQ(file->GetFieldNumber("NOMBRE"), 1);
    EXPECT_EQ(file->GetFieldNumber("Apellido"), 0);
    EXPECT_EQ(file->GetFieldDesc(2), nullptr);
    // A fault would be raised as an error and fail the test, so the bare call is the check.
    file->VerifyHeader();
}

TEST_F(DataFiles, HeaderWritesAndCounters) {
    Make(Fields());
    auto file = NewFile();
    file->Open();
    // WriteHeader returns whether it wrote. The change count is still the 1 left by the creation
    // of the table.
    EXPECT_FALSE(file->WriteHeader(false));  // nothing changed
    EXPECT_EQ(file->GetChangeCount(), 1);
    file->SetRecordCount(0);  // the same value: no change
    EXPECT_FALSE(file->WriteHeader(false));
    // The largest ID is followed by 1: the number wraps within the positive range and does not
    // overflow to a negative one.
    file->SetLastRecordID(INT32_MAX);
    EXPECT_EQ(file->NextRecordID(), 1);
    EXPECT_TRUE(file->WriteHeader(false));
    EXPECT_EQ(file->GetChangeCount(), 2);
    // Times are counted in days, so 1.0 / 86400 is one second and the tolerance is five.
    EXPECT_NEAR(file->GetLastUpdated(), Now(), 1.0 / 86400 * 5);
    // Emptying sets the change count back to 0 and marks the header as changed. The write that
    // follows therefore takes place and brings the count to 1.
    file->Empty();
    EXPECT_EQ(file->GetChangeCount(), 0);
    EXPECT_TRUE(file->WriteHeader(false));
    EXPECT_EQ(file->GetChangeCount(), 1);
    // Another user's write moves the counter.
    auto other = NewFile();
    other->Open();
    // MarkChanged makes the header count as changed although no value differs. The write then
    // raises the stored counter from 1 to 2, which is what the first file compares with its own.
    other->MarkChanged();
    other->WriteHeader(false);
    // The first call sees the moved counter and takes the new header over; the second finds the
    // counter it already knows and returns false.
    EXPECT_TRUE(file->RefreshHeader());
    EXPECT_FALSE(file->RefreshHeader());
}

TEST_F(DataFiles, FreeRecordChain) {
    Make(Fields());
    auto file = NewFile();
    file->Open();
    Append(*file, 3);
    EXPECT_EQ(file->GetNextRecord(), 4);
    // Releasing 2 then 3 puts 3 at the head, then 2, then the end of the chain.
    for (int32_t number : {2, 3}) {
        TBuffer* buffer = nullptr;
        ASSERT_TRUE(file->GetBlock(nullptr, 0, number, false, DirectionNone, buffer));
        // The released slot gets the old head as its link and becomes the head itself. With false
        // as the second argument the slot joins the chain; the end of this test passes true.
        file->ReleaseRecordSlot(*static_cast<TRecord*>(buffer), false);
        file->ReleaseBlock(buffer);
    }
    EXPECT_EQ(file->GetFreeRecord(), 3);
    file->FlushBuffers(false);
    file->WriteHeader(false);
    const std::vector<uint8_t> bytes = ReadBytes(Path);
    // The slots begin after the header and two descriptors, at 2048. Slot n stands at 2048 + 48 *
    // (n - 1), so 48 * 1 is slot 2, and its link lies one byte in, behind the status.
    const std::size_t slots = 512 + 2 * 768;
    EXPECT_EQ(bytes[slots + 48 * 1], RecordFree);
    EXPECT_EQ(Int32At(bytes, slots + 48 * 1 + 1), 0);  // slot 2 ends the chain
    EXPECT_EQ(Int32At(bytes, slots + 48 * 2 + 1), 2);  // slot 3 -> slot 2
    // Reuse takes 3, then 2, then appends 4.
    for (int32_t expected : {3, 2, 4}) {
        TRecord* record = nullptr;
        ASSERT_TRUE(file->AllocateRecordSlot(nullptr, record));
        // The chain is last in, first out. Once 3 and 2 are used up it is empty, and the
        // allocation falls back to the end of the file, slot 4.
        EXPECT_EQ(record->BlockNumber(), expected);
        // A slot that is in use links to its own number, which tells it from a chained free slot,
        // whose link is another slot or 0.
        EXPECT_EQ(record->GetLink(), expected);
        record->SetStatus(RecordLive);
        file->ReleaseBlock(record);
    }
    // The chain is empty again, so the free record equals the next slot to append, 5.
    EXPECT_EQ(file->GetFreeRecord(), 5);
    // Leaving the chain alone only marks the slot free.
    TBuffer* buffer = nullptr;
    ASSERT_TRUE(file->GetBlock(nullptr, 0, 1, false, DirectionNone, buffer));
    // Slot 1 is now free but no link leads to it, so an allocation that starts from the free
    // record does not find it.
    file->ReleaseRecordSlot(*static_cast<TRecord*>(buffer), true);
    file->ReleaseBlock(buffer);
    EXPECT_EQ(file->GetFreeRecord(), 5);
}

// Flushed images are put into an area nobody cleared: a slot writes every
// byte of its place, live or freed.
TEST_F(DataFiles, ASlotFillsItsWholePlaceOfAWriteArea) {
    Make(Fields(true));
    auto file = NewFile();
    file->Open();
    Append(*file, 2);
    const auto size = static_cast<std::size_t>(file->GetRecordSize());
    for (const int32_t number : {1, 2}) {
        SCOPED_TRACE(number);
        TBuffer* buffer = nullptr;
        ASSERT_TRUE(file->GetBlock(nullptr, 0, number, false, DirectionNone, buffer));
        auto& record = static_cast<TRecord&>(*buffer);
        // The second pass takes a freed slot, as the image of a free record must fill its place
        // just as fully as that of a live one.
        if (number == 2) file->ReleaseRecordSlot(record, false);
        // The same record is stored over two different backgrounds. A byte that StoreImage left
        // out would keep 0xA5 in one area and 0 in the other, and the comparison would show it;
        // this covers the rounding bytes behind the last field too.
        std::vector<uint8_t> used(size, 0xA5);
        std::vector<uint8_t> cleared(size, 0);
        record.StoreImage(used.data());
        record.StoreImage(cleared.data());
        file->ReleaseBlock(buffer);
        EXPECT_EQ(used, cleared);
    }
}

TEST_F(DataFiles, FreeChainThatNamesALiveRecordIsRefused) {
    Make(Fields());
    auto file = NewFile();
    file->Open();
    Append(*file, 2);
    // Three kinds of bad head: a slot that holds a live record, a number past the last slot, and a
    // negative number. Following the first without a look at the slot's status would overwrite a
    // record.
    for (const int32_t head : {2, 7, -1}) {
        file->SetFreeRecord(head);  // slot 2 is live; 7 lies beyond the file
        TRecord* record = nullptr;
        EXPECT_EQ(ErrorCodeOf([&] { file->AllocateRecordSlot(nullptr, record); }), VDB_FILECORRUPT) << head;
    }
    // Nothing was lost: the live record keeps its status.
    TBuffer* buffer = nullptr;
    ASSERT_TRUE(file->GetBlock(nullptr, 0, 2, false, DirectionNone, buffer));
    EXPECT_EQ(static_cast<TRecord*>(buffer)->GetStatus(), RecordLive);
    // One pin is the one this GetBlock took. A higher count would mean that a refused allocation
    // kept its pin on the slot.
    EXPECT_EQ(buffer->PinCount(), 1);
    file->ReleaseBlock(buffer);
}

TEST_F(DataFiles, DescriptorLimits) {
    auto file = NewFile();
    file->CreateFile();
    std::vector<TFieldDesc> blobs;
    // One BLOB field more than the 128 allowed. The record would still be far below its size
    // limit, so the count alone causes the refusal.
    for (uint16_t i = 1; i <= 129; ++i) blobs.push_back(Field(i, "B" + std::to_string(i), TYPE_BLOB));
    EXPECT_EQ(ErrorCodeOf([&] { file->SetFieldDescs(129, blobs.data()); }), VDB_BLOBLIMIT);
    EXPECT_EQ(file->GetFieldCount(), 0);  // a refused table leaves the old one
    file->SetFieldDescs(128, blobs.data());
    EXPECT_EQ(file->GetBlobFieldCount(), 128);
    // The largest record is 65528 bytes; one byte more rounds to 65536.
    const int32_t stringSize = 512;
    std::vector<TFieldDesc> wide;
    int32_t total = RecordPrefixSize;
    // A string of 512 takes 514 bytes with its NULL byte and terminator. The loop ends after 127
    // of them, at 25 + 127 * 514 = 65303 bytes.
    for (uint16_t i = 1; total + stringSize + 2 <= 65528; ++i) {
        wide.push_back(Field(i, "S" + std::to_string(i), TYPE_STRING, stringSize));
        total += stringSize + 2;
    }
    // The last field fills the record exactly: 65528 - 65303 - 1 leaves 224 data bytes behind its
    // NULL byte.
    wide.push_back(Field(static_cast<uint16_t>(wide.size() + 1), "Fin", TYPE_BYTES,
                         static_cast<uint16_t>(65528 - total - 1)));
    file->SetFieldDescs(static_cast<int32_t>(wide.size()), wide.data());
    EXPECT_EQ(file->GetRecordSize(), 65528);
    // 65529 bytes round up to 65536, which the two-byte record size in the header cannot hold.
    // 65528 is the largest multiple of eight that fits.
    wide.back().DataSize += 1;
    EXPECT_EQ(ErrorCodeOf([&] { file->SetFieldDescs(static_cast<int32_t>(wide.size()), wide.data()); }), VDB_RECTOOBIG);
}

// A field is found by its number wherever it stands: a header that moved the
// numbers off their positions (verification reports it) still gives, for
// each number, the descriptor that carries it, or none.
TEST_F(DataFiles, AFieldIsFoundByItsNumberEvenOffItsPosition) {
    auto file = NewFile();
    file->CreateFile();
    // Numbers 3, 1 and 2 stand in each other's places, 4 stands in its own, and 9 stands fifth.
    std::vector<TFieldDesc> fields = {Field(3, "Tercero", TYPE_INTEGER), Field(1, "Primero", TYPE_INTEGER),
                                      Field(2, "Segundo", TYPE_INTEGER), Field(4, "Cuarto", TYPE_INTEGER),
                                      Field(9, "Noveno", TYPE_INTEGER)};
    // The vector from WithOffsets is a temporary that lives until the end of this statement, so
    // its pointer is good for this call and no longer.
    file->SetFieldDescs(static_cast<int32_t>(fields.size()), WithOffsets(fields).data());
    // Number 5 is the telling case: the fifth place is filled, but by field 9, so a lookup by
    // place alone would return "Noveno" where there is no such field. Number 0 lies below the
    // first place and must give none as well.
    const std::vector<std::pair<int32_t, const char*>> cases = {
        {1, "Primero"}, {2, "Segundo"}, {3, "Tercero"}, {4, "Cuarto"}, {9, "Noveno"}, {5, nullptr}, {0, nullptr}};
    for (const auto& [number, name] : cases) {
        const TFieldDesc* found = file->FindFieldDesc(number);
        if (name == nullptr) {
            EXPECT_EQ(found, nullptr) << number;
        } else {
            ASSERT_NE(found, nullptr) << number;
            EXPECT_EQ(found->GetName(), name) << number;
        }
    }
}

// Each damaged header field gives its error on open, and nothing is written.
TEST_F(DataFiles, OpeningDamagedFiles) {
    Make(Fields());
    const std::vector<uint8_t> good = ReadBytes(Path);
    // The damaged places are the version at 8, the signature from 9 to 24, the record size at 45,
    // the field count at 47 and the encryption flag at 172. The sound file is 2048 bytes long, so
    // 300 cuts into the header and 1380 into the second descriptor. A count of 1025 is refused as
    // corrupt, while 3 is a possible count and fails when the third descriptor cannot be read.
    const struct {
        const char* What;
        std::function<void(std::vector<uint8_t>&)> Damage;
        TErrorCode Expected;
    } cases[] = {
        {"older version", [](auto& b) { b[8] = 5; }, VDB_OLDVERSION},
        {"unknown version", [](auto& b) { b[8] = 9; }, VDB_BADSIGNATURE},
        {"foreign signature", [](auto& b) { b[12] ^= 0xFF; }, VDB_BADSIGNATURE},
        {"1025 fields", [](auto& b) { PutUInt16(b, 47, 1025); }, VDB_HEADERCORRUPT},
        {"record size below the slot prefix", [](auto& b) { PutUInt16(b, 45, 24); }, VDB_HEADERCORRUPT},
        {"header cut short", [](auto& b) { b.resize(300); }, VDB_READERR},
        {"descriptors cut short", [](auto& b) { b.resize(512 + 768 + 100); }, VDB_READERR},
        {"more descriptors than the file holds", [](auto& b) { PutUInt16(b, 47, 3); }, VDB_READERR},
        {"encrypted without a password", [](auto& b) { b[172] = 1; }, VDB_NOTSUFFTABLERIGHTS},
    };
    for (const auto& c : cases) {
        // Damage goes into a fresh copy, so that one case does not carry over into the next.
        std::vector<uint8_t> bytes = good;
        c.Damage(bytes);
        WriteBytes(Path, bytes);
        auto file = NewFile();
        EXPECT_EQ(ErrorCodeOf([&] { file->Open(); }), c.Expected) << c.What;
        // A failed open must leave the object closed; the bytes are then compared to show that the
        // attempt did not touch the file.
        EXPECT_FALSE(file->IsOpen()) << c.What;
        EXPECT_EQ(ReadBytes(Path), bytes) << c.What;
    }
    // The signature of the engine's built-in text is accepted under another signature.
    WriteBytes(Path, good);
    // This engine has a signature of its own, which differs from the one stored in the file. The
    // file still opens because it carries the digest of the built-in text.
    TDataEngine other;
    other.SetEngineSignature("Otra firma");
    other.StartEngine("vdb.lck");
    TDataFile file(&Table, other);
    file.Name = Path;
    file.Open();
    EXPECT_EQ(file.GetFieldCount(), 2);
}

// Verification raises at the first inconsistency; each case damages one thing.
TEST_F(DataFiles, VerificationFindsEachInconsistency) {
    // An expected 0 means that no error is raised. " NOMBRE " counts as a duplicate of "Nombre",
    // so names are compared without outer blanks and without case. "-12" passes as the text of an
    // integer while "doce" does not, and a string may be 1 to 512 long, which makes 0 and 513 the
    // nearest wrong sizes.
    const struct {
        const char* What;
        std::function<void(std::vector<TFieldDesc>&)> Damage;
        TErrorCode Expected;
    } cases[] = {
        {"sound", [](auto&) {}, 0},
        {"blank name", [](auto& f) { f[0].SetName(""); }, VDB_HEADERCORRUPT},
        {"name starting with a digit", [](auto& f) { f[0].SetName("1Nombre"); }, VDB_HEADERCORRUPT},
        {"name starting with a letter beyond ASCII", [](auto& f) { f[0].SetName("Édad"); }, 0},
        {"duplicate name", [](auto& f) { f[1].SetName(" NOMBRE "); }, VDB_HEADERCORRUPT},
        {"type 0", [](auto& f) { f[1].DataType = 0; }, VDB_HEADERCORRUPT},
        {"string of 513", [](auto& f) { f[0].Size = 513; }, VDB_HEADERCORRUPT},
        {"string of 0", [](auto& f) { f[0].Size = 0; }, VDB_HEADERCORRUPT},
        {"integer with a size", [](auto& f) { f[1].Size = 4; }, VDB_HEADERCORRUPT},
        {"default not an integer", [](auto& f) { f[1].SetDefault("doce"); }, VDB_HEADERCORRUPT},
        {"minimum an integer", [](auto& f) { f[1].SetMinimum("-12"); }, 0},
        {"scale on an integer", [](auto& f) { f[1].Scale = 2; }, VDB_HEADERCORRUPT},
        {"wrong offset", [](auto& f) { f[1].Offset += 1; }, VDB_HEADERCORRUPT},
        {"wrong field number", [](auto& f) { f[1].FieldNo = 5; }, VDB_HEADERCORRUPT},
    };
    for (const auto& c : cases) {
        std::vector<TFieldDesc> fields = Fields();
        c.Damage(fields);
        auto file = NewFile();
        file->Name = Path;
        file->CreateFile();
        file->SetHeaderInfo(0, 1, 0, false, {}, "", 1024, 512, 0);
        // The record size as the undamaged fields give it.
        const std::vector<TFieldDesc> sound = Fields();
        // The sound fields go in first, so that the record size comes from them. Passing the
        // damaged ones to SetFieldDescs would derive the size from the damage, and the case would
        // no longer test one fault alone.
        file->SetFieldDescs(2, sound.data());
        // Writing through the returned pointer puts the damage straight into the descriptor in
        // memory, past the checks and sums of SetFieldDescs.
        for (int32_t i = 1; i <= 2; ++i) *file->GetFieldDesc(i) = fields[static_cast<std::size_t>(i - 1)];
        EXPECT_EQ(ErrorCodeOf([&] { file->VerifyHeader(); }), c.Expected) << c.What;
        file->Close();
    }
}

TEST_F(DataFiles, VerificationOfHeaderCounts) {
    // The table has two records, so the stored next record is 3 and the slots take 96 bytes. A
    // next record of 4 claims a third slot that is not there. A free record of 3 is refused
    // because the last slot is 2; on disk an empty chain is 0, not the next record. One extra byte
    // leaves a broken slot, while 48 extra bytes are a whole one and pass.
    const struct {
        const char* What;
        std::function<void(std::vector<uint8_t>&)> Damage;
        TErrorCode Expected;
    } cases[] = {
        {"locale not installed", [](auto& b) { PutInt32(b, 189, 0x7777); }, VDB_CANNOTLOADLDDRV},
        {"French locale", [](auto& b) { PutInt32(b, 189, 0x040C); }, 0},
        {"record size", [](auto& b) { PutUInt16(b, 45, 56); }, VDB_HEADERCORRUPT},
        {"one byte too long", [](auto& b) { b.push_back(0); }, VDB_HEADERCORRUPT},
        // An append killed between its slot and its header leaves a whole slot past the last.
        {"a whole slot past the last", [](auto& b) { b.resize(b.size() + 48, 0x11); }, 0},
        {"slot count", [](auto& b) { PutInt32(b, 29, 4); }, VDB_HEADERCORRUPT},
        {"free record beyond the slots", [](auto& b) { PutInt32(b, 25, 3); }, VDB_HEADERCORRUPT},
        {"free record negative", [](auto& b) { PutInt32(b, 25, -1); }, VDB_HEADERCORRUPT},
        {"BLOB field count", [](auto& b) { PutUInt16(b, 49, 1); }, VDB_HEADERCORRUPT},
    };
    Make(Fields());
    {
        auto file = NewFile();
        file->Open();
        Append(*file, 2);
    }
    const std::vector<uint8_t> good = ReadBytes(Path);
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.Damage(bytes);
        WriteBytes(Path, bytes);
        auto file = NewFile();
        // These damages do not stop an open, which makes fewer checks; VerifyHeader is the step
        // that raises them.
        file->Open();
        EXPECT_EQ(ErrorCodeOf([&] { file->VerifyHeader(); }), c.Expected) << c.What;
    }
}

// One damage at a time: the check-only texts, the repair texts, and whether
// a second check finds the header sound. The table has two records of 48
// bytes: "Nombre" (string of 10, offset 25) and "Edad" (integer, offset 37).
TEST_F(DataFiles, RepairLogTexts) {
    using TDamage = std::function<void(std::vector<uint8_t>&)>;
    // Builds a damage for descriptor i, counted from 1: field 2 starts at 512 + 768 = 1280. The
    // bytes are copied into a real TFieldDesc and back, which avoids treating raw bytes as an
    // object. The inner lambda outlives this call and so captures by value.
    auto field = [](int i, std::function<void(TFieldDesc&)> change) -> TDamage {
        return [=](std::vector<uint8_t>& bytes) {
            TFieldDesc desc;
            std::memcpy(&desc, bytes.data() + 512 + 768 * (i - 1), sizeof desc);
            change(desc);
            std::memcpy(bytes.data() + 512 + 768 * (i - 1), &desc, sizeof desc);
        };
    };
    const std::string fixed = ", error fixed";
    // Sixty letters are what the log shows of a name whose length byte says 61.
    const std::string sixty(60, 'E');
    // The log lists are compared whole, so order and number of texts count too. In the record size
    // case a stored 56 does not divide the 96 slot bytes and gives the wrong count, hence three
    // texts; with 48 restored, 96 / 48 is 2 and the other two vanish. In the value texts case "99"
    // is a valid maximum and is not logged. An error that cannot be fixed either stays in the
    // header and is found again, as type 0 is, or makes the whole repair refuse.
    const struct {
        const char* What;
        TDamage Damage;
        std::vector<std::string> Check;
        std::vector<std::string> Repair;
        bool SoundAfterRepair;  // false and no repair run when the repair refuses
        bool Refused = false;
    } cases[] = {
        {"blank name", field(1, [](auto& d) { d.SetName(""); }),
         {"Invalid field name (blank) for field # 1 in table header"},
         {"Invalid field name (blank) for field # 1 in table header" + fixed}, true},
        {"first character", field(2, [](auto& d) { d.SetName("2Edad"); }),
         {"Invalid field name (first character) for field 2Edad in table header"},
         {"Invalid field name (first character) for field 2Edad in table header" + fixed}, true},
        {"too long", field(2, [&](auto& d) { d.SetName(sixty); d.Name[0] = 61; }),
         {"Invalid field name (too long) for field " + sixty + " in table header"},
         {"Invalid field name (too long) for field " + sixty + " in table header" + fixed}, true},
        // The first of the two is renamed "1Nombre", which no longer clashes
        // but, starting with a digit, is found again by the next check.
        {"duplicate", field(2, [](auto& d) { d.SetName("nombre"); }),
         {"Invalid field name (duplicate) for field Nombre in table header",
          "Invalid field name (duplicate) for field nombre in table header"},
         {"Invalid field name (duplicate) for field Nombre in table header" + fixed}, false},
        {"integer with a length", field(2, [](auto& d) { d.Size = 4; }),
         {"Invalid field length for field Edad in table header"},
         {"Invalid field length for field Edad in table header" + fixed}, true},
        {"value texts", field(2, [](auto& d) { d.SetDefault("doce"); d.SetMinimum("1.5"); d.SetMaximum("99"); }),
         {"Invalid default value for field Edad in table header", "Invalid minimum value for field Edad in table header"},
         {"Invalid default value for field Edad in table header" + fixed,
          "Invalid minimum value for field Edad in table header" + fixed}, true},
        {"decimals", field(2, [](auto& d) { d.Scale = 2; }),
         {"Invalid field decimals for field Edad in table header"},
         {"Invalid field decimals for field Edad in table header" + fixed}, true},
        {"offset", field(2, [](auto& d) { d.Offset = 38; }),
         {"Invalid field offset for field Edad in table header"},
         {"Invalid field offset for field Edad in table header" + fixed}, true},
        {"field number", field(2, [](auto& d) { d.FieldNo = 5; }),
         {"Invalid field number for field Edad in table header"},
         {"Invalid field number for field Edad in table header" + fixed}, true},
        // Checked with the stored size, the slots also look misaligned and
        // miscounted; the repaired size makes them right again.
        {"record size", [](auto& b) { PutUInt16(b, 45, 56); },
         {"Invalid physical record length in table header",
          "Physical records not aligned on even record size boundaries", "Physical record count not correct"},
         {"Invalid physical record length in table header" + fixed}, true},
        {"one byte too long", [](auto& b) { b.push_back(0x55); },
         {"Physical records not aligned on even record size boundaries"},
         {"Physical records not aligned on even record size boundaries" + fixed}, true},
        {"slot count", [](auto& b) { PutInt32(b, 29, 5); }, {"Physical record count not correct"},
         {"Physical record count not correct" + fixed}, true},
        {"free record", [](auto& b) { PutInt32(b, 25, 9); }, {"Invalid next free record pointer"},
         {"Invalid next free record pointer" + fixed}, true},
        {"BLOB field count", [](auto& b) { PutUInt16(b, 49, 1); }, {"Invalid BLOB field count in table header"},
         {"Invalid BLOB field count in table header" + fixed}, true},
        // The stored offsets and data sizes agree with the record size: the
        // layout stays, and only the damaged value is reported or fixed.
        {"type 0", field(2, [](auto& d) { d.DataType = 0; }),
         {"Invalid field data type (Unknown) for field Edad in table header"},
         {"Invalid field data type (Unknown) for field Edad in table header, error cannot be fixed"}, false},
        // A sized type of length 0 leaves no sound choice (the size or the
        // type may be the damaged byte): the repair says so and writes nothing.
        {"string of 0", field(1, [](auto& d) { d.Size = 0; }),
         {"Invalid field length for field Nombre in table header (0)"},
         {"Invalid field length for field Nombre in table header (0), error cannot be fixed"}, false, true},
        {"integer read as a string", field(2, [](auto& d) { d.DataType = TYPE_STRING; }),
         {"Invalid field length for field Edad in table header (0)"},
         {"Invalid field length for field Edad in table header (0), error cannot be fixed"}, false, true},
        {"name length past the name", field(2, [](auto& d) { d.Name[0] = 200; }),
         {"Invalid field name (too long) for field Edad in table header"},
         {"Invalid field name (too long) for field Edad in table header, error cannot be fixed"}, false, true},
        {"string of 600", field(1, [](auto& d) { d.Size = 600; }),
         {"Invalid field length for field Nombre in table header (600)"},
         {"Invalid field length for field Nombre in table header (600)" + fixed}, true},
    };
    Make(Fields());
    {
        auto file = NewFile();
        file->Open();
        Append(*file, 2);
    }
    const std::vector<uint8_t> good = ReadBytes(Path);
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.Damage(bytes);
        WriteBytes(Path, bytes);
        Table.Log.clear();
        {
            auto file = NewFile();
            file->Open();
            // With true the header is examined but not altered. The result tells whether it was
            // found sound, so it is false here even though nothing failed.
            EXPECT_FALSE(file->RepairHeader(nullptr, true)) << c.What;
            EXPECT_EQ(Table.Log, c.Check) << c.What;
        }
        EXPECT_EQ(ReadBytes(Path), bytes) << c.What << ": a check changes nothing";
        Table.Log.clear();
        if (c.Refused) {
            auto file = NewFile();
            file->Open();
            // The reason is logged before the error is raised, so the caller can read which field
            // stopped the repair.
            EXPECT_EQ(ErrorCodeOf([&] { file->RepairHeader(nullptr, false); }), VDB_HEADERCORRUPT) << c.What;
            EXPECT_EQ(Table.Log, c.Repair) << c.What;
            // Closing comes before the comparison, so that a write made on closing would show up
            // as well.
            file->Close();
            EXPECT_EQ(ReadBytes(Path), bytes) << c.What << ": a refused repair changes nothing";
            continue;
        }
        {
            auto file = NewFile();
            file->Open();
            // A repair also returns false when it has fixed what it found: the result speaks of
            // the header as it was met. Whether the repair worked is seen by checking again.
            EXPECT_FALSE(file->RepairHeader(nullptr, false)) << c.What;
            EXPECT_EQ(Table.Log, c.Repair) << c.What;
            // The repair works in memory and marks both header and descriptors as changed,
            // whichever of them was damaged. The caller must write both, as done below; without
            // that the file keeps its damage.
            EXPECT_TRUE(file->HeaderModified() && file->DescriptorsChanged()) << c.What;
            EXPECT_EQ(file->GetFreeRecord(), file->GetNextRecord()) << c.What << ": the chain is emptied";
            file->WriteHeader(false);
            file->WriteFieldDescs();
        }
        Table.Log.clear();
        // A new object reads the header back from disk, so this check judges what was written and
        // not what the repair left in memory.
        auto file = NewFile();
        file->Open();
        EXPECT_EQ(file->RepairHeader(nullptr, true), c.SoundAfterRepair) << c.What;
    }
}

TEST_F(DataFiles, EncryptedTable) {
    // The digest returned for the password is passed on to the creation of the table; a later open
    // compares the password of the table with it.
    const TDigest check = Table.UsePassword("Contraseña");
    {
        auto file = NewFile();
        MakeDataFile(*file, Path, Fields(), 512, 1024, &check);
    }
    {
        auto file = NewFile();
        file->Open();
        Append(*file, 1);
        TBuffer* buffer = nullptr;
        ASSERT_TRUE(file->GetBlock(nullptr, 0, 1, false, DirectionNone, buffer));
        // The text of "Nombre" starts at 26, one past its NULL byte at 25.
        std::memcpy(buffer->Data() + 26, "Ana", 3);
        // Append has already flushed this slot, so without the mark the new text would stay in the
        // cache and miss the file.
        buffer->Dirty = true;
        file->ReleaseBlock(buffer);
        file->FlushBuffers(false);
    }
    const std::vector<uint8_t> bytes = ReadBytes(Path);
    EXPECT_EQ(bytes[8], 6);  // the header stays readable
    EXPECT_EQ(bytes[172], 1);
    // The whole file is searched as one string, zero bytes included, so a plain copy would be
    // found wherever it stood.
    const std::string all(bytes.begin(), bytes.end());
    EXPECT_EQ(all.find("Nombre"), std::string::npos);  // descriptors enciphered
    EXPECT_EQ(all.find("Ana"), std::string::npos);     // records too
    {
        auto file = NewFile();
        file->Open();
        EXPECT_EQ(file->GetFieldDesc(1)->GetName(), "Nombre");
        TBuffer* buffer = nullptr;
        ASSERT_TRUE(file->GetBlock(nullptr, 0, 1, false, DirectionNone, buffer));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer->Data()) + 26, 3), "Ana");
        file->ReleaseBlock(buffer);
    }
    // The file is unchanged; with another password the stored digest does not match, and the open
    // itself is refused before a field can be read.
    Table.UsePassword("otra");
    auto file = NewFile();
    EXPECT_EQ(ErrorCodeOf([&] { file->Open(); }), VDB_NOTSUFFTABLERIGHTS);
}

// A walk over an encrypted table larger than the cache, made twice: the
// second walk finds every slot's bytes as the first left them and deciphers
// nothing again; a slot another writer changed in between is deciphered anew
// and read as written, never as it was kept.
TEST_F(DataFiles, EncryptedSlotsAreDecipheredAgainOnlyWhenTheirBytesChanged) {
    constexpr int32_t kRecords = 600;  // more than the cache holds
    const TDigest check = Table.UsePassword("Contraseña");
    {
        auto file = NewFile();
        MakeDataFile(*file, Path, Fields(), 512, 1024, &check);
    }
    // Names run from "N1001" to "N1600". The fixed length of five lets one replace another
    // completely and lets the reader take five bytes without looking for an end.
    auto nameOf = [](int32_t n) { return "N" + std::to_string(1000 + n); };
    auto writeName = [&](TDataFile& file, int32_t n, const std::string& name) {
        TBuffer* buffer = nullptr;
        ASSERT_TRUE(file.GetBlock(nullptr, 0, n, false, DirectionNone, buffer));
        std::memcpy(buffer->Data() + 26, name.data(), name.size());
        buffer->Dirty = true;
        file.ReleaseBlock(buffer);
    };
    {
        auto file = NewFile();
        file->Open();
        Append(*file, kRecords);
        for (int32_t n = 1; n <= kRecords; ++n) writeName(*file, n, nameOf(n));
        file->FlushBuffers(false);
    }
    // The counter is set up after the table is filled, so the work of the writer is not counted.
    TCountingDecipher counting(Engine);
    auto reader = NewFile();
    reader->Open();
    // The walks prove something only if the cache cannot hold all the slots. A second walk without
    // deciphering must then come from the kept images and not from cached blocks.
    ASSERT_LT(reader->BufferLimit(), static_cast<std::size_t>(kRecords));
    auto nameIn = [&](int32_t n) {
        TBuffer* buffer = nullptr;
        // EXPECT is used since ASSERT returns without a value and cannot stand in a function that
        // returns one.
        EXPECT_TRUE(reader->GetBlock(nullptr, 0, n, true, DirectionForward, buffer));
        std::string name(reinterpret_cast<const char*>(buffer->Data()) + 26, 5);
        reader->ReleaseBlock(buffer);
        return name;
    };
    auto walk = [&] {
        for (int32_t n = 1; n <= kRecords; ++n) ASSERT_EQ(nameIn(n), nameOf(n));
    };
    walk();
    // A slot of 48 bytes is six Blowfish blocks of eight bytes, so the walk deciphers several
    // blocks for a record and the count passes the number of records.
    EXPECT_GT(counting.Blocks, kRecords);
    counting.Blocks = 0;
    walk();
    EXPECT_EQ(counting.Blocks, 0);

    {
        auto writer = NewFile();
        writer->Open();
        writeName(*writer, 5, "Zoe00");
        writer->FlushBuffers(false);
    }
    // The reader was open during the write and held an older image of this slot, yet it must give
    // the new text.
    EXPECT_EQ(nameIn(5), "Zoe00");
    EXPECT_GT(counting.Blocks, 0);

    // The same from another process, between two walks.
    ASSERT_EQ(InChild([&] {
                  auto writer = NewFile();
                  writer->Open();
                  writeName(*writer, 9, "Zoe09");
                  writer->FlushBuffers(false);
                  return true;
              }),
              0);
    counting.Blocks = 0;
    for (int32_t n = 1; n <= kRecords; ++n) ASSERT_EQ(nameIn(n), n == 5 ? "Zoe00" : n == 9 ? "Zoe09" : nameOf(n)) << n;
    EXPECT_GT(counting.Blocks, 0);
    // One slot costs at most 48 / 8 = 6 blocks. Slot 5 no longer adds to this, as its new image
    // was kept when it was read above.
    EXPECT_LE(counting.Blocks, reader->GetRecordSize() / 8) << "the changed slot only";

    // Closed and opened again (a table its directory closed and opens
    // anew), the file deciphers only the slot changed while it was closed.
    reader->Close();
    {
        auto writer = NewFile();
        writer->Open();
        writeName(*writer, 7, "Zoe07");
        writer->FlushBuffers(false);
    }
    auto again = NewFile();
    // The order is fixed: the old file is closed, its kept slots are taken, and they are offered
    // to the new object before it opens.
    again->OfferKeptSlots(reader->TakeKeptSlots());
    again->Open();
    // nameIn holds a reference to the variable reader, so after the move it reads through the
    // reopened file.
    reader = std::move(again);
    counting.Blocks = 0;
    for (int32_t n = 1; n <= kRecords; ++n)
        ASSERT_EQ(nameIn(n), n == 5 ? "Zoe00" : n == 7 ? "Zoe07" : n == 9 ? "Zoe09" : nameOf(n)) << n;
    EXPECT_GT(counting.Blocks, 0);
    EXPECT_LE(counting.Blocks, reader->GetRecordSize() / 8) << "the changed slot only";
}

// A kept plain image stands for the slot only while the file holds the very
// image it came from: one byte changed anywhere in the enciphered slot (its
// first block, a middle one, its last) and the slot is deciphered from the
// file, as a file keeping nothing reads it.
TEST_F(DataFiles, AKeptSlotIsNotServedForAnImageChangedInAnyByte) {
    constexpr int32_t kRecords = 8;
    constexpr int32_t kChanged = 3;
    const TDigest check = Table.UsePassword("Contraseña");
    {
        auto file = NewFile();
        MakeDataFile(*file, Path, Fields(), 512, 1024, &check);
    }
    {
        auto file = NewFile();
        file->Open();
        Append(*file, kRecords);
        for (int32_t n = 1; n <= kRecords; ++n) {
            TBuffer* buffer = nullptr;
            ASSERT_TRUE(file->GetBlock(nullptr, 0, n, false, DirectionNone, buffer));
            std::memcpy(buffer->Data() + 26, ("N" + std::to_string(1000 + n)).data(), 5);
            buffer->Dirty = true;
            file->ReleaseBlock(buffer);
        }
        file->FlushBuffers(false);
    }
    // Copies the whole deciphered slot while the block is pinned; once it is released, the buffer
    // may be used for another slot.
    auto slotOf = [](TDataFile& file, int32_t n) {
        TBuffer* buffer = nullptr;
        EXPECT_TRUE(file.GetBlock(nullptr, 0, n, false, DirectionNone, buffer));
        std::vector<uint8_t> slot(buffer->Data(), buffer->Data() + file.GetRecordSize());
        file.ReleaseBlock(buffer);
        return slot;
    };
    auto fresh = NewFile();
    fresh->Open();
    const int32_t size = fresh->GetRecordSize();
    // Slot 3 begins at 2048 + 2 * 48 = 2144. The place is worked out from the open file because
    // the test changes the bytes on disk directly.
    const int64_t slotAt = fresh->GetBlocksOffset() + static_cast<int64_t>(kChanged - 1) * size;
    const std::vector<uint8_t> unchanged = slotOf(*fresh, kChanged + 1);
    fresh->Close();

    // For a slot of 48 bytes these are the bytes 0, 24 and 47.
    for (const int32_t at : {0, size / 2, size - 1}) {
        SCOPED_TRACE(at);
        auto reader = NewFile();
        reader->Open();
        // Reading all the slots is what fills the set of kept images that is taken after the
        // close.
        for (int32_t n = 1; n <= kRecords; ++n) slotOf(*reader, n);
        reader->Close();
        const TDataFile::TKeptSlots kept = reader->TakeKeptSlots();
        ASSERT_FALSE(kept.Slots.empty());

        std::vector<uint8_t> bytes = ReadBytes(Path);
        const uint8_t original = bytes[static_cast<std::size_t>(slotAt + at)];
        // Flipping one bit gives a byte that is sure to differ from the one before, whatever the
        // cipher had put there.
        const uint8_t changed = original ^ 0x10;
        testing::WriteBytesAt(Path, slotAt + at, &changed, 1);
        fresh = NewFile();
        fresh->Open();
        // The changed cipher bytes decipher to some other plain text. What it is does not matter:
        // the file with nothing kept supplies the value that the other must match.
        const std::vector<uint8_t> expected = slotOf(*fresh, kChanged);
        fresh->Close();

        auto again = NewFile();
        again->OfferKeptSlots(kept);
        again->Open();
        // Counting starts after the open, which has descriptors of its own to decipher. The
        // untouched neighbour is read first, while the count must still be 0; after the changed
        // slot it cannot tell the two apart.
        TCountingDecipher counting(Engine);
        EXPECT_EQ(slotOf(*again, kChanged + 1), unchanged);
        EXPECT_EQ(counting.Blocks, 0) << "an unchanged slot comes from what was kept";
        EXPECT_EQ(slotOf(*again, kChanged), expected);
        EXPECT_GT(counting.Blocks, 0);
        again->Close();
        // The byte is put back, so the next position is tested with one changed byte and not two.
        testing::WriteBytesAt(Path, slotAt + at, &original, 1);
    }
}

// Slots are kept deciphered only while every slot of the file fits the
// bound of kept images: a file one slot larger keeps none, and a file that
// grows past the bound forgets what it kept.
TEST_F(DataFiles, SlotsAreKeptOnlyWhileEverySlotOfTheFileFitsTheBound) {
    constexpr int32_t kRecords = 600;  // more than the cache holds
    const TDigest check = Table.UsePassword("Contraseña");
    {
        auto file = NewFile();
        MakeDataFile(*file, Path, Fields(), 512, 1024, &check);
        file->Open();
        Append(*file, kRecords);
    }
    TCountingDecipher counting(Engine);
    auto walk = [&](TDataFile& file) {
        // The count starts again with the walk, so after two walks it tells of the second alone.
        counting.Blocks = 0;
        for (int32_t n = 1; n <= file.GetBlockCount(); ++n) {
            TBuffer* buffer = nullptr;
            ASSERT_TRUE(file.GetBlock(nullptr, 0, n, true, DirectionForward, buffer));
            // Append numbered the records in slot order, so the ID proves that the right slot was
            // served, whether kept or deciphered.
            ASSERT_EQ(static_cast<TRecord*>(buffer)->GetRecordID(), n);
            file.ReleaseBlock(buffer);
        }
    };
    // A kept slot costs its plain image and a tag, and the bound must be reckoned with both. With
    // the record size alone, fewer slots would fit than the cases say.
    auto slotBytes = [&](TDataFile& file) {
        return static_cast<std::size_t>(file.GetRecordSize()) + TDataFile::SlotTagSize;
    };
    const struct {
        const char* What;
        int32_t Fitting;  // slots the bound holds
        bool Kept;
    } cases[] = {
        {"every slot fits", kRecords, true},
        {"one slot too many", kRecords - 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        auto reader = NewFile();
        reader->Open();
        ASSERT_LT(reader->BufferLimit(), static_cast<std::size_t>(kRecords));
        // The bound is set after the open because it is worked out from the record size, and
        // before the walk, when slots begin to be kept.
        Engine.SetKeptSlotBytes(slotBytes(*reader) * static_cast<std::size_t>(c.Fitting));
        walk(*reader);
        walk(*reader);
        if (c.Kept)
            EXPECT_EQ(counting.Blocks, 0);
        else
            EXPECT_EQ(counting.Blocks, kRecords * reader->GetRecordSize() / 8);
        reader->Close();
        EXPECT_EQ(reader->TakeKeptSlots().Slots.empty(), !c.Kept);
    }

    auto reader = NewFile();
    reader->Open();
    // The last case left the bound at 599 slots, so it is set again to hold exactly the 600 of the
    // file.
    Engine.SetKeptSlotBytes(slotBytes(*reader) * kRecords);
    walk(*reader);
    walk(*reader);
    EXPECT_EQ(counting.Blocks, 0);
    // The file now has 601 slots and is one past the bound, although the reader was already
    // keeping images.
    Append(*reader, 1);
    walk(*reader);
    // At least the 3600 blocks of the old slots are deciphered again; the walk now covers slot 601
    // too, so the count has no exact value here.
    EXPECT_GE(counting.Blocks, kRecords * reader->GetRecordSize() / 8) << "what was kept is forgotten";
    reader->Close();
    EXPECT_TRUE(reader->TakeKeptSlots().Slots.empty());
}

TEST_F(DataFiles, RecordHashLeavesBlobReferencesOut) {
    Make(Fields(true));
    auto file = NewFile();
    file->Open();
    std::vector<uint8_t> slot(static_cast<std::size_t>(file->GetRecordSize()), 0);
    // A 1 in the NULL byte marks the string as filled; the text follows at 26.
    slot[25] = 1;
    std::memcpy(slot.data() + 26, "Ana", 3);
    const TFieldDesc& blob = *file->GetFieldDesc(3);
    const TDigest before = file->ComputeRecordHash(slot.data());
    // The NULL byte of the BLOB field is changed along with its reference and revision, and none
    // of the three may alter the hash.
    slot[blob.Offset] = 1;
    slot[blob.Offset + 1] = 7;  // a BLOB reference and revision
    slot[blob.Offset + 5] = 3;
    EXPECT_EQ(file->ComputeRecordHash(slot.data()), before);
    // "Ana" becomes "Aba". A hash that ignored too much would pass the check above, and this one
    // catches it.
    slot[27] = 'b';
    EXPECT_NE(file->ComputeRecordHash(slot.data()), before);
    // Without BLOB fields the digest is that of the bytes from offset 25.
    file->Close();
    Make(Fields());
    auto plain = NewFile();
    plain->Open();
    std::vector<uint8_t> other(static_cast<std::size_t>(plain->GetRecordSize()), 0x5A);
    // 48 - 25 = 23 bytes are hashed, the six rounding bytes from 42 on included. The prefix stays
    // out, as it holds the hash itself, besides the status, link and ID.
    EXPECT_EQ(plain->ComputeRecordHash(other.data()), MD5OfBuffer(other.data() + 25, other.size() - 25));
}

// Record locks of two users of one process and of another process; adjacent
// records, the whole-table lock and semaphores.
TEST_F(DataFiles, RecordLocks) {
    Make(Fields());
    auto a = NewFile();
    auto b = NewFile();
    a->Open();
    b->Open();
    EXPECT_EQ(a->LockRecord(7), TLockResult::Granted);
    // A lock belongs to the open file and not to the process, so a second object in the same
    // process is turned away too.
    EXPECT_EQ(b->LockRecord(7), TLockResult::Busy);
    // Records 6 and 8 are free although 7 is held: the lock on a record does not spill over to its
    // neighbours.
    EXPECT_EQ(b->LockRecord(6), TLockResult::Granted);
    EXPECT_EQ(b->LockRecord(8), TLockResult::Granted);
    EXPECT_EQ(b->LockAllRecords(), TLockResult::Busy);
    EXPECT_EQ(b->LockSemaphore(1), TLockResult::Granted);  // the semaphores lie below the table lock
    EXPECT_EQ(a->LockSemaphore(1), TLockResult::Busy);
    EXPECT_EQ(a->LockSemaphore(1024), TLockResult::Granted);
    // Semaphores run from 1 to 1024 and records from 1 to 200,000,000. A number outside the range
    // gives Failed, not Busy, so that a caller does not wait for a lock that cannot be had.
    EXPECT_EQ(a->LockSemaphore(1025), TLockResult::Failed);
    EXPECT_EQ(a->LockRecord(0), TLockResult::Failed);
    EXPECT_EQ(a->LockRecord(200'000'001), TLockResult::Failed);
    // The child starts an engine of its own on the same lock file name and opens the table as an
    // unrelated program would. The result is 0 when the lock was granted and 1 when it was not;
    // what it gained does not outlast the child.
    auto otherProcessLocks = [&](int32_t record) {
        return InChild([&] {
            TDataEngine engine;
            engine.StartEngine("vdb.lck");
            TDataFile theirs(nullptr, engine);
            theirs.Name = Path;
            theirs.Open();
            return theirs.LockRecord(record) == TLockResult::Granted;
        });
    };
    EXPECT_EQ(otherProcessLocks(7), 1);
    EXPECT_EQ(otherProcessLocks(9), 0);
    EXPECT_TRUE(a->UnlockRecord(7));
    // The second release finds no lock of this file and says so by returning false.
    EXPECT_FALSE(a->UnlockRecord(7));
    EXPECT_EQ(otherProcessLocks(7), 0);
    EXPECT_TRUE(b->UnlockRecord(6));
    EXPECT_TRUE(b->UnlockRecord(8));
    // This succeeds once b has given up 6 and 8 and the child is gone. The semaphore b still holds
    // does not stand in the way of the table lock.
    EXPECT_EQ(a->LockAllRecords(), TLockResult::Granted);
    // The table lock reaches up to the last permitted record, although the table has no records at
    // all.
    EXPECT_EQ(b->LockRecord(200'000'000), TLockResult::Busy);
    EXPECT_TRUE(a->UnlockAllRecords());
    EXPECT_EQ(b->LockRecord(200'000'000), TLockResult::Granted);
}

// Plays back a prepared reply, one value for a call and in the order they were added. Asking for
// more values than there are raises an error, so a reader that takes one too many is noticed.
class TReply : public TReplyReader {
public:
    int32_t ReadReplyValue(void* dest, int32_t capacity) override {
        if (Next == Values.size()) GetDataEngine().RaiseError(VDB_UNCOMPRESS);
        const std::vector<uint8_t>& value = Values[Next++];
        // No more than the capacity is copied, but the full length is returned. The reader can
        // thus tell a value that is too long or too short from one that fits.
        std::memcpy(dest, value.data(), std::min<std::size_t>(value.size(), static_cast<std::size_t>(capacity)));
        return static_cast<int32_t>(value.size());
    }
    template <typename T>
    void Add(const T& value) {
        // Stores the value as its bytes in memory, which suits plain types such as the integers
        // and the double used below.
        const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
        Values.emplace_back(bytes, bytes + sizeof value);
    }
    std::vector<std::vector<uint8_t>> Values;
    std::size_t Next = 0;
};

TEST_F(DataFiles, RemoteHeader) {
    Make(Fields());
    const std::vector<uint8_t> bytes = ReadBytes(Path);
    // Lays out the reply in the order the reader expects: the header, a text, then the
    // descriptors. They are all copies of the first one, cut to descLength, and the count in the
    // header is set to match their number.
    auto reply = [&](int32_t fieldCount, std::size_t descLength) {
        TReply r;
        std::vector<uint8_t> header(bytes.begin(), bytes.begin() + 512);
        PutUInt16(header, 47, static_cast<uint16_t>(fieldCount));
        r.Values.push_back(header);
        r.Values.push_back({'c', 'l', 'a', 'v', 'e'});
        for (int32_t i = 0; i < fieldCount; ++i)
            r.Values.emplace_back(bytes.begin() + 512, bytes.begin() + 512 + static_cast<std::ptrdiff_t>(descLength));
        return r;
    };
    Table.Remote = true;
    TDataFile file(&Table, Engine);
    TReply good = reply(1, 768);
    EXPECT_EQ(file.LoadRemoteHeader(good, 42500), "clave");
    EXPECT_EQ(file.GetFieldDesc(1)->GetName(), "Nombre");
    TReply older = reply(1, 768);
    // With 41500 as the second argument the reader expects no text after the header, so the value
    // is taken out. If it asked for one all the same, it would take the descriptor for the text.
    older.Values.erase(older.Values.begin() + 1);
    EXPECT_EQ(file.LoadRemoteHeader(older, 41500), "");
    TReply shortDesc = reply(1, 700);
    // 700 bytes arrive where a descriptor has 768, and the returned length gives that away.
    EXPECT_EQ(ErrorCodeOf([&] { file.LoadRemoteHeader(shortDesc, 42500); }), VDB_HEADERCORRUPT);
    TReply tooMany = reply(1025, 768);
    EXPECT_EQ(ErrorCodeOf([&] { file.LoadRemoteHeader(tooMany, 42500); }), VDB_HEADERCORRUPT);
    // The 1 is from the last good reply. Both refused replies were turned down before they
    // replaced the fields already held.
    EXPECT_EQ(file.GetFieldCount(), 1);  // a refused reply changes nothing
    TReply counters;
    // The four values are read in this order: the last slot number, the last automatic number, the
    // time of the last update and the record count. The first is 9 and the next record therefore
    // 10; with 8 records in 9 slots, the two counts cannot be mistaken for each other.
    counters.Add(int32_t{9});
    counters.Add(int32_t{44});
    counters.Add(double{DateDelta + 1.5});
    counters.Add(int32_t{8});
    file.LoadRemoteCounters(counters);
    EXPECT_EQ(file.GetNextRecord(), 10);
    EXPECT_EQ(file.GetLastAutoInc(), 44);
    EXPECT_DOUBLE_EQ(file.GetLastUpdated(), DateDelta + 1.5);
    EXPECT_EQ(file.GetRecordCount(), 8);
}

}  // namespace
}  // namespace vesora
