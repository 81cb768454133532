// The handheld as the synchronisation sees it: four databases (contacts,
// appointments, tasks, categories), each a list of records known by an
// object identifier (OID), read and written one record at a time through a
// current position and a current record.
//
// Here the handheld is a folder that plays the device's role. Each database
// is one file of that folder; each record is its OID and its properties, a
// property being a 16-bit number, a kind and a value. The file's bytes,
// little-endian throughout, never change once written, since a person's
// handheld folder outlives program versions:
//
//   header   "VHHD" (4 bytes), u32 next OID, f64 last modified, u32 records
//   record   u32 OID, u16 property count, then each property:
//            u16 number, u8 kind, value
//   value    kind 1 int16: 2 bytes; kind 2 int32: 4 bytes;
//            kind 4 date-time: f64 days since 30 December 1899 (local time);
//            kind 3 text (UTF-8) and kind 5 binary: u32 length, the bytes
//
// OIDs come from the header's counter and are never given twice, whatever
// was deleted. Every write stamps the header's last-modified time (always
// later than the one before) and goes to a temporary file that is then
// renamed over the database, so a write cut short leaves the previous file
// whole. While a database is open its lock file ("<name>.lck") holds an
// open-file-description write lock: another process (a person editing the
// handheld) waits for it, and an Open waits at most TimeOut for it.
//
// The device's own rules apply on every write: a contact without a file-as
// name gets the given name, ", " and the surname; a task start of 0 becomes
// now, and a due date before the start becomes the start plus 14 days.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/date_time.h"

namespace vesora::Exchange {

enum class THandheldKind : std::uint8_t { Int16 = 1, Int32 = 2, Text = 3, DateTime = 4, Binary = 5 };

struct THandheldProperty {
    std::uint16_t Id = 0;
    THandheldKind Kind = THandheldKind::Text;
    std::int32_t Number = 0;  // Int16, Int32
    TDateTime Date = 0;       // DateTime
    std::string Bytes;        // Text, Binary
};
using THandheldProperties = std::vector<THandheldProperty>;

// The value of a property of the list; nullptr when it has none of that number.
const THandheldProperty* FindProperty(const THandheldProperties& properties, std::uint16_t id);

enum class THandheldDatabaseKind : std::uint8_t { Contacts, Appointments, Tasks, Categories };

// The file of a database inside the handheld folder.
std::string HandheldFileName(THandheldDatabaseKind kind);

// The folder that plays the handheld: the text value "HandheldFolder" of the
// program's configuration key, else "PocketPC" in the data root.
std::string HandheldFolder();

// One database of the handheld. Positions are 0-based. Operations other
// than Open and Close need the database open: ReadRecord, WriteRecord and
// AppendRecord then return false. A test derives from it to refuse a read
// or a write.
class THandheldDatabase {
public:
    THandheldDatabase(std::string folder, THandheldDatabaseKind kind);
    virtual ~THandheldDatabase();
    THandheldDatabase(const THandheldDatabase&) = delete;
    THandheldDatabase& operator=(const THandheldDatabase&) = delete;

    // Milliseconds Open waits for another process to let the database go.
    int TimeOut = 5000;

    // True once connected and opened (also when already open); false when
    // the folder is missing, the lock stays taken past TimeOut or the file
    // is not a database. An open database is read whole.
    virtual bool Open();
    // Lets the database go; safe when not open.
    void Close();
    bool IsOpen() const { return lock_ >= 0; }

    void First() { position_ = 0; }
    void Next() {
        if (position_ + 1 < RecordCount()) ++position_;
    }
    // True, and the position moved, when the new position lies strictly
    // between 0 and RecordCount.
    bool MoveBy(int step);
    bool IsLast() const { return RecordCount() == 0 || position_ >= RecordCount() - 1; }
    int Position() const { return position_; }

    // The record at the position into Current and CurrentOid.
    virtual bool ReadRecord();
    // Rewrites the record of CurrentOid with Current.
    virtual bool WriteRecord();
    // Adds Current as a new record; CurrentOid becomes its OID, one no other
    // record holds and never 0, even once OIDs reach the top of their range.
    virtual bool AppendRecord();
    // The position of the record with that OID; -1 when there is none.
    int SeekByOid(std::uint32_t oid) const;

    int RecordCount() const { return static_cast<int>(records_.size()); }
    TDateTime LastModified() const { return lastModified_; }
    std::uint32_t CurrentOid = 0;
    THandheldProperties Current;

    THandheldDatabaseKind Kind() const { return kind_; }
    std::string FilePath() const;

    // The handheld's clock (local time); the system's when empty.
    std::function<TDateTime()> Clock;

    // Called while a write has put half of its bytes into the temporary
    // file (tests stop the process there).
    std::function<void()> OnHalfWritten;

private:
    struct TRecord {
        std::uint32_t Oid = 0;
        THandheldProperties Properties;
    };
    static constexpr std::uint32_t kLastOid = 0xFFFFFFFF;
    // The OID AppendRecord gives: nextOid_, or the first after it that no
    // record holds.
    std::uint32_t FreeOid() const;
    // Writes every record, stamped now, through the temporary file.
    bool Save();
    // The device's substitutions on a record about to be stored.
    void ApplyDeviceRules(THandheldProperties& properties) const;

    std::string folder_;
    THandheldDatabaseKind kind_;
    int lock_ = -1;
    int position_ = 0;
    std::uint32_t nextOid_ = 1;
    TDateTime lastModified_ = 0;
    std::vector<TRecord> records_;
};

// The file's records, decoded; nullopt when the bytes are not a database
// (a bad magic, a length or count past the end).
struct THandheldFile {
    std::uint32_t NextOid = 1;
    TDateTime LastModified = 0;
    std::vector<std::pair<std::uint32_t, THandheldProperties>> Records;
};
std::optional<THandheldFile> DecodeHandheldFile(const std::string& bytes);
std::string EncodeHandheldFile(const THandheldFile& file);

// ---- The typed records ------------------------------------------------------------------------
// Each holds the properties the synchronisation reads and writes by name;
// every other property read from the handheld is kept in Other and written
// back unchanged. Empty texts and a date of 0 are not stored.

struct TCEContactRecord {
    // The text slots by number (0..49); slots 10-13 (dates), 47 (notes) and
    // 48 (category mask) are held apart. Slot 9 has no property.
    std::array<std::string, 50> Slots;
    TDateTime Anniversary = 0;  // slots 10-11
    TDateTime Birthday = 0;     // slots 12-13
    std::string Notes;          // slot 47
    std::int32_t Categories = 0;  // slot 48
    THandheldProperties Other;
};
TCEContactRecord ContactFromProperties(const THandheldProperties& properties);
THandheldProperties ContactToProperties(const TCEContactRecord& record);

struct TCEAppointmentRecord {
    std::string Subject;
    TDateTime Start = 0;
    std::int32_t Duration = 0;  // minutes
    std::int32_t Reserved4501 = 0;
    std::int16_t Reminder = 0;  // 1 on
    std::int16_t Property000F = 0;
    std::string Notes;
    std::int16_t AllDay = 0;  // 1 all day, 2 timed
    THandheldProperties Other;
};
TCEAppointmentRecord AppointmentFromProperties(const THandheldProperties& properties);
THandheldProperties AppointmentToProperties(const TCEAppointmentRecord& record);

struct TCETaskRecord {
    std::string Subject;
    std::int32_t Importance = 0;  // 1 urgent, 2 normal, 3 low
    TDateTime Start = 0;
    TDateTime Due = 0;
    std::int16_t Complete = 0;  // 1 complete
    std::string Notes;
    THandheldProperties Other;
};
TCETaskRecord TaskFromProperties(const THandheldProperties& properties);
THandheldProperties TaskToProperties(const TCETaskRecord& record);

struct TCECategoryRecord {
    std::string Name;
    std::int32_t Bit = 0;
    THandheldProperties Other;
};
TCECategoryRecord CategoryFromProperties(const THandheldProperties& properties);
THandheldProperties CategoryToProperties(const TCECategoryRecord& record);

// Property numbers the store's own rules and the Python side use.
namespace HandheldProperty {
inline constexpr std::uint16_t Subject = 0x0037;
inline constexpr std::uint16_t Notes = 0x0017;
inline constexpr std::uint16_t CategoryMask = 0x0016;
inline constexpr std::uint16_t ContactGivenName = 0x3A06;
inline constexpr std::uint16_t ContactSurname = 0x3A11;
inline constexpr std::uint16_t ContactFileAs = 0x4013;
inline constexpr std::uint16_t ContactAnniversary = 0x4003;
inline constexpr std::uint16_t ContactBirthday = 0x4001;
inline constexpr std::uint16_t AppointmentStart = 0x420D;
inline constexpr std::uint16_t AppointmentDuration = 0x4213;
inline constexpr std::uint16_t AppointmentReserved = 0x4501;
inline constexpr std::uint16_t AppointmentReminder = 0x4503;
inline constexpr std::uint16_t Appointment000F = 0x000F;
inline constexpr std::uint16_t AppointmentAllDay = 0x4215;
inline constexpr std::uint16_t TaskImportance = 0x0026;
inline constexpr std::uint16_t TaskStart = 0x4104;
inline constexpr std::uint16_t TaskDue = 0x4105;
inline constexpr std::uint16_t TaskComplete = 0x410F;
inline constexpr std::uint16_t CategoryName = 0x0001;
inline constexpr std::uint16_t CategoryBit = 0x0002;
}  // namespace HandheldProperty

// The property number of each contact slot; 0 for slots 9, 11 and 13.
extern const std::array<std::uint16_t, 50> kContactSlotProperties;

}  // namespace vesora::Exchange
