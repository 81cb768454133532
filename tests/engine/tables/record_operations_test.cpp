// Record operations through the cursor: appends with auto-increment values,
// RecordIDs, defaults and constraints, reads at the edges of the view,
// updates and deletes with the free chain, unique keys that leave the files
// untouched, the text rules of field values, editors in two processes, and
// writes that fail half-way (a full disk, a damaged index page, read-only
// files) leaving the files as they were.
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <fcntl.h>
#include <filesystem>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <random>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <gtest/gtest.h>

#include "engine/core/data_directory.h"
#include "platform/os/date_time.h"
#include "tests/engine/core/engine_test_support.h"
#include "tests/engine/tables/record_fixture.h"

namespace vesora {
namespace {

using testing::ErrorCodeOf;
using testing::Field;
using testing::IndexDef;
using testing::ReadBytes;
using testing::TRecordRig;
using testing::TRow;
using testing::WalkBackward;
using testing::WalkForward;

// From now on, for good, the process's requests for file space made with
// this mode fail with the error (as a full disk or a file system without
// that kind of request answers them); false where the system takes no such
// filter.
bool RefuseSpace(uint32_t mode, int error) {
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fallocate, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, mode, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<uint32_t>(error) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) == 0;
}

// Nombre (20), Edad, Numero (auto-increment), Nota (memo); a secondary
// index on Nombre and a unique one on Edad.
TTableDefinition People() {
    TTableDefinition definition;
    definition.Fields = {Field(1, "Nombre", TYPE_STRING, 20), Field(2, "Edad", TYPE_INTEGER),
                         Field(3, "Numero", TYPE_INTEGER, 0, SUBTYPE_AUTOINC), Field(4, "Nota", TYPE_BLOB, 0, SUBTYPE_MEMO)};
    definition.Indexes[1] = IndexDef("IndNombre", {1});
    definition.Indexes[2] = IndexDef("IndEdad", {2}, true);
    definition.SecondaryIndexCount = 2;
    definition.IndexPageSize = 1024;
    return definition;
}

std::vector<std::string> Names(TDataCursor& cursor, const std::vector<std::vector<uint8_t>>& records) {
    std::vector<std::string> names;
    for (const auto& record : records) {
        TRow row(cursor);
        row.Bytes = record;
        names.push_back(row.GetText("Nombre"));
    }
    return names;
}

// The bytes of the table's three files.
struct TFileImages {
    std::vector<uint8_t> Data, Index, Blob;
    bool operator==(const TFileImages&) const = default;
};

class Records : public ::testing::Test {
protected:
    Records() { Rig.Create("BdGente", People()); }

    void Add(TDataCursor& cursor, const std::string& name, int32_t age) {
        TRow row(cursor);
        row.Text("Nombre", name).Int("Edad", age);
        cursor.AppendRecord(row.Data());
    }
    TFileImages Images(const std::string& table = "BdGente") const {
        return {ReadBytes(Rig.File(table + ".dat")), ReadBytes(Rig.File(table + ".idx")), ReadBytes(Rig.File(table + ".blb"))};
    }
    // Lets no file of BdGente grow by more than a page or two (as a nearly
    // full disk would) and gives back the limit there was.
    rlimit LimitGrowth() const {
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        std::uintmax_t largest = 0;
        for (const char* extension : {".dat", ".idx", ".blb"})
            largest = std::max(largest, std::filesystem::file_size(Rig.File(std::string("BdGente") + extension)));
        const rlimit small{static_cast<rlim_t>(largest + 8192), limit.rlim_max};
        setrlimit(RLIMIT_FSIZE, &small);
        return limit;
    }

    TRecordRig Rig;
};

TEST_F(Records, AppendedRecordsAreReadBackInEveryIndexAndBothDirections) {
    auto cursor = Rig.Open("BdGente");
    const char* names[] = {"Marta", "Ana", "Zoe", "Luis"};
    for (int i = 0; i < 4; ++i) Add(*cursor, names[i], 30 + i);
    EXPECT_EQ(cursor->GetRecordCount(), 4);
    auto primary = WalkForward(*cursor);
    ASSERT_EQ(primary.size(), 4u);
    for (std::size_t i = 0; i < primary.size(); ++i) {
        TRow row(*cursor);
        row.Bytes = primary[i];
        EXPECT_EQ(row.GetText("Nombre"), names[i]);
        EXPECT_EQ(row.RecordID(), static_cast<int32_t>(i + 1));
        EXPECT_EQ(row.GetInt("Numero"), static_cast<int32_t>(i + 1));
    }
    cursor->SetIndexName("indnombre");
    EXPECT_EQ(Names(*cursor, WalkForward(*cursor)), (std::vector<std::string>{"Ana", "Luis", "Marta", "Zoe"}));
    EXPECT_EQ(Names(*cursor, WalkBackward(*cursor)), (std::vector<std::string>{"Zoe", "Marta", "Luis", "Ana"}));
}

TEST_F(Records, AutoIncrementValuesRecordIdsAndTheirWrap) {
    auto cursor = Rig.Open("BdGente");
    TRow given(*cursor);
    given.Text("Nombre", "Dada").Int("Edad", 1).Int("Numero", 500);
    cursor->AppendRecord(given.Data());
    EXPECT_EQ(cursor->GetLastAutoIncValue(), 500);
    EXPECT_EQ(Rig.Session.LastAutoIncValue, 500);
    Add(*cursor, "Siguiente", 2);
    TRow low(*cursor);
    low.Text("Nombre", "Baja").Int("Edad", 3).Int("Numero", 7);
    cursor->AppendRecord(low.Data());
    cursor->SetLastAutoIncValue(2147483647);
    cursor->FlushBuffers({.Force = true, .DataChanged = true});
    Add(*cursor, "Vuelta", 4);
    std::vector<int32_t> numbers;
    std::vector<int32_t> ids;
    for (const auto& record : WalkForward(*cursor)) {
        TRow row(*cursor);
        row.Bytes = record;
        numbers.push_back(row.GetInt("Numero"));
        ids.push_back(row.RecordID());
    }
    EXPECT_EQ(numbers, (std::vector<int32_t>{500, 501, 7, 1}));
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3, 4}));
    // The caller's buffer learns where its record went.
    EXPECT_EQ(TDataCursor::GetRecordLink(given.Data()), 1);
}

TEST_F(Records, TextValuesFollowTheFieldsRules) {
    TRecordRig rig(0x040C);
    TTableDefinition definition;
    TFieldDesc upper = Field(2, "Mayus", TYPE_STRING, 12);
    upper.CharCase = 2;
    TFieldDesc lower = Field(3, "Minus", TYPE_STRING, 12);
    lower.CharCase = 1;
    definition.Fields = {Field(1, "Libre", TYPE_STRING, 12), upper, lower, Field(4, "Fijo", TYPE_STRING, 12, SUBTYPE_FIXED)};
    rig.Create("BdTextos", definition);
    auto cursor = rig.Open("BdTextos");
    struct Case {
        const char* Field;
        const char* Given;
        const char* Stored;  // "<null>" for NULL
    } cases[] = {
        {"Libre", "hola   ", "hola"},
        {"Fijo", "hola   ", "hola   "},
        {"Libre", "", "<null>"},
        {"Libre", "   ", "<null>"},
        {"Mayus", "élève", "ÉLÈVE"},
        {"Minus", "ÉCOLE", "école"},
        // Cut to the 12 bytes a CHAR(12) holds, never inside a character.
        {"Libre", "éééééé", "éééééé"},
        {"Libre", "aéééééé", "aééééé"},
        {"Libre", "abcdefghijklmnop", "abcdefghijkl"},
    };
    for (const Case& c : cases) {
        TRow row(*cursor);
        row.Text(c.Field, c.Given);
        EXPECT_EQ(row.GetText(c.Field), c.Stored) << c.Field << " '" << c.Given << "'";
    }
}

TEST_F(Records, ConstraintsRefuseRequiredMinimumAndMaximumValues) {
    TTableDefinition definition;
    TFieldDesc name = Field(1, "Nombre", TYPE_STRING, 20);
    name.Required = 1;
    TFieldDesc code = Field(2, "Codigo", TYPE_STRING, 20);
    code.SetMinimum("M");
    TFieldDesc big = Field(3, "Grande", TYPE_LARGEINT);
    big.SetMinimum("5000000000");
    big.SetMaximum("9000000000");
    TFieldDesc day = Field(4, "Dia", TYPE_DATE);
    day.SetMaximum("2030-12-31");
    definition.Fields = {name, code, big, day};
    Rig.Create("BdReglas", definition);
    auto cursor = Rig.Open("BdReglas");
    auto fill = [&](const char* nameText, const char* codeText, int64_t value, TDateTime date) {
        TRow row(*cursor);
        row.Text("Nombre", nameText).Text("Codigo", codeText);
        cursor->SetFieldValue(3, row.Data(), reinterpret_cast<const uint8_t*>(&value));
        const int32_t days = DateTimeToTimeStamp(date).Date;
        cursor->SetFieldValue(4, row.Data(), reinterpret_cast<const uint8_t*>(&days));
        return row;
    };
    struct Case {
        const char* What;
        TRow Row;
        TErrorCode Error;
    } cases[] = {
        {"all within", fill("Ana", "Nube", 5000000001, EncodeDate(2020, 1, 1)), 0},
        {"required left empty", fill("", "Nube", 5000000001, EncodeDate(2020, 1, 1)), VDB_REQDERR},
        {"an empty text compared as empty", fill("Ana", "", 5000000001, EncodeDate(2020, 1, 1)), VDB_MINVALERR},
        {"text below", fill("Ana", "Luna", 5000000001, EncodeDate(2020, 1, 1)), VDB_MINVALERR},
        {"64 bits below", fill("Ana", "Nube", 4999999999, EncodeDate(2020, 1, 1)), VDB_MINVALERR},
        {"64 bits above", fill("Ana", "Nube", 9000000001, EncodeDate(2020, 1, 1)), VDB_MAXVALERR},
        {"date above", fill("Ana", "Nube", 5000000001, EncodeDate(2031, 1, 1)), VDB_MAXVALERR},
    };
    int32_t stored = 0;
    for (Case& c : cases) {
        EXPECT_EQ(ErrorCodeOf([&] { cursor->AppendRecord(c.Row.Data()); }), c.Error) << c.What;
        if (c.Error == 0) ++stored;
    }
    EXPECT_EQ(cursor->GetRecordCount(), stored);
}

TEST_F(Records, ReadsAtTheEdgesOfTheView) {
    auto cursor = Rig.Open("BdGente");
    TRow buffer(*cursor);
    // An empty view: no current record, and the reads say so.
    cursor->SetToBegin();
    EXPECT_TRUE(cursor->IsBof() && cursor->IsEof());
    EXPECT_EQ(cursor->GetNextRecord(buffer.Data()), VDB_EOF);
    EXPECT_EQ(cursor->GetCurRecord(buffer.Data(), false), VDB_NOCURRREC);
    EXPECT_EQ(ErrorCodeOf([&] { cursor->CheckResultCode(VDB_NOCURRREC); }), VDB_NOCURRREC);
    for (int i = 0; i < 3; ++i) Add(*cursor, "N" + std::to_string(i), i);
    cursor->SetToEnd();
    EXPECT_EQ(cursor->GetPriorRecord(buffer.Data()), 0);
    EXPECT_EQ(buffer.GetText("Nombre"), "N2");
    // A next read at the last record: EOF and a cleared buffer; then a prior
    // read gives that last record again.
    EXPECT_EQ(cursor->GetNextRecord(buffer.Data()), VDB_EOF);
    EXPECT_TRUE(cursor->IsEof());
    EXPECT_EQ(buffer.Bytes, std::vector<uint8_t>(buffer.Bytes.size(), 0));
    EXPECT_EQ(cursor->GetPriorRecord(buffer.Data()), 0);
    EXPECT_EQ(buffer.GetText("Nombre"), "N2");
    cursor->SetToBegin();
    EXPECT_EQ(cursor->GetPriorRecord(buffer.Data()), VDB_BOF);
    EXPECT_EQ(cursor->GetNextRecord(buffer.Data()), 0);
    EXPECT_EQ(buffer.GetText("Nombre"), "N0");
}

TEST_F(Records, UpdatesMoveKeysAndDeletesFreeTheSlotForTheNextAppend) {
    auto cursor = Rig.Open("BdGente");
    Add(*cursor, "Unico", 40);
    TRow row(*cursor);
    cursor->SetToBegin();
    ASSERT_EQ(cursor->GetNextRecord(row.Data()), 0);
    ASSERT_EQ(cursor->GetCurRecord(row.Data(), true), 0);
    row.Text("Nombre", "Cambiado").Int("Edad", 41);
    cursor->ModifyRecord(row.Data());
    cursor->SetIndexName("IndEdad");
    EXPECT_EQ(Names(*cursor, WalkForward(*cursor)), std::vector<std::string>{"Cambiado"});
    TRow key(*cursor);
    key.Int("Edad", 41);
    EXPECT_TRUE(cursor->FindKey(false, key.Data(), nullptr, 0, false, 1));
    key.Int("Edad", 40);
    EXPECT_FALSE(cursor->FindKey(false, key.Data(), nullptr, 0, false, 1));

    cursor->SetToBegin();
    ASSERT_EQ(cursor->GetNextRecord(row.Data()), 0);
    cursor->DeleteRecord(row.Data());
    EXPECT_EQ(cursor->GetRecordCount(), 0);
    EXPECT_TRUE(cursor->IsBof() && cursor->IsEof());
    EXPECT_EQ(cursor->Table()->GetFreeRecord(), 1);  // the slot heads the free chain
    Add(*cursor, "Nuevo", 1);
    EXPECT_EQ(cursor->GetPhysicalRecNo(), 1);
    EXPECT_EQ(cursor->Table()->GetDataBlockCount(), 1);
    EXPECT_EQ(cursor->GetRecordCount(), 1);
}

// An update builds the keys only of the indexes whose fields it changed;
// every index must still hold exactly the records' current keys. Each step
// changes one record, and both indexes are walked against a plain sort.
TEST_F(Records, UpdatesMoveTheKeysOfTheFieldsTheyChangeAndLeaveTheOthers) {
    auto cursor = Rig.Open("BdGente");
    struct TPerson {
        std::string Name;  // empty: NULL
        int32_t Age;
    };
    std::vector<TPerson> people = {{"Marta", 30}, {"Ana", 31}, {"Zoe", 32}, {"Luis", 33}};
    for (const TPerson& person : people) Add(*cursor, person.Name, person.Age);
    const struct {
        int Person;
        const char* Name;  // nullptr: unchanged; "": NULL
        int32_t Age;       // 0: unchanged
        bool Refused;
    } steps[] = {
        {0, nullptr, 0, false},  // nothing changed
        {1, "Bea", 0, false},     {2, nullptr, 50, false}, {3, "Abel", 20, false}, {0, "", 0, false},
        {0, "Marta", 0, false},   {1, nullptr, 50, true},  {1, "Zacarias", 50, true}, {2, "", 32, false},
    };
    for (const auto& step : steps) {
        TPerson& person = people[static_cast<std::size_t>(step.Person)];
        cursor->SetIndexName("IndEdad");
        TRow key(*cursor);
        key.Int("Edad", person.Age);
        ASSERT_TRUE(cursor->FindKey(false, key.Data(), nullptr, 0, false, 1)) << person.Age;
        TRow row(*cursor);
        ASSERT_EQ(cursor->GetCurRecord(row.Data(), false), 0);
        ASSERT_EQ(cursor->GetCurRecord(row.Data(), true), 0);
        TPerson changed = person;
        if (step.Name != nullptr) changed.Name = step.Name;
        if (step.Age != 0) changed.Age = step.Age;
        if (changed.Name.empty())
            row.Null("Nombre");
        else
            row.Text("Nombre", changed.Name);
        row.Int("Edad", changed.Age);
        if (step.Refused) {
            EXPECT_EQ(ErrorCodeOf([&] { cursor->ModifyRecord(row.Data()); }), VDB_KEYVIOL);
            cursor->CancelRecord();
        } else {
            cursor->ModifyRecord(row.Data());
            person = changed;
        }
        std::vector<TPerson> byName = people, byAge = people;
        std::stable_sort(byName.begin(), byName.end(), [](const TPerson& a, const TPerson& b) { return a.Name < b.Name; });
        std::sort(byAge.begin(), byAge.end(), [](const TPerson& a, const TPerson& b) { return a.Age < b.Age; });
        std::vector<std::string> names, ages;
        auto shown = [](const TPerson& p) { return p.Name.empty() ? std::string("<null>") : p.Name; };
        for (const TPerson& p : byName) names.push_back(shown(p));
        for (const TPerson& p : byAge) ages.push_back(shown(p));
        cursor->SetIndexName("IndNombre");
        EXPECT_EQ(Names(*cursor, WalkForward(*cursor)), names);
        cursor->SetIndexName("IndEdad");
        EXPECT_EQ(Names(*cursor, WalkForward(*cursor)), ages);
    }
}

TEST_F(Records, ADuplicateKeyNamesItsIndexAndChangesNoByteOfTheFiles) {
    TTableDefinition definition = People();
    definition.Indexes[0] = IndexDef("", {2}, true);
    definition.SecondaryIndexCount = 1;
    Rig.Create("BdClave", definition);
    auto cursor = Rig.Open("BdClave");
    Add(*cursor, "Ana", 30);
    Add(*cursor, "Luis", 31);
    const TFileImages before = Images("BdClave");
    try {
        Add(*cursor, "Otra", 30);
        ADD_FAILURE() << "a duplicate key was stored";
    } catch (const EVdbEngineError& error) {
        EXPECT_EQ(error.ErrorCode, VDB_KEYVIOL);
        EXPECT_NE(std::string(error.what()).find("'Primary'"), std::string::npos) << error.what();
    }
    // An update into another record's key is refused the same way.
    TRow row(*cursor);
    cursor->SetToBegin();
    ASSERT_EQ(cursor->GetNextRecord(row.Data()), 0);
    ASSERT_EQ(cursor->GetCurRecord(row.Data(), true), 0);
    row.Int("Edad", 31);
    EXPECT_EQ(ErrorCodeOf([&] { cursor->ModifyRecord(row.Data()); }), VDB_KEYVIOL);
    cursor->CancelRecord();
    EXPECT_EQ(Images("BdClave"), before);
    EXPECT_EQ(cursor->GetRecordCount(), 2);
}

TEST_F(Records, DeletingAKeyRemovesTheEntryOfThatRecordAmongEqualKeys) {
    auto cursor = Rig.Open("BdGente");
    // Unique checks skipped (as the SQL engine may): three records share an age.
    for (const char* name : {"Uno", "Dos", "Tres"}) {
        TRow row(*cursor);
        row.Text("Nombre", name).Int("Edad", 50);
        cursor->AppendRecord(row.Data(), {.SkipUniqueChecks = true});
    }
    cursor->SetIndexName("IndNombre");
    TRow key(*cursor);
    key.Text("Nombre", "Dos");
    TRow found(*cursor);
    ASSERT_TRUE(cursor->FindKey(false, key.Data(), found.Data(), 0, false, 1));
    cursor->DeleteRecord(found.Data());
    cursor->SetIndexName("IndEdad");
    std::vector<std::string> left = Names(*cursor, WalkForward(*cursor));
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"Tres", "Uno"}));
    // Every entry of the age index still names a live record.
    cursor->SetToBegin();
    TRow row(*cursor);
    while (cursor->GetNextRecord(row.Data()) == 0) EXPECT_NE(row.GetText("Nombre"), "Dos");
}

TEST_F(Records, TwoEditorsInTwoProcesses) {
    auto cursor = Rig.Open("BdGente");
    Add(*cursor, "Compartido", 60);
    const std::string path = Rig.Dir.Path;
    for (const TLockProtocol protocol : {TLockProtocol::lpOptimistic, TLockProtocol::lpPessimistic}) {
        const bool optimistic = protocol == TLockProtocol::lpOptimistic;
        SCOPED_TRACE(optimistic ? "optimistic" : "pessimistic");
        Rig.Session.SetLockProtocol(protocol);
        TRow mine(*cursor);
        cursor->SetToBegin();
        ASSERT_EQ(cursor->GetNextRecord(mine.Data()), 0);
        ASSERT_EQ(cursor->GetCurRecord(mine.Data(), true), 0);
        // The other process edits the same record while this edit is open.
        testing::THoldingChild other([&] {
            auto engine = testing::TableEngine();
            TDataSession& session = testing::QuickSession(*engine);
            session.SetLockProtocol(protocol);
            TDataCursor theirs(*session.OpenDataDirectory("", path));
            theirs.SetTableName("BdGente");
            theirs.OpenCursor();
            std::vector<uint8_t> record(static_cast<std::size_t>(theirs.GetRecordSize()));
            theirs.SetToBegin();
            if (theirs.GetNextRecord(record.data()) != 0) return false;
            // Pessimistic: the record lock is held, and stays so until released.
            if (theirs.GetCurRecord(record.data(), true) != 0) return false;
            int32_t age = 61;
            theirs.SetFieldValue(2, record.data(), reinterpret_cast<const uint8_t*>(&age));
            theirs.ModifyRecord(record.data(), {.Unlock = false});
            return true;
        });
        if (optimistic) {
            ASSERT_EQ(other.Outcome(), 'y');
            mine.Int("Edad", 62);
            EXPECT_EQ(ErrorCodeOf([&] { cursor->ModifyRecord(mine.Data()); }), VDB_KEYORRECDELETED);
            EXPECT_EQ(ErrorCodeOf([&] { cursor->DeleteRecord(mine.Data()); }), VDB_KEYORRECDELETED);
            cursor->CancelRecord();
        } else {
            // This edit holds the lock: the other one waited and failed.
            EXPECT_EQ(other.Outcome(), 'e');
            cursor->CancelRecord();
        }
    }
    // With the lock released the other process gets it.
    Rig.Session.SetLockProtocol(TLockProtocol::lpPessimistic);
    testing::THoldingChild holder([&] {
        // Kept (the child ends without freeing them), so the lock stays.
        TDataEngine* engine = testing::TableEngine().release();
        TDataSession& session = testing::QuickSession(*engine);
        auto* theirs = new TDataCursor(*session.OpenDataDirectory("", path));
        theirs->SetTableName("BdGente");
        theirs->OpenCursor();
        std::vector<uint8_t> record(static_cast<std::size_t>(theirs->GetRecordSize()));
        theirs->SetToBegin();
        return theirs->GetNextRecord(record.data()) == 0 && theirs->GetCurRecord(record.data(), true) == 0;
    });
    ASSERT_EQ(holder.Outcome(), 'y');
    TRow mine(*cursor);
    cursor->Refresh();
    cursor->SetToBegin();
    ASSERT_EQ(cursor->GetNextRecord(mine.Data()), 0);
    EXPECT_EQ(ErrorCodeOf([&] { cursor->GetCurRecord(mine.Data(), true); }), VDB_RECLOCKFAILED);
}

// --- Writes that cannot reach the files -----------------------------------------------------------

TEST_F(Records, AFullDiskStopsTheAppendBeforeAnythingIsWritten) {
    {
        auto cursor = Rig.Open("BdGente");
        Add(*cursor, "Antes", 1);
    }
    const TFileImages before = Images();
    const std::string path = Rig.Dir.Path;
    // A child whose files may not grow past what they hold now.
    const int result = testing::InChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        auto engine = testing::TableEngine();
        TDataDirectory* directory = testing::QuickSession(*engine).OpenDataDirectory("", path);
        TDataCursor cursor(*directory);
        cursor.SetTableName("BdGente");
        cursor.OpenCursor();
        // Room for a page or two more in each file, not for a long memo.
        const rlimit limit = LimitGrowth();
        std::vector<uint8_t> record(static_cast<std::size_t>(cursor.GetRecordSize()), 0);
        int32_t age = 2;
        cursor.SetFieldValue(2, record.data(), reinterpret_cast<const uint8_t*>(&age));
        cursor.OpenBlob(4, record.data(), BlobWrite);
        const std::vector<uint8_t> memo(300000, 'm');
        cursor.WriteBlob(4, record.data(), false, 0, static_cast<int32_t>(memo.size()), memo.data());
        TErrorCode code = 0;
        try {
            cursor.AppendRecord(record.data());
        } catch (const EVdbEngineError& error) {
            code = error.ErrorCode;
        }
        if (code != VDB_WRITEERR || !(Images() == before)) return false;
        // With room again the same record goes in, BLOB and all.
        setrlimit(RLIMIT_FSIZE, &limit);
        cursor.AppendRecord(record.data());
        cursor.FreeAllBlobs(true, true);
        return cursor.GetRecordCount() == 2;
    });
    ASSERT_EQ(result, 0);
    auto cursor = Rig.Open("BdGente");
    EXPECT_EQ(cursor->GetRecordCount(), 2);
    TRow row(*cursor);
    cursor->SetToEnd();
    ASSERT_EQ(cursor->GetPriorRecord(row.Data()), 0);
    EXPECT_EQ(cursor->OpenBlob(4, row.Data(), BlobRead), 300000);
}

// A flush asks a file's length only when its blocks end past the length the
// file is known to reach. That length never runs ahead of the file: not
// after a write that a full disk stopped once the data and index files had
// grown for it, nor while another process appends and this one appends,
// changes and deletes records with memos of any length.
TEST_F(Records, TheLengthAFlushTakesForGrantedNeverExceedsTheFile) {
    const std::string path = Rig.Dir.Path;
    const int result = testing::InChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        auto engine = testing::TableEngine();
        TDataCursor mine(*testing::QuickSession(*engine).OpenDataDirectory("", path));
        mine.SetTableName("BdGente");
        mine.OpenCursor();
        auto otherEngine = testing::TableEngine();
        TDataCursor theirs(*testing::QuickSession(*otherEngine).OpenDataDirectory("", path));
        theirs.SetTableName("BdGente");
        theirs.OpenCursor();
        const TDataTable& table = *mine.Table();
        auto withinFiles = [&] {
            const std::pair<const TBufferedFile*, const char*> files[] = {
                {&table.GetDataFile(), ".dat"}, {&table.GetIndexFile(), ".idx"}, {&table.GetBlobFile(), ".blb"}};
            for (const auto& [file, extension] : files) {
                const auto length = static_cast<int64_t>(std::filesystem::file_size(Rig.File(std::string("BdGente") + extension)));
                if (file->KnownLength() > length) return false;
            }
            return true;
        };
        int32_t age = 0;
        auto append = [&](TDataCursor& cursor, std::size_t memo) {
            TRow row(cursor);
            row.Text("Nombre", "N" + std::to_string(age)).Int("Edad", ++age);
            if (memo > 0) {
                const std::vector<uint8_t> text(memo, 'm');
                cursor.OpenBlob(4, row.Data(), BlobWrite);
                cursor.WriteBlob(4, row.Data(), false, 0, static_cast<int32_t>(text.size()), text.data());
            }
            cursor.AppendRecord(row.Data());
            cursor.FreeAllBlobs(true, true);
        };

        // The first append grows all three files; the memo cannot fit.
        const rlimit limit = LimitGrowth();
        if (ErrorCodeOf([&] { append(mine, 300000); }) != VDB_WRITEERR || !withinFiles()) return false;
        setrlimit(RLIMIT_FSIZE, &limit);

        std::mt19937 random(29);
        for (int step = 0; step < 150; ++step) {
            TRow row(mine);
            const uint32_t kind = random() % 4;
            if (kind == 0) {
                append(mine, random() % 3 == 0 ? 0 : random() % 20000);
            } else if (kind == 1) {
                append(theirs, random() % 6000);
            } else {
                mine.SetToBegin();
                if (mine.GetNextRecord(row.Data()) != 0) continue;
                if (kind == 2) {
                    mine.DeleteRecord(row.Data());
                } else {
                    if (mine.GetCurRecord(row.Data(), true) != 0) return false;
                    const std::vector<uint8_t> text(random() % 30000, 'c');
                    mine.OpenBlob(4, row.Data(), BlobWrite);
                    mine.WriteBlob(4, row.Data(), false, 0, static_cast<int32_t>(text.size()), text.data());
                    mine.ModifyRecord(row.Data());
                    mine.FreeAllBlobs(true, true);
                }
            }
            if (!withinFiles()) return false;
        }
        return true;
    });
    ASSERT_EQ(result, 0);
}

// A flush takes room ahead of what it writes, past the files' ends, and asks
// again once it needs more than it holds. The room may be refused at that
// point: the disk is full (nothing is written), or the file system keeps no
// room past a file's end (the file grows to what the flush needs, as the
// only room there is, and a full disk still stops it).
TEST_F(Records, RoomRefusedPastWhatIsHeldStopsTheAppendOrMakesTheFileGrow) {
    struct TCase {
        const char* Name;
        int PastEnd;  // the answer to room past the end, 0 when granted
        int Growing;  // the answer to growing the file
        bool Appended;
    } cases[] = {
        {"a full disk", ENOSPC, ENOSPC, false},
        {"no room past the end", EOPNOTSUPP, 0, true},
        {"no room past the end, full disk", EOPNOTSUPP, ENOSPC, false},
    };
    const std::vector<uint8_t> memo(300000, 'm');
    int32_t count = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = Rig.Dir.Path;
        const int result = testing::InChild([&] {
            auto engine = testing::TableEngine();
            TDataCursor cursor(*testing::QuickSession(*engine).OpenDataDirectory("", path));
            cursor.SetTableName("BdGente");
            cursor.OpenCursor();
            // A first record takes room ahead in each file; the memo needs
            // more than that.
            Add(cursor, "Primero", 100 + count);
            const TFileImages before = Images();
            if (!RefuseSpace(FALLOC_FL_KEEP_SIZE, c.PastEnd) || (c.Growing != 0 && !RefuseSpace(0, c.Growing)))
                return false;
            TRow row(cursor);
            row.Text("Nombre", "Memo").Int("Edad", 200 + count);
            cursor.OpenBlob(4, row.Data(), BlobWrite);
            cursor.WriteBlob(4, row.Data(), false, 0, static_cast<int32_t>(memo.size()), memo.data());
            const TErrorCode code = ErrorCodeOf([&] { cursor.AppendRecord(row.Data()); });
            if (!c.Appended) return code == VDB_WRITEERR && Images() == before;
            // Grown to what was written, and the next append needs no
            // second refusal to grow its files.
            cursor.FreeAllBlobs(true, true);
            Add(cursor, "Luego", 300 + count);
            const TDataFile& data = cursor.Table()->GetDataFile();
            return code == 0 && std::filesystem::file_size(Rig.File("BdGente.dat")) ==
                                    static_cast<std::uintmax_t>(512 + 768 * 4 + cursor.GetRecordCount() * data.GetRecordSize());
        });
        ASSERT_EQ(result, 0);
        count += c.Appended ? 3 : 1;
        auto cursor = Rig.Open("BdGente");
        EXPECT_EQ(cursor->GetRecordCount(), count);
    }
    // The memo goes in where there is room.
    auto cursor = Rig.Open("BdGente");
    TRow row(*cursor);
    row.Text("Nombre", "Memo").Int("Edad", 1);
    cursor->OpenBlob(4, row.Data(), BlobWrite);
    cursor->WriteBlob(4, row.Data(), false, 0, static_cast<int32_t>(memo.size()), memo.data());
    cursor->AppendRecord(row.Data());
    cursor->FreeAllBlobs(true, true);
    EXPECT_EQ(cursor->GetRecordCount(), count + 1);
}

// Another process appends into the room this one took past the data file's
// end: every reader sees the file as long as the records written, and this
// process's next append goes after theirs. What the other process did to the
// files is not known here (it may have cut them, the room with them): the
// room is asked for again, not taken for granted.
TEST_F(Records, AnotherProcessAppendsIntoTheRoomThisOneTook) {
    const std::string path = Rig.Dir.Path;
    const int result = testing::InChild([&] {
        auto engine = testing::TableEngine();
        TDataCursor mine(*testing::QuickSession(*engine).OpenDataDirectory("", path));
        mine.SetTableName("BdGente");
        mine.OpenCursor();
        auto otherEngine = testing::TableEngine();
        TDataCursor theirs(*testing::QuickSession(*otherEngine).OpenDataDirectory("", path));
        theirs.SetTableName("BdGente");
        theirs.OpenCursor();
        const TDataFile& data = mine.Table()->GetDataFile();
        auto lengthOf = [&](int32_t records) {
            return std::filesystem::file_size(Rig.File("BdGente.dat")) ==
                   static_cast<std::uintmax_t>(512 + 768 * 4 + records * data.GetRecordSize());
        };
        Add(mine, "Mio1", 1);
        if (!lengthOf(1)) return false;
        for (int i = 2; i <= 4; ++i) Add(theirs, "Suyo" + std::to_string(i), i);
        if (!lengthOf(4)) return false;
        Add(mine, "Mio5", 5);
        if (!lengthOf(5)) return false;
        for (TDataCursor* cursor : {&mine, &theirs}) {
            cursor->Refresh();
            cursor->SetIndexName("indnombre");
            if (Names(*cursor, WalkForward(*cursor)) != std::vector<std::string>{"Mio1", "Mio5", "Suyo2", "Suyo3", "Suyo4"})
                return false;
        }
        Add(theirs, "Suyo6", 6);
        const TFileImages before = Images();
        if (!RefuseSpace(FALLOC_FL_KEEP_SIZE, ENOSPC) || !RefuseSpace(0, ENOSPC)) return false;
        return ErrorCodeOf([&] { Add(mine, "Mio7", 7); }) == VDB_WRITEERR && Images() == before;
    });
    ASSERT_EQ(result, 0);
    auto cursor = Rig.Open("BdGente");
    EXPECT_EQ(cursor->GetRecordCount(), 6);
}

TEST_F(Records, ADamagedPageMidWayLeavesTheFilesAsTheyWere) {
    {
        auto cursor = Rig.Open("BdGente");
        for (int i = 0; i < 3; ++i) Add(*cursor, "Nombre" + std::to_string(i), i);
    }
    // The name index's root page, damaged on disk.
    int32_t root = 0;
    {
        auto cursor = Rig.Open("BdGente");
        root = cursor->GetRootPage(1);
    }
    auto bytes = ReadBytes(Rig.File("BdGente.idx"));
    const std::size_t page = 0x6200 + static_cast<std::size_t>(root - 1) * 1024;
    bytes[page] = 9;  // no page kind
    testing::WriteBytes(Rig.File("BdGente.idx"), bytes);
    const TFileImages before = Images();
    auto cursor = Rig.Open("BdGente");
    // The primary key goes in first, then the name index fails.
    EXPECT_EQ(ErrorCodeOf([&] { Add(*cursor, "Otro", 9); }), VDB_INDEXCORRUPT);
    EXPECT_EQ(Images(), before);
    EXPECT_EQ(cursor->Table()->GetRecordCount(), 3);
    EXPECT_EQ(cursor->Table()->GetFreeRecord(), 4);
}

TEST_F(Records, ReadOnlyFilesRefuseEveryWrite) {
    {
        auto cursor = Rig.Open("BdGente");
        Add(*cursor, "Fijo", 1);
    }
    for (const char* extension : {".dat", ".idx", ".blb"})
        ASSERT_EQ(::chmod(Rig.File(std::string("BdGente") + extension).c_str(), 0444), 0);
    const TFileImages before = Images();
    auto cursor = Rig.Open("BdGente");
    EXPECT_TRUE(cursor->ReadOnly);
    TRow row(*cursor);
    row.Text("Nombre", "Nuevo").Int("Edad", 2);
    EXPECT_EQ(ErrorCodeOf([&] { cursor->AppendRecord(row.Data()); }), VDB_OSEACCES);
    cursor->SetToBegin();
    ASSERT_EQ(cursor->GetNextRecord(row.Data()), 0);
    EXPECT_EQ(ErrorCodeOf([&] { cursor->DeleteRecord(row.Data()); }), VDB_OSEACCES);
    EXPECT_EQ(ErrorCodeOf([&] { cursor->ModifyRecord(row.Data()); }), VDB_OSEACCES);
    EXPECT_EQ(Images(), before);
}

TEST_F(Records, ADiscardedRecordLeavesEveryIndexItsCountItsBlobsAndItsSlot) {
    int32_t blobBlocks = 0;
    {
        // Exclusive, as an index build holds the table.
        auto cursor = Rig.Open("BdGente", true);
        for (int i = 0; i < 3; ++i) {
            TRow row(*cursor);
            row.Text("Nombre", "N" + std::to_string(i)).Int("Edad", i);
            const std::vector<uint8_t> memo(2000, static_cast<uint8_t>('a' + i));
            cursor->OpenBlob(4, row.Data(), BlobWrite);
            cursor->WriteBlob(4, row.Data(), false, 0, static_cast<int32_t>(memo.size()), memo.data());
            cursor->AppendRecord(row.Data());
            cursor->FreeBlob(4, row.Data());
        }
        blobBlocks = cursor->Table()->GetBlobBlockCount();
        TRecord* slot = nullptr;
        ASSERT_TRUE(cursor->GetRecordBlock(2, DirectionNone, slot));
        cursor->DiscardRecord(*slot, -1);
        cursor->ReleaseRecordBlock(slot);
        cursor->FlushBuffers({.Force = true, .BlobsChanged = true, .IndexesChanged = true, .DataChanged = true});
    }
    auto cursor = Rig.Open("BdGente");
    EXPECT_EQ(cursor->GetTableRecordCount(), 2);
    for (const char* index : {"", "IndNombre", "IndEdad"}) {
        cursor->SetIndexName(index);
        EXPECT_EQ(Names(*cursor, WalkForward(*cursor)), (std::vector<std::string>{"N0", "N2"})) << index;
    }
    EXPECT_EQ(cursor->Table()->GetFreeRecord(), 2);
    // Its chain went back to the free chain: a memo of the same size takes it.
    TRow row(*cursor);
    row.Text("Nombre", "N3").Int("Edad", 3);
    const std::vector<uint8_t> memo(2000, 'z');
    cursor->OpenBlob(4, row.Data(), BlobWrite);
    cursor->WriteBlob(4, row.Data(), false, 0, static_cast<int32_t>(memo.size()), memo.data());
    cursor->AppendRecord(row.Data());
    cursor->FreeBlob(4, row.Data());
    EXPECT_EQ(cursor->Table()->GetBlobBlockCount(), blobBlocks);
    EXPECT_EQ(cursor->GetPhysicalRecNo(), 2);
}

// An encrypted table that its last cursor closes and a later cursor opens
// again in the same directory (each SQL statement opens its source tables
// anew) is not deciphered again, records nor index pages; a record another
// session changed while it was closed is read as written.
TEST(EncryptedTableReopening, RecordsReadBeforeAreNotDecipheredAgainUnlessChanged) {
    constexpr int32_t kRecords = 400;
    TRecordRig rig;
    TTableDefinition definition;
    definition.Fields = {Field(1, "Nom", TYPE_STRING, 40)};
    definition.Encrypted = true;
    definition.Password = "secret";
    rig.Session.AddPassword("secret");
    rig.Create("S", definition);
    // Another session of the same folder stands for another process: it
    // writes the records, and changes one later.
    TDataSession& other = *rig.Engine->CreateSession();
    other.AddPassword("secret");
    TDataDirectory& elsewhere = *other.OpenDataDirectory("", rig.Dir.Path);
    {
        TDataCursor cursor(elsewhere);
        cursor.SetTableName("S");
        cursor.OpenCursor();
        for (int32_t n = 1; n <= kRecords; ++n) {
            TRow row(cursor);
            row.Text("Nom", "Nom " + std::to_string(n));
            cursor.AppendRecord(row.Data());
        }
    }
    testing::TCountingDecipher counting(*rig.Engine);
    const auto names = [&] {
        auto cursor = rig.Open("S");
        std::vector<std::string> seen;
        for (auto record : WalkForward(*cursor)) {
            TRow row(*cursor);
            row.Bytes = record;
            seen.push_back(row.GetText("Nom"));
        }
        return seen;
    };
    std::vector<std::string> expected;
    for (int32_t n = 1; n <= kRecords; ++n) expected.push_back("Nom " + std::to_string(n));
    EXPECT_EQ(names(), expected);
    const int firstWalk = counting.Blocks;
    EXPECT_GT(firstWalk, kRecords);

    counting.Blocks = 0;
    EXPECT_EQ(names(), expected);
    const int secondWalk = counting.Blocks;
    counting.Blocks = 0;
    const int slotBlocks = rig.Open("S")->GetRecordSize() / 8;
    const int openOnly = counting.Blocks;
    counting.Blocks = 0;
    EXPECT_EQ(names(), expected);
    EXPECT_EQ(counting.Blocks, secondWalk);
    EXPECT_GT(firstWalk - secondWalk, kRecords * slotBlocks);
    EXPECT_EQ(secondWalk, openOnly) << "the headers the open reads, neither the records nor the index pages";

    {
        TDataCursor cursor(elsewhere);
        cursor.SetTableName("S");
        cursor.OpenCursor();
        TRow row(cursor);
        cursor.SetToBegin();
        for (int32_t n = 0; n < 7; ++n) ASSERT_EQ(cursor.GetNextRecord(row.Data()), 0);
        ASSERT_EQ(cursor.GetCurRecord(row.Data(), true), 0);
        row.Text("Nom", "Changé ailleurs");
        cursor.ModifyRecord(row.Data());
    }
    expected[6] = "Changé ailleurs";
    counting.Blocks = 0;
    EXPECT_EQ(names(), expected);
    EXPECT_EQ(counting.Blocks - secondWalk, slotBlocks) << "the changed record only";

    // The kept plain records never stand in for the password: once the
    // session forgets it, the table does not open.
    rig.Session.RemovePassword("secret");
    EXPECT_EQ(ErrorCodeOf([&] { names(); }), VDB_NOTSUFFTABLERIGHTS);
}

// The hash an append or an update stores covers every stored field but the
// BLOBs, wherever they lie, and the edit and the delete find each layout's
// own BLOB fields: one cursor reopened on tables of other layouts works with
// each by its own fields. The table's own check of a slot judges the hash.
TEST(RecordHashes, EachLayoutsRecordsAreHashedAndTheirNotesFoundByItsOwnFields) {
    struct TLayout {
        const char* Name;
        std::vector<TFieldDesc> Fields;
    };
    const std::vector<TLayout> layouts = {
        {"NotaEnMedio",
         {Field(1, "Nombre", TYPE_STRING, 20), Field(2, "Nota", TYPE_BLOB, 0, SUBTYPE_MEMO),
          Field(3, "Edad", TYPE_INTEGER)}},
        {"NotaPrimero",
         {Field(1, "Nota", TYPE_BLOB, 0, SUBTYPE_MEMO), Field(2, "Nombre", TYPE_STRING, 20),
          Field(3, "Edad", TYPE_INTEGER)}},
        {"DosNotas",
         {Field(1, "Edad", TYPE_INTEGER), Field(2, "Otra", TYPE_BLOB, 0, SUBTYPE_MEMO),
          Field(3, "Nota", TYPE_BLOB, 0, SUBTYPE_MEMO), Field(4, "Nombre", TYPE_STRING, 20)}},
        {"NotaAlFinal",
         {Field(1, "Nombre", TYPE_STRING, 20), Field(2, "Edad", TYPE_INTEGER),
          Field(3, "Nota", TYPE_BLOB, 0, SUBTYPE_MEMO)}},
        {"SinNota", {Field(1, "Nombre", TYPE_STRING, 20), Field(2, "Edad", TYPE_INTEGER)}},
    };
    TRecordRig rig;
    for (const TLayout& layout : layouts) {
        TTableDefinition definition;
        definition.Fields = layout.Fields;
        rig.Create(layout.Name, definition);
    }
    auto writeNote = [](TDataCursor& cursor, uint8_t* record, const std::string& text) {
        const int32_t note = cursor.GetFieldDescByName("Nota").FieldNo;
        cursor.OpenBlob(note, record, BlobWrite);
        cursor.TruncateBlob(note, record, false, 0);
        cursor.WriteBlob(note, record, false, 0, static_cast<int32_t>(text.size()),
                         reinterpret_cast<const uint8_t*>(text.data()));
    };
    auto readNote = [](TDataCursor& cursor, uint8_t* record) {
        const int32_t note = cursor.GetFieldDescByName("Nota").FieldNo;
        const int32_t size = cursor.OpenBlob(note, record, BlobRead);
        std::string text(static_cast<std::size_t>(std::max(size, 0)), '\0');
        int32_t read = 0;
        if (size > 0) cursor.ReadBlob(note, record, false, 0, size, reinterpret_cast<uint8_t*>(text.data()), read);
        cursor.FreeBlob(note, record);
        return text;
    };
    TDataCursor cursor(*rig.Directory);
    // The one cursor on the layout's table; true when the table has notes.
    const auto reopen = [&](const TLayout& layout) {
        cursor.CloseCursor(false);
        cursor.SetTableName(layout.Name);
        cursor.OpenCursor();
        return std::string(layout.Name) != "SinNota";
    };
    for (const TLayout& layout : layouts) {
        SCOPED_TRACE(layout.Name);
        const bool notes = reopen(layout);
        TRow row(cursor);
        row.Text("Nombre", "Marta Durand-Lefèvre").Int("Edad", 41);
        if (notes) writeNote(cursor, row.Data(), "première note");
        cursor.AppendRecord(row.Data());
        if (notes) cursor.FreeBlob(cursor.GetFieldDescByName("Nota").FieldNo, row.Data());
        cursor.SetToBegin();
        ASSERT_EQ(cursor.GetNextRecord(row.Data()), 0);
        ASSERT_EQ(cursor.GetCurRecord(row.Data(), true), 0);
        row.Text("Nombre", "Ana Zoé Petitjean").Int("Edad", 0x7A7A7A7A);
        if (notes) writeNote(cursor, row.Data(), "seconde note, plus longue que la première");
        cursor.ModifyRecord(row.Data());
        if (notes) cursor.FreeBlob(cursor.GetFieldDescByName("Nota").FieldNo, row.Data());
    }
    for (const TLayout& layout : layouts) {
        SCOPED_TRACE(layout.Name);
        const bool notes = reopen(layout);
        const auto records = WalkForward(cursor);
        ASSERT_EQ(records.size(), 1u);
        TRow stored(cursor);
        stored.Bytes = records[0];
        EXPECT_EQ(stored.GetText("Nombre"), "Ana Zoé Petitjean");
        EXPECT_EQ(TDataCursor::GetRecordHash(stored.Data()),
                  cursor.Table()->GetDataFile().ComputeRecordHash(stored.Data()));
        if (!notes) continue;
        EXPECT_EQ(readNote(cursor, stored.Data()), "seconde note, plus longue que la première");
        // The delete gives the note's chain back: it heads the free blocks.
        const int32_t freeBefore = cursor.Table()->GetFreeBlobBlock();
        cursor.SetToBegin();
        ASSERT_EQ(cursor.GetNextRecord(stored.Data()), 0);
        cursor.DeleteRecord(stored.Data());
        EXPECT_NE(cursor.Table()->GetFreeBlobBlock(), freeBefore);
    }
}

}  // namespace
}  // namespace vesora
