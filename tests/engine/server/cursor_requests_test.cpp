// The main port's cursor, record, lock, BLOB and filter requests through the
// project's own client, against the same work done on a local session.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <random>

#include "engine/core/request_codes.h"
#include "engine/server/request_support.h"
#include "platform/os/utf8_text.h"
#include "tests/engine/server/main_port_fixture.h"

namespace vesora::testing {
namespace {

using CursorRequests = TMainPort;

// The order of insertion differs from the order of names, so a walk that follows insertion cannot
// pass for an index walk. The ages are all different, which lets a search by 22 mean Zoé alone,
// and exactly three of them are 40 or more.
const std::vector<std::pair<std::string, int32_t>> People = {
    {"Élodie", 31}, {"Bruno", 45}, {"Zoé", 22}, {"Amandine", 58}, {"Yann", 37}, {"Chloé", 19}, {"Marc", 64}};

// Builds the expected walk in the "name/age" form that Names gives. Pairs compare by name first
// and std::string compares bytes as unsigned, so the result runs Amandine, Bruno, Chloé, Marc,
// Yann, Zoé, Élodie.
std::vector<std::string> SortedPeople() {
    std::vector<std::pair<std::string, int32_t>> sorted = People;
    // The index orders bytes (locale 0): "É" sorts after the ASCII letters.
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::string> names;
    for (const auto& [name, age] : sorted)
        names.push_back(name + "/" + std::to_string(age));
    return names;
}

TEST_F(CursorRequests, WalksSearchesAndRangesLikeTheIndexOrder) {
    TServedClient ana(Harness, "ana");
    TDataDirectory& datos = ana.Open("Datos");
    auto cursor = ana.Cursor(datos, "Clientes");
    for (const auto& [name, age] : People)
        Append(*cursor, name, age);

    const std::vector<std::string> sorted = SortedPeople();
    EXPECT_EQ(Names(*cursor), sorted);
    std::vector<std::string> backward;
    // The backward walk hands out raw record buffers. Each is put into a TRow of the same cursor,
    // which decodes its fields into the "name/age" form.
    for (auto& bytes : WalkBackward(*cursor)) {
        TRow row(*cursor);
        row.Bytes = bytes;
        backward.push_back(row.GetText("Nombre") + "/" + std::to_string(row.GetInt("Edad")));
    }
    // Exactly the forward list reversed, from Élodie/31 down to Amandine/58, so no record is
    // skipped or repeated at either end.
    EXPECT_EQ(backward, std::vector<std::string>(sorted.rbegin(), sorted.rend()));
    EXPECT_EQ(cursor->GetRecordCount(), static_cast<int32_t>(People.size()));

    // A search by key, with and without the record.
    TRow key(*cursor);
    key.Text("Nombre", "Marc");
    TRow found(*cursor);
    EXPECT_TRUE(cursor->FindKey(false, key.Data(), found.Data(), 0, false, 0));
    EXPECT_EQ(found.GetInt("Edad"), 64);
    key.Text("Nombre", "Nadie");
    // With nullptr for the record, the answer is only whether the key exists.
    EXPECT_FALSE(cursor->FindKey(false, key.Data(), nullptr, 0, false, 0));

    // Locate by a field that no index leads with.
    TRow values(*cursor);
    values.Int("Edad", 22);
    const uint16_t edad = EdadNo;
    // Locate takes a count of fields and a pointer to their numbers, so a single field is passed
    // as 1 and the address of its number.
    EXPECT_TRUE(cursor->Locate(1, &edad, found.Data(), 0, false, values.Data()));
    EXPECT_EQ(found.GetText("Nombre"), "Zoé");
    // The first characters of an accented text count in characters, through
    // the index (case kept) and by a scan (case-blind).
    const uint16_t nombre = NombreNo;
    // The pairs show which differences count: "élo" misses "Élodie" while case is kept, "ÉLO"
    // finds it when case is ignored, and "Elo" misses even then, because an accent is not a matter
    // of case.
    const struct {
        const char* Text;
        bool CaseInsensitive;
        const char* Found;  // nullptr: a miss
    } prefixes[] = {{"Élo", false, "Élodie"}, {"élo", false, nullptr}, {"ÉLO", true, "Élodie"},
                    {"Chloé", false, "Chloé"}, {"Elo", true, nullptr}};
    for (const auto& p : prefixes) {
        SCOPED_TRACE(p.Text);
        values.Text("Nombre", p.Text);
        // "Élo" is four bytes in UTF-8 but three characters. A byte count here would ask for one
        // character more than the prefix has.
        const auto length = static_cast<int16_t>(Utf8Length(p.Text));
        EXPECT_EQ(cursor->Locate(1, &nombre, found.Data(), length, p.CaseInsensitive, values.Data()),
                  p.Found != nullptr);
        // The record buffer is checked only after a hit. After a miss it may still hold the record
        // of an earlier search.
        if (p.Found != nullptr) {
            EXPECT_EQ(found.GetText("Nombre"), p.Found);
        }
    }

    // An open start and a real end: from the first record to the end key.
    TRow end(*cursor);
    end.Text("Nombre", "Chloé");
    // A null start with a count of 0 leaves the lower side open, and one key field bounds the
    // upper side. The bound is inclusive, since Chloé herself is in the result.
    cursor->SetRange(false, nullptr, 0, end.Data(), 1);
    EXPECT_EQ(Names(*cursor), (std::vector<std::string>{"Amandine/58", "Bruno/45", "Chloé/19"}));
    cursor->ResetRange();
    EXPECT_EQ(Names(*cursor).size(), People.size());

    // Record numbers and a second cursor moved onto the first one's record.
    EXPECT_TRUE(cursor->SetToRecNo(2));
    // Record numbers start at 1 and follow the index order, so 2 is Bruno, although he was also
    // appended second.
    EXPECT_EQ(cursor->GetRecNo(), 2);
    auto second = ana.Cursor(datos, "Clientes");
    // The second cursor has done no navigation of its own, so the record it reads below can only
    // come from the first one's position.
    second->SetToCursor(*cursor);
    TRow current(*second);
    EXPECT_EQ(second->GetCurRecord(current.Data(), false), 0);
    EXPECT_EQ(current.GetText("Nombre"), "Bruno");
}

TEST_F(CursorRequests, ReadAheadReturnsGroupsUpToTheEnd) {
    TServedClient ana(Harness, "ana");
    TDataDirectory& datos = ana.Open("Datos");
    auto cursor = ana.Cursor(datos, "Clientes");
    for (const auto& [name, age] : People)
        Append(*cursor, name, age);
    // On the third-to-last record, five reads forward: two records, then the end.
    ASSERT_TRUE(cursor->SetToRecNo(static_cast<int32_t>(People.size()) - 2));
    // The buffer has room for the largest key, but only GetKeySize bytes of it go into the
    // request.
    std::array<uint8_t, MaxKeySize> bookmark{};
    cursor->GetBookmark(bookmark.data());
    TRemoteCall call(ana.Session(), REQUEST_GETNEXTRECORD);
    call.AddInt32(cursor->GetRemoteHandle()).Add(bookmark.data(), cursor->GetKeySize());
    // The position travels with the request as the key and the two end flags, followed by the
    // number of reads wanted. Record 5 of 7 leaves two to read, so asking for 5 must run into the
    // end.
    call.AddBool(cursor->IsBof()).AddBool(cursor->IsEof()).AddInt32(5);
    call.Execute();
    std::vector<int32_t> results;
    for (;;) {
        // Each read answers with a result and eleven values after it. They are taken off even when
        // the result is an error, so the next result is read from the right place; the first
        // non-zero result ends the loop.
        results.push_back(call.ReadInt16());
        // The state block (ten values) and the record.
        for (int i = 0; i < 10; ++i)
            (void)call.ReadBytes();
        (void)call.ReadBytes();
        if (results.back() != 0) break;
    }
    EXPECT_EQ(results, (std::vector<int32_t>{0, 0, VDB_EOF}));

    // The client's own read-ahead walks as one read at a time does.
    cursor->ReadAheadCount = 3;
    // Seven records do not divide evenly by three, so the walk has to cross from one group to the
    // next and finish on a partly filled one.
    EXPECT_EQ(Names(*cursor), SortedPeople());
}

TEST_F(CursorRequests, ModifiesDeletesAndLocks) {
    TServedClient ana(Harness, "ana");
    TDataDirectory& datos = ana.Open("Datos");
    auto cursor = ana.Cursor(datos, "Clientes");
    Append(*cursor, "Rosa", 30);
    Append(*cursor, "Luis", 40);
    TRow row(*cursor);
    cursor->SetToBegin();
    ASSERT_EQ(cursor->GetNextRecord(row.Data()), 0);  // Luis
    // The current record is read again with true before ModifyRecord, the same sequence the
    // differential script uses for its changes. The deletion further down goes without it.
    ASSERT_EQ(cursor->GetCurRecord(row.Data(), true), 0);
    row.Int("Edad", 41);
    cursor->ModifyRecord(row.Data());
    EXPECT_EQ(Names(*cursor), (std::vector<std::string>{"Luis/41", "Rosa/30"}));
    cursor->SetToBegin();
    // The modified record is fetched afresh, so the buffer given to DeleteRecord holds Luis/41 as
    // it is now stored.
    ASSERT_EQ(cursor->GetNextRecord(row.Data()), 0);
    cursor->DeleteRecord(row.Data());
    EXPECT_EQ(Names(*cursor), std::vector<std::string>{"Rosa/30"});

    EXPECT_TRUE(cursor->LockSemaphore(7));
    // The same user name in a second client. The refusals below show that locks belong to a
    // session and not to a user.
    TServedClient other(Harness, "ana");
    auto rival = other.Cursor(other.Open("Datos"), "Clientes");
    EXPECT_FALSE(rival->LockSemaphore(7));
    EXPECT_TRUE(cursor->UnlockSemaphore(7));
    // The number refused a moment ago is granted as soon as its holder lets it go.
    EXPECT_TRUE(rival->LockSemaphore(7));
    cursor->LockTable();
    // Any non-zero code counts as the refusal here; which one it is stays open.
    EXPECT_NE(ErrorCodeOf([&] { rival->LockTable(); }), 0u);
    cursor->UnlockTable();
    EXPECT_NO_THROW(rival->LockTable());
}

// Each right missing in turn: refused with VDB_REMOTENOTAUTH, nothing changed.
TEST_F(CursorRequests, RightsOfTheDatabaseHold) {
    {
        // The inner block ends this client before the limited user connects, leaving one row,
        // Rosa/30, as the state every refused change is compared with.
        TServedClient ana(Harness, "ana");
        Append(*ana.Cursor(ana.Open("Datos"), "Clientes"), "Rosa", 30);
    }
    struct TCase {
        const char* Name;
        // A bit number and not a mask; the shift in the loop turns it into one.
        uint32_t Missing;
        std::function<void(TDataCursor&)> Change;
    };
    const TCase cases[] = {
        {"insert", RightInsertData, [](TDataCursor& c) { TMainPort::Append(c, "Luis", 40); }},
        {"update", RightUpdateData,
         [](TDataCursor& c) {
             TRow row(c);
             // The change starts with a plain read, which the user is still allowed, so the error
             // can only come from the modification itself.
             c.SetToBegin();
             c.GetNextRecord(row.Data());
             row.Int("Edad", 99);
             c.ModifyRecord(row.Data());
         }},
        {"delete", RightDeleteData,
         [](TDataCursor& c) {
             TRow row(c);
             c.SetToBegin();
             c.GetNextRecord(row.Data());
             c.DeleteRecord(row.Data());
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Clears one bit and keeps the others: a Missing of 3 would take away the value 8. Each
        // case starts again from all rights, so the cases do not add up.
        const int32_t rights = AllDatabaseRights & ~(int32_t{1} << c.Missing);
        ASSERT_TRUE(Harness.Configuration().ModifyDatabaseUser("Datos", "lector", rights));
        // The client connects after the rights were changed, so its session works with the new
        // ones.
        TServedClient lector(Harness, "lector");
        auto cursor = lector.Cursor(lector.Open("Datos"), "Clientes");
        EXPECT_EQ(ErrorCodeOf([&] { c.Change(*cursor); }), VDB_REMOTENOTAUTH);
        // Drops whatever edit the refused change left pending, so that the walk below reads the
        // stored table.
        cursor->CancelRecord();
        EXPECT_EQ(Names(*cursor), std::vector<std::string>{"Rosa/30"});
    }
    // Without the read right the database is not even there.
    ASSERT_TRUE(Harness.Configuration().ModifyDatabaseUser("Datos", "lector", AllDatabaseRights & ~1));
    // Masking with ~1 took away bit 0 and nothing else. Opening then reports a missing database, a
    // different code from the one the refused changes gave.
    TServedClient lector(Harness, "lector");
    EXPECT_EQ(ErrorCodeOf([&] { lector.Open("Datos"); }), VDB_REMOTENODB);
}

TEST_F(CursorRequests, ReaderSeesTheTableReadOnly) {
    TServedClient lector(Harness, "lector");
    auto cursor = lector.Cursor(lector.Open("Datos"), "Clientes");
    // The state shows on the client's own table object, so a caller can learn of it before trying
    // a change.
    EXPECT_TRUE(cursor->Table()->ReadOnly);
}

TEST_F(CursorRequests, BlobsTravelWithTheirRecords) {
    TServedClient ana(Harness, "ana");
    auto cursor = ana.Cursor(ana.Open("Datos"), "Clientes");
    // Much longer than the other notes, so that a large BLOB has to make the journey as well as a
    // short one.
    const std::string long_note(3000, 'x');
    Append(*cursor, "Rosa", 30, "Une note courte");
    Append(*cursor, "Luis", 40, long_note);
    Append(*cursor, "Ana", 20);  // no note: NULL
    std::vector<std::string> notes;
    for (auto& bytes : WalkForward(*cursor)) {
        // OpenBlob gives the size of the BLOB, which is 0 for the NULL note, and the buffer is
        // made to fit it.
        const int32_t size = cursor->OpenBlob(NotaNo, bytes.data(), BlobRead);
        std::string note(static_cast<std::size_t>(size), '\0');
        int32_t read = 0;
        if (size > 0)
            cursor->ReadBlob(NotaNo, bytes.data(), false, 0, size, reinterpret_cast<uint8_t*>(note.data()),
                             read);
        // Each opened BLOB is freed before the walk goes on, the empty one included.
        cursor->FreeBlob(NotaNo, bytes.data());
        notes.push_back(note);
    }
    // The notes come in index order, Ana, Luis, Rosa, and not in the order of the appends.
    EXPECT_EQ(notes, (std::vector<std::string>{"", long_note, "Une note courte"}));

    // A second client reads them from the server's files.
    TServedClient other(Harness, "ana");
    auto seen = other.Cursor(other.Open("Datos"), "Clientes");
    TRow row(*seen);
    // Going back one record from the end reaches the last name in the index, Rosa, whose note "Une
    // note courte" is 15 bytes long.
    seen->SetToEnd();
    ASSERT_EQ(seen->GetPriorRecord(row.Data()), 0);
    EXPECT_EQ(seen->OpenBlob(NotaNo, row.Data(), BlobRead), 15);
    // A read from an offset at or past the end of the BLOB gets no bytes.
    for (const auto& [offset, expected] : std::vector<std::pair<int32_t, std::string>>{
             {10, "ourte"}, {15, ""}, {16, ""}, {INT32_MAX, ""}}) {
        SCOPED_TRACE(offset);
        TRemoteCall get(other.Session(), REQUEST_GETBLOB);
        get.AddInt32(seen->GetRemoteHandle()).AddInt16(NotaNo).Add(row.Data(), seen->GetRecordSize());
        // Ten bytes are asked for each time. Offset 10 of 15 has five left, 15 is exactly the end,
        // and INT32_MAX plus 10 no longer fits in 32 signed bits, so the end of the read cannot be
        // found by a plain int32 sum.
        get.AddInt32(offset).AddInt32(10).AddBool(false);
        get.Execute();
        // The reply carries its count and its bytes even when there are none: a 0 and an empty
        // value.
        EXPECT_EQ(get.ReadInt32(), static_cast<int32_t>(expected.size()));
        EXPECT_EQ(get.ReadBytes(), expected);
    }
}

// The BLOB lists of the project's client's appends and updates, each as
// the values after the fixed ones: the cursor, the position (key and two
// flags) and the record, then the reposition flag, for an update after the
// unlock flag.
class RecordBlobLists : public TMainPort {
protected:
    // Shared by the request hook, which writes to it, and the test, which reads it. Both take the
    // lock, as a request need not be seen on the test's own thread.
    struct TSeen {
        std::mutex Lock;
        std::vector<std::vector<std::string>> Lists;
    };
    // The base class needs the hook in its constructor, before the member Seen exists. Creating
    // the shared object first and delegating lets the hook and the member hold the same one.
    RecordBlobLists() : RecordBlobLists(std::make_shared<TSeen>()) {}
    explicit RecordBlobLists(const std::shared_ptr<TSeen>& seen) : TMainPort(Watching(seen)), Seen(seen) {}

    static THarnessOptions Watching(const std::shared_ptr<TSeen>& seen) {
        THarnessOptions options;
        // The pointer is captured by value, so the lists stay alive for as long as the hook does.
        options.SeeRequest = [seen](uint16_t code, const std::vector<std::string>& values) {
            // For an append, 1 handle, 1 key, 2 flags, 1 record and 1 reposition flag make 6; an
            // update has the unlock flag too, which makes 7. For other requests 0 means that
            // nothing is noted.
            const std::size_t fixed = code == REQUEST_APPENDRECORD ? 6 : code == REQUEST_MODIFYRECORD ? 7 : 0;
            if (fixed == 0) return;
            std::lock_guard guard(seen->Lock);
            // The min keeps the start within the vector. A request with fewer values than the
            // fixed ones gives an empty list, which the test reports as a failure.
            seen->Lists.emplace_back(
                values.begin() + static_cast<std::ptrdiff_t>(std::min(fixed, values.size())), values.end());
        };
        return options;
    }
    // Returns a copy made under the lock, so the test can go through it while the hook remains
    // installed.
    std::vector<std::vector<std::string>> Lists() {
        std::lock_guard guard(Seen->Lock);
        return Seen->Lists;
    }

    std::shared_ptr<TSeen> Seen;
};

// The list is laid out as the record requests specify it, field by field: a
// count, then per changed BLOB its handle, its internal flag, its new size
// and, only when that is above 0, its bytes.
TEST_F(RecordBlobLists, ACountThenEachChangedBlobWithHandleFlagSizeAndBytes) {
    TServedClient ana(Harness, "ana");
    auto cursor = ana.Cursor(ana.Open("Datos"), "Clientes", "");
    Append(*cursor, "Rosa", 30, "hola");
    Append(*cursor, "Luis", 40);
    TRow row(*cursor);
    // Puts the cursor on the first record, Rosa here, and reads it with true, ready for a
    // ModifyRecord. It must run before each of the two updates.
    auto editFirst = [&] {
        cursor->SetToBegin();
        ASSERT_EQ(cursor->GetNextRecord(row.Data()), 0);
        ASSERT_EQ(cursor->GetCurRecord(row.Data(), true), 0);
    };
    editFirst();
    // Only the age changes in this update, so its list must be a bare count of 0 although the
    // record has a note.
    row.Int("Edad", 31);
    cursor->ModifyRecord(row.Data());
    editFirst();
    cursor->OpenBlob(NotaNo, row.Data(), BlobWrite);
    // Truncating to 0 is a change of the BLOB, unlike leaving it alone: the list gets an entry
    // with size 0 and no bytes.
    cursor->TruncateBlob(NotaNo, row.Data(), false, 0);
    cursor->ModifyRecord(row.Data());

    const std::vector<std::vector<std::string>> lists = Lists();
    // Two appends and two updates. The opening, the reading and the walking pass the hook without
    // being noted.
    ASSERT_EQ(lists.size(), 4u);
    struct TEntry {
        int32_t Size;
        std::string Bytes;
    };
    const std::vector<std::vector<TEntry>> expected = {{{4, "hola"}}, {}, {}, {{0, ""}}};
    for (std::size_t n = 0; n < lists.size(); ++n) {
        SCOPED_TRACE(n);
        const std::vector<std::string>& list = lists[n];
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(list[0], Value<int32_t>(static_cast<int32_t>(expected[n].size())));
        // Position 0 is the count. For "hola" the position goes from 1 to 4 past handle, flag and
        // size, then to 5 past the bytes, which is the length of the list.
        std::size_t at = 1;
        for (const TEntry& entry : expected[n]) {
            ASSERT_LE(at + 3, list.size());
            int32_t handle = 0;
            ASSERT_EQ(list[at].size(), 4u);
            // The value arrives as text bytes, so it is copied into an integer once its length is
            // known to be four. The handle's number is not predictable, hence only the test for
            // above 0.
            std::memcpy(&handle, list[at].data(), 4);
            EXPECT_GT(handle, 0);
            EXPECT_EQ(list[at + 1], std::string(1, '\0')) << "not opened by the engine itself";
            EXPECT_EQ(list[at + 2], Value<int32_t>(entry.Size));
            at += 3;
            if (entry.Size > 0) {
                // at() throws if the bytes are missing, where an index would read past the end.
                EXPECT_EQ(list.at(at++), entry.Bytes);
            }
        }
        EXPECT_EQ(at, list.size()) << "nothing follows the list";
    }
    // The server stored what the lists said: Rosa's note emptied, Luis without one.
    for (auto& bytes : WalkForward(*cursor)) {
        EXPECT_EQ(cursor->OpenBlob(NotaNo, bytes.data(), BlobRead), 0);
        cursor->FreeBlob(NotaNo, bytes.data());
    }
    EXPECT_EQ(Names(*cursor), (std::vector<std::string>{"Rosa/31", "Luis/40"}));
}

TEST_F(CursorRequests, CallbackFilterIsJudgedByTheClient) {
    TServedClient ana(Harness, "ana");
    auto cursor = ana.Cursor(ana.Open("Datos"), "Clientes");
    for (const auto& [name, age] : People)
        Append(*cursor, name, age);
    // The callback is a plain function without captures, so its cursor and its counter reach it
    // through the context pointer. This object has to outlive the filter, which is dropped before
    // the test ends.
    struct TJudge {
        TDataCursor* Cursor;
        int Asked = 0;
    } judge{cursor.get()};
    TFilter* filter = cursor->AddFilter(
        [](void* context, int32_t, const uint8_t* record, int32_t) {
            auto& j = *static_cast<TJudge*>(context);
            ++j.Asked;
            int32_t age = 0;
            // GetFieldValue comes first in the condition: if it gives no value, the record is
            // rejected without looking at the age.
            return j.Cursor->GetFieldValue(EdadNo, record, reinterpret_cast<uint8_t*>(&age)) && age >= 40;
        },
        &judge);
    cursor->ActivateFilter(filter);
    EXPECT_EQ(Names(*cursor), (std::vector<std::string>{"Amandine/58", "Bruno/45", "Marc/64"}));
    // Each of the seven records has to be judged at least once; asking again about the same one is
    // allowed.
    EXPECT_GE(judge.Asked, static_cast<int>(People.size()));
    // A deactivated filter hides nothing but still belongs to the cursor, so its handle is still
    // good for the requests below.
    cursor->DeactivateFilter(filter);
    EXPECT_EQ(Names(*cursor).size(), People.size());

    // Another cursor's filter is not this cursor's.
    auto other = ana.Cursor(ana.Open("Datos"), "Clientes");
    // The request is built by hand to pair this cursor's handle with a filter made on the other
    // one, in the same session.
    TRemoteCall drop(ana.Session(), REQUEST_DROPFILTER);
    std::array<uint8_t, MaxKeySize> bookmark{};
    other->GetBookmark(bookmark.data());
    drop.AddInt32(other->GetRemoteHandle())
        .Add(bookmark.data(), other->GetKeySize())
        .AddBool(true)
        .AddBool(false);
    drop.AddInt32(filter->RemoteHandle);
    EXPECT_EQ(ErrorCodeOf([&] { drop.Execute(); }), VDB_NOSUCHFILTER);
    // The refused request left the filter where it was, and its own cursor can still drop it.
    cursor->DropFilter(filter);
}

// The same random script of appends, changes and deletions on a local
// session and through the server: the tables end equal, record for record.
TEST_F(CursorRequests, DifferentialScriptLocalAgainstServer) {
    const std::string localFolder = Harness.Folder("local");
    // Both sides start from a table made by the same helper and walk it by name, so equal content
    // gives equal lists.
    MakeServedTable(localFolder, "Clientes");
    auto engine = TableEngine();
    TDataSession& localSession = *engine->CreateSession();
    auto local = std::make_unique<TDataCursor>(*localSession.OpenDataDirectory("", localFolder));
    local->SetTableName("Clientes");
    local->OpenCursor();
    local->SetIndexName("IndNombre");
    TServedClient ana(Harness, "ana");
    auto remote = ana.Cursor(ana.Open("Datos"), "Clientes");

    // A fixed seed repeats the same script on every run. The values are taken with % because the
    // generator's output is set by the standard, while the library's distributions may differ
    // between platforms.
    std::mt19937 random(20260314);
    for (int step = 0; step < 150; ++step) {
        // All values are drawn before the loop over the two cursors, so both get the same step. Of
        // ten actions, 0 to 4 append, 5 to 7 change and 8 and 9 delete.
        const int action = static_cast<int>(random() % 10);
        // Forty names for up to 150 steps make repeated names likely, so the order among equal
        // keys is compared too.
        const std::string name = "n" + std::to_string(random() % 40);
        const auto age = static_cast<int32_t>(random() % 100);
        const int32_t at = static_cast<int32_t>(random() % 8) + 1;
        for (TDataCursor* cursor : {local.get(), remote.get()}) {
            SCOPED_TRACE(step);
            // An empty table has nothing to change or delete, so the step becomes an append
            // whatever was drawn.
            if (action < 5 || cursor->GetRecordCount() == 0) {
                Append(*cursor, name, age, age % 3 == 0 ? name + " note" : std::string());
                continue;
            }
            // Keeps the number within the table: a drawn 7 with three records goes to record 3.
            cursor->SetToRecNo(std::min(at, cursor->GetRecordCount()));
            TRow row(*cursor);
            ASSERT_EQ(cursor->GetCurRecord(row.Data(), false), 0);
            if (action < 8) {
                ASSERT_EQ(cursor->GetCurRecord(row.Data(), true), 0);
            }
            if (action < 8) {
                row.Int("Edad", age);
                cursor->ModifyRecord(row.Data());
            } else {
                cursor->DeleteRecord(row.Data());
            }
        }
        if (step % 25 == 0) {
            // Comparing every 25 steps stops the script near the step where the two sides part,
            // instead of only at its end.
            ASSERT_EQ(Names(*local), Names(*remote));
        }
    }
    EXPECT_EQ(Names(*local), Names(*remote));
    EXPECT_EQ(local->GetTableRecordCount(), remote->GetTableRecordCount());
}

}  // namespace
}  // namespace vesora::testing
