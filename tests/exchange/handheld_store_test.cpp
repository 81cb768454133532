// The folder that plays the handheld: its files read and written by an
// independent Python reader, OIDs never given twice, the last-modified
// stamp, the device's own substitutions, a write killed half-way, the lock
// against a second process, and bad files refused.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>

#include "exchange/handheld_store.h"
#include "platform/os/date_time.h"
#include "tests/exchange/handheld_python.h"
#include "tests/foundation/temp_folder.h"

namespace vesora::testing {
namespace {

using namespace Exchange;
namespace P = HandheldProperty;

// Each test gets its own temporary folder and a clock under its control, so OIDs and stamps depend
// only on what the test itself writes.
class HandheldStore : public ::testing::Test {
protected:
    // Hands over a new object on the same folder at each call, so a test reopens a database by
    // calling it again. The check is an EXPECT because the method returns a value, which an ASSERT
    // would not allow.
    std::unique_ptr<THandheldDatabase> Open(THandheldDatabaseKind kind) {
        auto database = std::make_unique<THandheldDatabase>(Folder.Path(), kind);
        // A TDateTime counts days, so each reading of the clock moves it on by one minute. Two
        // stamps taken from it therefore differ, and clock_ keeps the last time handed out.
        database->Clock = [this] { return clock_ += 1.0 / 1440; };
        EXPECT_TRUE(database->Open());
        return database;
    }
    std::string PathOf(THandheldDatabaseKind kind) const { return Folder / HandheldFileName(kind); }

    TTempFolder Folder;
    TDateTime clock_ = EncodeDate(2026, 6, 1) + EncodeTime(10, 0, 0, 0);
};

// Writes through the program and reads through the Python parser, so an error made alike in the
// program's encoder and decoder would still show.
TEST_F(HandheldStore, RecordsWrittenHereReadTheSameInPython) {
    auto contacts = Open(THandheldDatabaseKind::Contacts);
    TCEContactRecord contact;
    // Slots are reached by index: 0 comes out as the given name, 5 as the file-as name and 28 as
    // property 0x3A08.
    contact.Slots[0] = "Zoé";
    contact.Slots[5] = "L'Hôte, Zoé";
    contact.Slots[28] = "01 02 03 04 05";
    // The added 1/24 is one o'clock in the morning. The store must return the number unchanged,
    // time of day included.
    contact.Birthday = EncodeDate(2000, 2, 29) + 1.0 / 24;
    contact.Notes = "Ligne 1\r\nLigne «2»";
    contact.Categories = 0x5;
    contacts->Current = ContactToProperties(contact);
    ASSERT_TRUE(contacts->AppendRecord());
    const auto oid = contacts->CurrentOid;
    // The script takes a blocking lock on the file's .lck companion, so a database still holding
    // it here would make the dump wait with no time limit.
    contacts->Close();

    const QJsonObject dump = PyDump(PathOf(THandheldDatabaseKind::Contacts));
    ASSERT_EQ(dump["records"].toArray().size(), 1);
    const QJsonObject record = dump["records"].toArray()[0].toObject();
    EXPECT_EQ(record["oid"].toInt(), static_cast<int>(oid));
    EXPECT_EQ(PyProperty(record, P::ContactGivenName).toString().toStdString(), "Zoé");
    EXPECT_EQ(PyProperty(record, P::ContactFileAs).toString().toStdString(), "L'Hôte, Zoé");
    EXPECT_EQ(PyProperty(record, 0x3A08).toString().toStdString(), "01 02 03 04 05");
    EXPECT_DOUBLE_EQ(PyProperty(record, P::ContactBirthday).toDouble(), contact.Birthday);
    EXPECT_TRUE(PyProperty(record, P::ContactAnniversary).isNull()) << "a date of 0 is not stored";
    // Notes are stored as bytes, not as a text property, so the dump gives them in hexadecimal and
    // they are decoded before the comparison.
    EXPECT_EQ(QByteArray::fromHex(PyProperty(record, P::Notes).toString().toLatin1()).toStdString(), contact.Notes);
    // The mask 0x5, bits 0 and 2, is four bytes with the lowest first, hence 05 00 00 00.
    EXPECT_EQ(PyProperty(record, P::CategoryMask).toString(), "05000000");
}

// The opposite direction: Python makes the file, the program reads it, rewrites the record, and
// Python checks what is left.
TEST_F(HandheldStore, RecordsWrittenInPythonReadHereWithPropertiesKept) {
    const std::string path = PathOf(THandheldDatabaseKind::Appointments);
    const double start = EncodeDate(2026, 3, 3) + EncodeTime(10, 0, 0, 0);
    PyAppend(path,
             QJsonArray{QJsonArray{P::Subject, 3, "Rendez-vous chez l'opticien"}, QJsonArray{P::AppointmentStart, 4, start},
                        QJsonArray{P::AppointmentDuration, 2, 45}, QJsonArray{P::AppointmentReminder, 1, 1},
                        QJsonArray{0x4208, 3, "Salle B"}},
             EncodeDate(2026, 5, 31));
    auto appointments = Open(THandheldDatabaseKind::Appointments);
    ASSERT_EQ(appointments->RecordCount(), 1);
    // Opening must not stamp the file anew; otherwise the time of a person's edit would be lost
    // before anyone could compare it.
    EXPECT_DOUBLE_EQ(appointments->LastModified(), EncodeDate(2026, 5, 31)) << "the stamp the editor wrote";
    // No call to First comes before this one: after Open the position is already on the first
    // record.
    ASSERT_TRUE(appointments->ReadRecord());
    TCEAppointmentRecord appointment = AppointmentFromProperties(appointments->Current);
    EXPECT_EQ(appointment.Subject, "Rendez-vous chez l'opticien");
    EXPECT_DOUBLE_EQ(appointment.Start, start);
    EXPECT_EQ(appointment.Duration, 45);
    EXPECT_EQ(appointment.Reminder, 1);

    // A property the program does not use survives a rewrite.
    appointment.Duration = 60;
    // Current is replaced whole by properties built from the struct, so "Salle B" reaches the file
    // only if the write keeps stored properties that Current lacks.
    appointments->Current = AppointmentToProperties(appointment);
    ASSERT_TRUE(appointments->WriteRecord());
    appointments->Close();
    const QJsonObject record = PyDump(path)["records"].toArray()[0].toObject();
    EXPECT_EQ(PyProperty(record, 0x4208).toString(), "Salle B");
    EXPECT_EQ(PyProperty(record, P::AppointmentDuration).toInt(), 60);
}

// Three appends, two deletions made from outside and one more append, with the stamp compared
// after each append of the first session.
TEST_F(HandheldStore, OidsAreNeverGivenTwiceAndEveryWriteMovesTheStamp) {
    const std::string path = PathOf(THandheldDatabaseKind::Tasks);
    auto tasks = Open(THandheldDatabaseKind::Tasks);
    std::vector<std::uint32_t> oids;
    TDateTime stamp = tasks->LastModified();
    for (const char* subject : {"Un", "Deux", "Trois"}) {
        // Reading clock_ here does not advance it; only the database's own calls to its clock do.
        tasks->Current = TaskToProperties({.Subject = subject, .Start = clock_, .Due = clock_ + 1});
        ASSERT_TRUE(tasks->AppendRecord());
        oids.push_back(tasks->CurrentOid);
        // The comparison can be strict because each clock reading is a minute later than the one
        // before.
        EXPECT_GT(tasks->LastModified(), stamp);
        stamp = tasks->LastModified();
    }
    EXPECT_EQ(oids, (std::vector<std::uint32_t>{1, 2, 3}));
    tasks->Close();

    // The script removes the records but leaves the header's next OID at 4. An implementation that
    // took the highest OID held plus one would give 2 again.
    PyDelete(path, 3, clock_);
    PyDelete(path, 2, clock_);
    tasks = Open(THandheldDatabaseKind::Tasks);
    EXPECT_EQ(tasks->RecordCount(), 1);
    // An OID that no record holds gives -1, which cannot be mistaken for position 0, the first
    // record.
    EXPECT_EQ(tasks->SeekByOid(2), -1);
    tasks->Current = TaskToProperties({.Subject = "Quatre", .Start = clock_, .Due = clock_});
    ASSERT_TRUE(tasks->AppendRecord());
    EXPECT_EQ(tasks->CurrentOid, 4u) << "the OIDs of deleted records stay used";
    // The result is a zero-based position, not an OID: record 1 is at 0 and record 4 follows it at
    // 1.
    EXPECT_EQ(tasks->SeekByOid(4), 1);
}

// A file whose OIDs reach the top of the range: the next OID does not wrap
// to 0 nor to an OID a record holds, in this session or after reopening.
TEST_F(HandheldStore, OidsAtTheTopOfTheRangeNeverComeTwice) {
    constexpr std::uint32_t kTop = 0xFFFFFFFF;
    const struct {
        const char* what;
        std::vector<std::uint32_t> oids;
        // The next OID as the file's header states it, which in these cases may contradict the
        // OIDs the records hold.
        std::uint32_t nextOid;
    } cases[] = {
        {"the last OID", {kTop}, 1},
        {"the one below the last", {kTop - 1}, 1},
        {"the first and the last, next at the top", {1, kTop}, kTop},
        {"next 0", {2, 3}, 0},
        {"next below the OIDs", {kTop - 2, kTop, 1, 2}, 5},
    };
    const std::string path = PathOf(THandheldDatabaseKind::Tasks);
    for (const auto& c : cases) {
        THandheldFile file;
        file.NextOid = c.nextOid;
        for (const std::uint32_t oid : c.oids) file.Records.emplace_back(oid, TaskToProperties({.Subject = "Ancienne"}));
        std::ofstream(path, std::ios::binary | std::ios::trunc) << EncodeHandheldFile(file);
        // Starts with the OIDs already in the file, so a new one is checked against the old
        // records as well as against the other new ones.
        std::set<std::uint32_t> held(c.oids.begin(), c.oids.end());
        // The database object goes at the end of each pass, so the second pass works from what the
        // first left in the file. For a file with one record, the set grows to 1 + 3 + 3 = 7.
        for (int session = 0; session < 2; ++session) {
            auto tasks = Open(THandheldDatabaseKind::Tasks);
            for (int i = 0; i < 3; ++i) {
                tasks->Current = TaskToProperties({.Subject = "Nouvelle", .Start = clock_, .Due = clock_});
                ASSERT_TRUE(tasks->AppendRecord()) << c.what;
                EXPECT_NE(tasks->CurrentOid, 0u) << c.what;
                EXPECT_TRUE(held.insert(tasks->CurrentOid).second) << c.what << ": " << tasks->CurrentOid << " twice";
            }
            // Compares with the number of distinct OIDs, so a record lost or overwritten shows
            // even when the OIDs given were new.
            EXPECT_EQ(tasks->RecordCount(), int(held.size())) << c.what;
        }
    }
}

// Covers three substitutions made on writing: a start of 0 becomes the current time, a due date
// before the start becomes the start plus 14 days, and an empty file-as name is built from the
// name slots.
TEST_F(HandheldStore, TheDeviceFillsWhatItsOwnRulesFill) {
    // A copy, because clock_ moves with each write while the dates in the table must stay fixed.
    const TDateTime now = clock_;
    struct TCase {
        const char* Name;
        TCETaskRecord Task;
        TDateTime Start, Due;  // after the write; 0: the clock of the write
    } cases[] = {
        {"a start of 0 becomes now", {.Subject = "a", .Start = 0, .Due = 0}, 0, 0},
        {"a due date before the start", {.Subject = "b", .Start = now + 5, .Due = now + 1}, now + 5, now + 19},
        {"a due date after the start stays", {.Subject = "c", .Start = now + 5, .Due = now + 6}, now + 5, now + 6},
    };
    auto tasks = Open(THandheldDatabaseKind::Tasks);
    for (const auto& c : cases) {
        tasks->Current = TaskToProperties(c.Task);
        ASSERT_TRUE(tasks->AppendRecord()) << c.Name;
        // The last time the clock handed out during the append, which is the reference for a start
        // filled in by the store.
        const TDateTime written = clock_;
        tasks->First();
        // SeekByOid gives a distance from the first record, hence the First before it. The record
        // at position 0 needs the second half of the condition, because MoveBy(0) returns false.
        ASSERT_TRUE(tasks->MoveBy(tasks->SeekByOid(tasks->CurrentOid)) || tasks->SeekByOid(tasks->CurrentOid) == 0);
        ASSERT_TRUE(tasks->ReadRecord());
        const TCETaskRecord stored = TaskFromProperties(tasks->Current);
        // With an expected start of 0 the stored value serves as its own reference. The tolerance
        // of two minutes below is then the real check on it, and the due date is measured from it.
        const TDateTime start = c.Start == 0 ? stored.Start : c.Start;
        if (c.Start == 0) {
            EXPECT_NEAR(stored.Start, written, 2.0 / 1440) << c.Name;
        }
        EXPECT_DOUBLE_EQ(stored.Start, start) << c.Name;
        // In the second case the start is now + 5 and the due date now + 1, so the store puts the
        // due date at now + 5 + 14 = now + 19.
        EXPECT_DOUBLE_EQ(stored.Due, c.Due == 0 ? start + 14 : c.Due) << c.Name;
    }

    auto contacts = Open(THandheldDatabaseKind::Contacts);
    TCEContactRecord contact;
    contact.Slots[0] = "Jean";
    contact.Slots[1] = "Dupont";
    contacts->Current = ContactToProperties(contact);
    ASSERT_TRUE(contacts->AppendRecord());
    ASSERT_TRUE(contacts->ReadRecord());
    // Slot 5 was left empty; slots 0 and 1 are joined in that order with a comma and a space.
    EXPECT_EQ(ContactFromProperties(contacts->Current).Slots[5], "Jean, Dupont");
}

TEST_F(HandheldStore, MovesFollowTheDevicesRules) {
    auto categories = Open(THandheldDatabaseKind::Categories);
    EXPECT_TRUE(categories->IsLast()) << "an empty database is at its last record";
    EXPECT_FALSE(categories->ReadRecord());
    for (int bit = 0; bit < 3; ++bit) {
        categories->Current = CategoryToProperties({.Name = "C" + std::to_string(bit), .Bit = bit});
        ASSERT_TRUE(categories->AppendRecord());
    }
    categories->First();
    EXPECT_FALSE(categories->MoveBy(0)) << "position 0 is never reached by a move";
    EXPECT_TRUE(categories->MoveBy(2));
    EXPECT_TRUE(categories->IsLast());
    // A move past the end is refused and leaves the position where it was, on 2, as the next check
    // shows.
    EXPECT_FALSE(categories->MoveBy(1));
    EXPECT_EQ(categories->Position(), 2);
    categories->Close();
    EXPECT_FALSE(categories->WriteRecord()) << "a closed database writes nothing";
    EXPECT_FALSE(categories->AppendRecord());
}

// A child process is stopped in the middle of a write and killed there; the file must then hold
// byte for byte what it held before.
TEST_F(HandheldStore, AWriteKilledHalfWayLeavesThePreviousFileWhole) {
    {
        // The enclosing block ends this object's life before the fork, so the child can take the
        // lock.
        auto contacts = Open(THandheldDatabaseKind::Contacts);
        TCEContactRecord contact;
        contact.Slots[5] = "Avant";
        contacts->Current = ContactToProperties(contact);
        ASSERT_TRUE(contacts->AppendRecord());
    }
    std::ifstream before(PathOf(THandheldDatabaseKind::Contacts), std::ios::binary);
    const std::string previous((std::istreambuf_iterator<char>(before)), {});

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The child leaves through _exit or by the signal, so it never returns into the test runner
    // nor runs the fixture's destructor, which belongs to the parent.
    const pid_t child = ::fork();
    if (child == 0) {
        THandheldDatabase contacts(Folder.Path(), THandheldDatabaseKind::Contacts);
        // Called by the database halfway through its write. It tells the parent through the pipe
        // and then sleeps, so the kill lands at that very point.
        contacts.OnHalfWritten = [&] {
            (void)!::write(ready[1], "x", 1);
            ::pause();
        };
        if (contacts.Open()) {
            TCEContactRecord contact;
            contact.Slots[5] = std::string(100000, 'y');
            contacts.Current = ContactToProperties(contact);
            contacts.AppendRecord();
        }
        ::_exit(1);
    }
    char signal = 0;
    ASSERT_EQ(::read(ready[0], &signal, 1), 1) << "the child reached the middle of its write";
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Shows that the child died by the signal and did not simply run on to its _exit(1).
    EXPECT_TRUE(WIFSIGNALED(status));

    std::ifstream after(PathOf(THandheldDatabaseKind::Contacts), std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), {}), previous);
    auto contacts = Open(THandheldDatabaseKind::Contacts);
    EXPECT_EQ(contacts->RecordCount(), 1) << "the killed process's lock went with it";
}

TEST_F(HandheldStore, ASecondProcessWaitsForTheDatabaseAtMostItsTimeOut) {
    // The first pipe tells the parent that the child has the database; the second tells the child
    // to let go.
    int held[2], release[2];
    ASSERT_EQ(::pipe(held), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        THandheldDatabase tasks(Folder.Path(), THandheldDatabaseKind::Tasks);
        // The child reports whether it opened the database, then blocks on the second pipe with
        // the lock still held.
        const bool opened = tasks.Open();
        (void)!::write(held[1], opened ? "1" : "0", 1);
        char go;
        (void)!::read(release[0], &go, 1);
        ::_exit(0);
    }
    char opened = 0;
    ASSERT_EQ(::read(held[0], &opened, 1), 1);
    ASSERT_EQ(opened, '1');
    THandheldDatabase tasks(Folder.Path(), THandheldDatabaseKind::Tasks);
    tasks.TimeOut = 150;
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(tasks.Open()) << "held by the other process";
    // Only the lower bound is checked, because a loaded machine may take longer; a refusal before
    // 150 milliseconds would mean that Open had not waited.
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(150));
    // Another database of the same handheld is free.
    EXPECT_TRUE(THandheldDatabase(Folder.Path(), THandheldDatabaseKind::Contacts).Open());
    (void)!::write(release[1], "x", 1);
    ::waitpid(child, nullptr, 0);
    // The child is gone by now, so the same object that failed before can open the database: a
    // failed Open does not spoil it.
    EXPECT_TRUE(tasks.Open());
}

TEST_F(HandheldStore, AMissingFolderOrABadFileIsNoHandheld) {
    EXPECT_FALSE(THandheldDatabase(Folder / "absent", THandheldDatabaseKind::Tasks).Open());
    // The header takes 20 bytes, with the record count at 16 to 19. The last 7 bytes are the
    // text's length (4) and "abc" (3), which is where the offsets used below come from.
    const std::string valid = EncodeHandheldFile({.NextOid = 2, .Records = {{1, {{.Id = 1, .Kind = THandheldKind::Text,
                                                                                  .Bytes = "abc"}}}}});
    // Makes sure the unspoiled bytes are accepted, so that each refusal below comes from the one
    // change made.
    ASSERT_TRUE(DecodeHandheldFile(valid));
    struct TCase {
        const char* Name;
        std::string Bytes;
    } cases[] = {
        {"bad magic", "XXXX" + valid.substr(4)},
        {"cut short", valid.substr(0, valid.size() - 1)},
        {"text length past the end", valid.substr(0, valid.size() - 7) + std::string("\xff\xff\xff\x7f", 4) + "abc"},
        {"bytes after the last record", valid + "z"},
        {"record count past the end", valid.substr(0, 16) + std::string("\x09\x00\x00\x00", 4) + valid.substr(20)},
    };
    for (const auto& c : cases) {
        // Each spoiled file is tried on the decoder alone and then, written to disk, through Open,
        // so a decoder's refusal must also reach the caller.
        EXPECT_FALSE(DecodeHandheldFile(c.Bytes)) << c.Name;
        std::ofstream(PathOf(THandheldDatabaseKind::Tasks), std::ios::binary | std::ios::trunc) << c.Bytes;
        EXPECT_FALSE(THandheldDatabase(Folder.Path(), THandheldDatabaseKind::Tasks).Open()) << c.Name;
    }
}

}  // namespace
}  // namespace vesora::testing
