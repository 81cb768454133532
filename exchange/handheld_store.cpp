// The folder that plays the handheld: its files, their lock, and the typed
// records over their property lists.
#include "exchange/handheld_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <variant>

#include "foundation/folders.h"
#include "foundation/options/data_folders.h"
#include "foundation/program_identity.h"

namespace vesora::Exchange {

namespace {

// A file starts with this mark, then the next OID, the time stamp and the record count. Each
// record follows as its OID, a property count and the properties, each of them an id, a kind byte
// and a value. EncodeHandheldFile and DecodeHandheldFile must agree on this order.
constexpr char kMagic[4] = {'V', 'H', 'H', 'D'};
constexpr int kLockPollMs = 20;

// Values are written in the width of their type, so the casts at the calls decide the file's
// layout: dropping one may change the number of bytes written and make the file unreadable to
// TReader.
class TWriter {
public:
    template <typename T>
    void Put(T value) {
        char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));  // the machine is little-endian, as the file
        text_.append(bytes, sizeof(T));
    }
    // "ab" becomes six bytes: the length 2 in four bytes, then the two characters. The length in
    // front lets binary values contain zero bytes.
    void PutBytes(const std::string& bytes) {
        Put<std::uint32_t>(static_cast<std::uint32_t>(bytes.size()));
        text_ += bytes;
    }
    std::string& Text() { return text_; }

private:
    std::string text_;
};

// Holds a reference to the bytes, not a copy, so the string must outlive the reader. at_ never
// passes the end, which keeps the subtractions in the length tests from wrapping.
class TReader {
public:
    explicit TReader(const std::string& bytes) : bytes_(bytes) {}
    template <typename T>
    bool Get(T& value) {
        // The test compares what is left with what is needed: at position 6 of 8 bytes, a
        // four-byte value is refused and the position stays put.
        if (bytes_.size() - at_ < sizeof(T)) return false;
        std::memcpy(&value, bytes_.data() + at_, sizeof(T));
        at_ += sizeof(T);
        return true;
    }
    bool GetBytes(std::string& value) {
        std::uint32_t length = 0;
        // The length comes from the file, so it is checked against the bytes left before anything
        // is copied; a length of 10 with 3 bytes left fails.
        if (!Get(length) || bytes_.size() - at_ < length) return false;
        value.assign(bytes_, at_, length);
        at_ += length;
        return true;
    }
    bool AtEnd() const { return at_ == bytes_.size(); }

private:
    const std::string& bytes_;
    std::size_t at_ = 0;
};

bool ReadFile(const std::string& path, std::string& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[65536];
    ssize_t got;
    bytes.clear();
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    // read gives 0 at the end of the file and a negative number on an error, so true means the
    // file was read to its end. After false the buffer may hold a part of it.
    return got == 0;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0) {
            // A signal can interrupt the call before any byte is written; nothing is lost then,
            // and the same bytes are tried again.
            if (errno == EINTR) continue;
            return false;
        }
        // write may take fewer bytes than asked: if 60 of 100 go out, the next round starts at
        // byte 60 with 40 left.
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// Sets or replaces a property of the list.
void SetProperty(THandheldProperties& properties, THandheldProperty property) {
    for (auto& existing : properties)
        if (existing.Id == property.Id) {
            // Replaced in place, so the property keeps its position in the list and its id doesn't
            // appear twice.
            existing = std::move(property);
            return;
        }
    properties.push_back(std::move(property));
}

// The kind isn't looked at, so this serves Text properties and also the notes, which are written
// as Binary. A missing property reads as empty, matching the writers, which leave empty texts out.
std::string TextOf(const THandheldProperties& properties, std::uint16_t id) {
    const THandheldProperty* found = FindProperty(properties, id);
    return found != nullptr ? found->Bytes : std::string();
}
std::int32_t NumberOf(const THandheldProperties& properties, std::uint16_t id) {
    const THandheldProperty* found = FindProperty(properties, id);
    if (found == nullptr) return 0;
    // The category mask is a number stored as four raw bytes: 05 00 00 00 reads as 5. The copy is
    // limited to the bytes present, and a shorter value fills the low bytes while the rest stay 0.
    if (found->Kind == THandheldKind::Binary) {
        std::int32_t value = 0;
        std::memcpy(&value, found->Bytes.data(), std::min<std::size_t>(found->Bytes.size(), sizeof value));
        return value;
    }
    return found->Number;
}
// A missing date and a property of another kind both give 0, the value that means "no date" in the
// records.
TDateTime DateOf(const THandheldProperties& properties, std::uint16_t id) {
    const THandheldProperty* found = FindProperty(properties, id);
    return found != nullptr && found->Kind == THandheldKind::DateTime ? found->Date : 0;
}

// Builds a record's list: the named values first, in the order given, then
// the properties kept from the handheld that none of them replaced.
class TPropertyList {
public:
    // Keeps a reference to the list of other properties, so the record it comes from must live
    // until Result has been called.
    explicit TPropertyList(const THandheldProperties& other) : other_(other) {}
    // An empty text is left out rather than stored empty; the same holds for empty binaries and
    // zero dates. Since leaving out claims nothing, callers must call Claim for such ids if an old
    // value is not to come back from the kept list.
    void Text(std::uint16_t id, const std::string& value) {
        if (!value.empty()) Add({.Id = id, .Kind = THandheldKind::Text, .Bytes = value});
    }
    void Binary(std::uint16_t id, const std::string& value) {
        if (!value.empty()) Add({.Id = id, .Kind = THandheldKind::Binary, .Bytes = value});
    }
    // Written even when it is 0, unlike texts and dates, so a contact without categories still has
    // its four bytes.
    void Mask(std::uint16_t id, std::int32_t value) {
        std::string bytes(sizeof value, '\0');
        std::memcpy(bytes.data(), &value, sizeof value);
        Add({.Id = id, .Kind = THandheldKind::Binary, .Bytes = bytes});
    }
    void Int32(std::uint16_t id, std::int32_t value) { Add({.Id = id, .Kind = THandheldKind::Int32, .Number = value}); }
    void Int16(std::uint16_t id, std::int16_t value) { Add({.Id = id, .Kind = THandheldKind::Int16, .Number = value}); }
    void Date(std::uint16_t id, TDateTime value) {
        if (value != 0) Add({.Id = id, .Kind = THandheldKind::DateTime, .Date = value});
    }
    // Named numbers written by this list, even when a value was left out.
    void Claim(std::uint16_t id) { claimed_.push_back(id); }
    // With properties 1 and 2 kept and 1 claimed, only 2 is appended. The list is moved out, so a
    // builder gives its result once.
    THandheldProperties Result() {
        for (const auto& kept : other_)
            if (std::find(claimed_.begin(), claimed_.end(), kept.Id) == claimed_.end()) list_.push_back(kept);
        return std::move(list_);
    }

private:
    // Adding also claims the id, so numbers, which are never left out, need no Claim of their own.
    void Add(THandheldProperty property) {
        claimed_.push_back(property.Id);
        list_.push_back(std::move(property));
    }
    const THandheldProperties& other_;
    THandheldProperties list_;
    std::vector<std::uint16_t> claimed_;
};

// The properties of the list whose numbers are not among named.
THandheldProperties OtherProperties(const THandheldProperties& properties, std::initializer_list<std::uint16_t> named,
                                    const std::vector<std::uint16_t>& alsoNamed = {}) {
    // The order of the kept properties is preserved. The typed readers fill their Other list with
    // this, and the writers hand it to TPropertyList, so a property the program doesn't know
    // survives a read and a write.
    THandheldProperties other;
    for (const auto& property : properties)
        if (std::find(named.begin(), named.end(), property.Id) == named.end() &&
            std::find(alsoNamed.begin(), alsoNamed.end(), property.Id) == alsoNamed.end())
            other.push_back(property);
    return other;
}

}  // namespace

// The index is the slot number used by the contacts pass, so entries can't be reordered or removed
// without changing the slot constants there. A 0 marks a slot without a property, which readers
// and writers skip.
const std::array<std::uint16_t, 50> kContactSlotProperties = {
    0x3A06, 0x3A11, 0x4024, 0x4023, 0x3A05, 0x4013, 0x3A17, 0x3A16, 0x3A1C, 0,      // 0-9
    0x4003, 0,      0x4001, 0,      0x4004, 0x3A1E, 0x4006, 0x4083, 0x4093, 0x40A3,  // 10-19
    0x3A25, 0x3A2F, 0x3A09, 0x4009, 0x3A1D, 0x400A, 0x4008, 0x3A24, 0x3A08, 0x4007,  // 20-29
    0x3A18, 0x3A19, 0x4040, 0x4041, 0x4042, 0x4043, 0x4044, 0x4045, 0x4046, 0x4047,  // 30-39
    0x4048, 0x4049, 0x404A, 0x404B, 0x404C, 0x404D, 0x404E, 0x0017, 0x0016, 0x4002,  // 40-49
};

// Gives the first property with the id, or null. The pointer leads into the list and becomes
// invalid once the list grows or is replaced.
const THandheldProperty* FindProperty(const THandheldProperties& properties, std::uint16_t id) {
    for (const auto& property : properties)
        if (property.Id == id) return &property;
    return nullptr;
}

// The lock file and the temporary file take their names from this one. With a changed name, Open
// would find no data file and start with an empty database.
std::string HandheldFileName(THandheldDatabaseKind kind) {
    switch (kind) {
        case THandheldDatabaseKind::Contacts: return "contacts.hhd";
        case THandheldDatabaseKind::Appointments: return "appointments.hhd";
        case THandheldDatabaseKind::Tasks: return "tasks.hhd";
        case THandheldDatabaseKind::Categories: return "categories.hhd";
    }
    return "";
}

std::string HandheldFolder() {
    try {
        // A folder set in the registry wins. A failed read, a value that isn't text and an empty
        // text all lead to the PocketPC folder below the data root.
        const QelSoft::TRegistryValue value =
            QelSoft::ReadRegistryValue(QelSoft::TRegistryRoot::CurrentUser, "Software\\Ulx\\Vesora", "HandheldFolder");
        if (const auto* text = std::get_if<std::string>(&value); text != nullptr && !text->empty()) return *text;
    } catch (...) {
    }
    return UtilSistema::JoinPath(Comun::GetDataRoot(), "PocketPC");
}

// ---- The file ---------------------------------------------------------------------------------

std::optional<THandheldFile> DecodeHandheldFile(const std::string& bytes) {
    // The whole file is accepted or none of it: any value cut short, unknown kind or surplus byte
    // gives nullopt, and no partial list of records reaches the caller.
    TReader in(bytes);
    char magic[4];
    THandheldFile file;
    std::uint32_t count = 0;
    // Get takes the array as one four-byte value, so the mark is read whole. It is compared before
    // the other header fields are read.
    if (!in.Get(magic) || std::memcmp(magic, kMagic, 4) != 0 || !in.Get(file.NextOid) || !in.Get(file.LastModified) ||
        !in.Get(count))
        return std::nullopt;
    // The count serves only as the loop's limit and reserves no memory, so a count far too high
    // ends at the first value missing from the file.
    for (std::uint32_t r = 0; r < count; ++r) {
        std::uint32_t oid = 0;
        std::uint16_t properties = 0;
        if (!in.Get(oid) || !in.Get(properties)) return std::nullopt;
        THandheldProperties list;
        for (std::uint16_t p = 0; p < properties; ++p) {
            THandheldProperty property;
            std::uint8_t kind = 0;
            if (!in.Get(property.Id) || !in.Get(kind)) return std::nullopt;
            property.Kind = static_cast<THandheldKind>(kind);
            // Stays false for a kind byte that no case covers. The length of such a value is
            // unknown, so nothing after it could be read correctly.
            bool read = false;
            switch (property.Kind) {
                case THandheldKind::Int16: {
                    // Read in two bytes and then widened with its sign, so FE FF becomes -2 and
                    // not 65534.
                    std::int16_t value = 0;
                    read = in.Get(value);
                    property.Number = value;
                    break;
                }
                case THandheldKind::Int32: read = in.Get(property.Number); break;
                case THandheldKind::DateTime: read = in.Get(property.Date); break;
                case THandheldKind::Text:
                case THandheldKind::Binary: read = in.GetBytes(property.Bytes); break;
            }
            if (!read) return std::nullopt;
            list.push_back(std::move(property));
        }
        file.Records.emplace_back(oid, std::move(list));
    }
    // Bytes left over mean that the counts and the contents disagree, so the file is refused.
    if (!in.AtEnd()) return std::nullopt;
    return file;
}

std::string EncodeHandheldFile(const THandheldFile& file) {
    TWriter out;
    out.Text().append(kMagic, 4);
    out.Put(file.NextOid);
    out.Put(file.LastModified);
    out.Put(static_cast<std::uint32_t>(file.Records.size()));
    for (const auto& [oid, properties] : file.Records) {
        out.Put(oid);
        out.Put(static_cast<std::uint16_t>(properties.size()));
        for (const auto& property : properties) {
            out.Put(property.Id);
            out.Put(static_cast<std::uint8_t>(property.Kind));
            // The width written for each kind must be the one DecodeHandheldFile reads for it. An
            // Int16 is kept as a wider number in memory and narrowed to two bytes here.
            switch (property.Kind) {
                case THandheldKind::Int16: out.Put(static_cast<std::int16_t>(property.Number)); break;
                case THandheldKind::Int32: out.Put(property.Number); break;
                case THandheldKind::DateTime: out.Put(property.Date); break;
                case THandheldKind::Text:
                case THandheldKind::Binary: out.PutBytes(property.Bytes); break;
            }
        }
    }
    return std::move(out.Text());
}

// ---- The database -------------------------------------------------------------------------------

THandheldDatabase::THandheldDatabase(std::string folder, THandheldDatabaseKind kind)
    : folder_(std::move(folder)), kind_(kind) {}

THandheldDatabase::~THandheldDatabase() { Close(); }

std::string THandheldDatabase::FilePath() const { return UtilSistema::JoinPath(folder_, HandheldFileName(kind_)); }

// Takes the lock first and reads the data after it, so the records can't be changed by another
// holder of the lock between reading and saving. A failure on the way closes the descriptor, which
// gives the lock back.
bool THandheldDatabase::Open() {
    if (IsOpen()) return true;
    std::error_code error;
    if (!std::filesystem::is_directory(folder_, error)) return false;
    // The lock sits on a file of its own because Save replaces the data file by renaming. A lock
    // on the data file would stay with the old file, and the next program could lock the new one
    // at the same time.
    const std::string lockPath = FilePath() + ".lck";
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // Zeroed fields make the lock cover the whole file and give the process id of 0 that this kind
    // of lock requires. It belongs to the open description and not to the process, so two database
    // objects in one program exclude each other too.
    struct flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    int waited = 0;
    while (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        // Only a lock held elsewhere is worth waiting for; other errors end at once. The time
        // counted is the sum of the pauses: with a TimeOut of 50 the tries come at 0, 20, 40 and
        // 60 ms, and with 0 there is a single one.
        if ((errno != EAGAIN && errno != EACCES) || waited >= TimeOut) {
            ::close(fd);
            return false;
        }
        ::usleep(kLockPollMs * 1000);
        waited += kLockPollMs;
    }
    std::string bytes;
    THandheldFile file;
    // No file yet is a valid start: the database opens empty, and the first successful Save
    // creates the file.
    if (std::filesystem::exists(FilePath(), error)) {
        std::optional<THandheldFile> read;
        // A file that exists but can't be read or decoded makes Open fail. Taking it for an empty
        // one would let the next Save overwrite its records.
        if (!ReadFile(FilePath(), bytes) || !(read = DecodeHandheldFile(bytes))) {
            ::close(fd);
            return false;
        }
        file = std::move(*read);
    }
    // The descriptor is kept from here on, as closing it would release the lock; Close does so.
    lock_ = fd;
    // The next OID follows every OID in the file, unless one stands at the
    // top of the range: AppendRecord then looks for a free one.
    nextOid_ = std::max<std::uint32_t>(file.NextOid, 1);
    lastModified_ = file.LastModified;
    records_.clear();
    for (auto& [oid, properties] : file.Records) {
        records_.push_back({oid, std::move(properties)});
        // A header that says 5 beside a record with OID 9 gives 10 as the next one. The top OID is
        // left out because adding 1 to it would wrap to 0.
        if (oid != kLastOid) nextOid_ = std::max(nextOid_, oid + 1);
    }
    position_ = 0;
    return true;
}

std::uint32_t THandheldDatabase::FreeOid() const {
    // A sorted copy makes each test a binary search. With OIDs 7 and 8 taken and 7 next, the
    // answer is 9. The search ends because AppendRecord refuses to call it when no OID can be
    // free.
    std::vector<std::uint32_t> taken;
    taken.reserve(records_.size());
    for (const auto& record : records_) taken.push_back(record.Oid);
    std::sort(taken.begin(), taken.end());
    // Fewer records than OIDs: from nextOid_, wrapping past the top and
    // skipping 0, the first OID no record holds.
    std::uint32_t oid = nextOid_ == 0 ? 1 : nextOid_;
    while (std::binary_search(taken.begin(), taken.end(), oid)) oid = oid == kLastOid ? 1 : oid + 1;
    return oid;
}

// Can be called again without effect, as lock_ is then -1. Nothing is saved here: WriteRecord and
// AppendRecord have already written their changes to the file.
void THandheldDatabase::Close() {
    if (lock_ >= 0) ::close(lock_);  // closing the description lets the lock go
    lock_ = -1;
    records_.clear();
    position_ = 0;
}

bool THandheldDatabase::MoveBy(int step) {
    const int target = position_ + step;
    // A refused move leaves the position as it was. Index 0 is refused as a target too: with three
    // records, a step of 2 from the first is fine, while a step back onto the first is not.
    if (target <= 0 || target >= RecordCount()) return false;
    position_ = target;
    return true;
}

bool THandheldDatabase::ReadRecord() {
    if (!IsOpen() || position_ < 0 || position_ >= RecordCount()) return false;
    // Current is a copy, so editing it changes no stored record until WriteRecord puts it back.
    Current = records_[static_cast<std::size_t>(position_)].Properties;
    CurrentOid = records_[static_cast<std::size_t>(position_)].Oid;
    return true;
}

bool THandheldDatabase::WriteRecord() {
    if (!IsOpen()) return false;
    // The record is found by its OID and not by the position, so moving between reading and
    // writing doesn't redirect the write. CurrentOid must come from ReadRecord or a successful
    // AppendRecord.
    const int at = SeekByOid(CurrentOid);
    if (at < 0) return false;
    TRecord& record = records_[static_cast<std::size_t>(at)];
    // Kept so that a failed save can be undone; memory and file would otherwise disagree, and a
    // later save would write the change reported as failed.
    THandheldProperties previous = std::move(record.Properties);
    record.Properties = Current;
    // The rules work on the stored copy. Values they fill in reach Current only when the record is
    // read again.
    ApplyDeviceRules(record.Properties);
    if (Save()) return true;
    record.Properties = std::move(previous);
    return false;
}

bool THandheldDatabase::AppendRecord() {
    if (!IsOpen()) return false;
    // Guarantees that FreeOid has an OID to find; without a free one its loop would never end.
    if (records_.size() >= kLastOid) return false;
    const std::uint32_t previousNext = nextOid_;
    TRecord record{FreeOid(), Current};
    ApplyDeviceRules(record.Properties);
    // After the top OID counting starts again at 1, since 0 is not given out.
    nextOid_ = record.Oid == kLastOid ? 1 : record.Oid + 1;
    records_.push_back(std::move(record));
    if (Save()) {
        // Set only after the save, so a failed append leaves the caller's OID unchanged. The
        // contacts pass takes a new category's OID from here.
        CurrentOid = records_.back().Oid;
        return true;
    }
    // Takes back both the record and the counter, so a failed append doesn't use up an OID.
    records_.pop_back();
    nextOid_ = previousNext;
    return false;
}

// Gives an index from 0, or -1 when no record has the OID. The position in the database does not
// move.
int THandheldDatabase::SeekByOid(std::uint32_t oid) const {
    for (std::size_t i = 0; i < records_.size(); ++i)
        if (records_[i].Oid == oid) return static_cast<int>(i);
    return -1;
}

void THandheldDatabase::ApplyDeviceRules(THandheldProperties& properties) const {
    using namespace HandheldProperty;
    // Given name A and surname B without a file-as text become "A, B". A text that is already set
    // stays, and with both names empty none is made.
    if (kind_ == THandheldDatabaseKind::Contacts && TextOf(properties, ContactFileAs).empty()) {
        const std::string given = TextOf(properties, ContactGivenName);
        const std::string surname = TextOf(properties, ContactSurname);
        if (!given.empty() || !surname.empty())
            SetProperty(properties, {.Id = ContactFileAs, .Kind = THandheldKind::Text, .Bytes = given + ", " + surname});
    }
    if (kind_ == THandheldDatabaseKind::Tasks) {
        TDateTime start = DateOf(properties, TaskStart);
        // A task always gets a start, taken from Clock when one is set and from the system time
        // otherwise.
        if (start == 0) {
            start = Clock ? Clock() : Now();
            SetProperty(properties, {.Id = TaskStart, .Kind = THandheldKind::DateTime, .Date = start});
        }
        // A missing due date reads as 0 and so falls before the start as well: start 45000 without
        // a due date gives 45014. A due date equal to the start is kept.
        if (DateOf(properties, TaskDue) < start)
            SetProperty(properties, {.Id = TaskDue, .Kind = THandheldKind::DateTime, .Date = start + 14});
    }
}

// Writes the complete database into a temporary file and renames that over the data file. Until
// the rename the old file is untouched, so an interruption on the way leaves the previous state
// readable.
bool THandheldDatabase::Save() {
    THandheldFile file;
    file.NextOid = nextOid_;
    // A write always moves the stamp, even within the clock's resolution.
    file.LastModified = std::max(Clock ? Clock() : Now(), lastModified_ + 1.0 / MSecsPerDay);
    for (const auto& record : records_) file.Records.emplace_back(record.Oid, record.Properties);
    const std::string bytes = EncodeHandheldFile(file);
    const std::string temporary = FilePath() + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // Written in two parts so that OnHalfWritten can run while the temporary file is incomplete:
    // 101 bytes go out as 50 and 51.
    const std::size_t half = bytes.size() / 2;
    bool written = WriteAll(fd, bytes.data(), half);
    if (written && OnHalfWritten) OnHalfWritten();
    // The data is forced to disk before the rename; otherwise, after a power loss, the final name
    // could stand for a file whose contents never arrived.
    written = written && WriteAll(fd, bytes.data() + half, bytes.size() - half) && ::fsync(fd) == 0;
    // close stands first in the expression so that it runs even when writing has failed. In the
    // other order the descriptor would leak.
    written = ::close(fd) == 0 && written;
    // rename replaces the target in one step because both names are in the same folder. On failure
    // the temporary file is removed and the data file keeps its old contents.
    if (!written || ::rename(temporary.c_str(), FilePath().c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    // Taken over only after success, so the stamp in memory matches the one in the file.
    lastModified_ = file.LastModified;
    return true;
}

// ---- The typed records ----------------------------------------------------------------------------

TCEContactRecord ContactFromProperties(const THandheldProperties& properties) {
    using namespace HandheldProperty;
    TCEContactRecord record;
    // Slots 10, 12, 47 and 48 stay empty in Slots, as their values are dates, notes and a mask and
    // go into typed fields. ContactToProperties treats the same four numbers separately.
    for (std::size_t slot = 0; slot < kContactSlotProperties.size(); ++slot)
        if (kContactSlotProperties[slot] != 0 && slot != 10 && slot != 12 && slot != 47 && slot != 48)
            record.Slots[slot] = TextOf(properties, kContactSlotProperties[slot]);
    // The reader takes these four ids from the HandheldProperty constants and the writer takes
    // them from the slot table, so the two sources must stay equal.
    record.Anniversary = DateOf(properties, ContactAnniversary);
    record.Birthday = DateOf(properties, ContactBirthday);
    record.Notes = TextOf(properties, Notes);
    record.Categories = NumberOf(properties, CategoryMask);
    // The whole slot table counts as named, slots this program never fills included, as their
    // texts are kept in Slots and written from there.
    std::vector<std::uint16_t> named(kContactSlotProperties.begin(), kContactSlotProperties.end());
    record.Other = OtherProperties(properties, {}, named);
    return record;
}

THandheldProperties ContactToProperties(const TCEContactRecord& record) {
    using namespace HandheldProperty;
    TPropertyList list(record.Other);
    for (std::size_t slot = 0; slot < kContactSlotProperties.size(); ++slot) {
        const std::uint16_t id = kContactSlotProperties[slot];
        if (id == 0) continue;
        // Claimed before the value is written, because an empty text or a zero date adds nothing.
        // A field cleared on the desktop thus disappears from the handheld record.
        list.Claim(id);
        if (slot == 10) list.Date(id, record.Anniversary);
        else if (slot == 12) list.Date(id, record.Birthday);
        else if (slot == 47) list.Binary(id, record.Notes);
        else if (slot == 48) list.Mask(id, record.Categories);
        else list.Text(id, record.Slots[slot]);
    }
    return list.Result();
}

TCEAppointmentRecord AppointmentFromProperties(const THandheldProperties& properties) {
    using namespace HandheldProperty;
    TCEAppointmentRecord record;
    record.Subject = TextOf(properties, Subject);
    record.Start = DateOf(properties, AppointmentStart);
    record.Duration = NumberOf(properties, AppointmentDuration);
    record.Reserved4501 = NumberOf(properties, AppointmentReserved);
    record.Reminder = static_cast<std::int16_t>(NumberOf(properties, AppointmentReminder));
    record.Property000F = static_cast<std::int16_t>(NumberOf(properties, Appointment000F));
    record.Notes = TextOf(properties, Notes);
    record.AllDay = static_cast<std::int16_t>(NumberOf(properties, AppointmentAllDay));
    // This list must match what AppointmentToProperties writes. A property named here but not
    // written there would be lost when the record is saved.
    record.Other = OtherProperties(properties, {Subject, AppointmentStart, AppointmentDuration, AppointmentReserved,
                                                AppointmentReminder, Appointment000F, Notes, AppointmentAllDay});
    return record;
}

THandheldProperties AppointmentToProperties(const TCEAppointmentRecord& record) {
    using namespace HandheldProperty;
    TPropertyList list(record.Other);
    // Subject, start and notes may be left out when empty, so they are claimed by hand; the
    // numbers are claimed as they are added.
    list.Claim(Subject);
    list.Text(Subject, record.Subject);
    list.Claim(AppointmentStart);
    list.Date(AppointmentStart, record.Start);
    list.Int32(AppointmentDuration, record.Duration);
    list.Int32(AppointmentReserved, record.Reserved4501);
    list.Int16(AppointmentReminder, record.Reminder);
    list.Int16(Appointment000F, record.Property000F);
    list.Claim(Notes);
    list.Binary(Notes, record.Notes);
    list.Int16(AppointmentAllDay, record.AllDay);
    return list.Result();
}

TCETaskRecord TaskFromProperties(const THandheldProperties& properties) {
    using namespace HandheldProperty;
    TCETaskRecord record;
    record.Subject = TextOf(properties, Subject);
    record.Importance = NumberOf(properties, TaskImportance);
    record.Start = DateOf(properties, TaskStart);
    record.Due = DateOf(properties, TaskDue);
    record.Complete = static_cast<std::int16_t>(NumberOf(properties, TaskComplete));
    record.Notes = TextOf(properties, Notes);
    record.Other = OtherProperties(properties, {Subject, TaskImportance, TaskStart, TaskDue, TaskComplete, Notes});
    return record;
}

THandheldProperties TaskToProperties(const TCETaskRecord& record) {
    using namespace HandheldProperty;
    TPropertyList list(record.Other);
    // The four values that may be left out. A task stored without a start or a due date gets them
    // from ApplyDeviceRules when the database writes it.
    for (std::uint16_t id : {Subject, TaskStart, TaskDue, Notes}) list.Claim(id);
    list.Text(Subject, record.Subject);
    list.Int32(TaskImportance, record.Importance);
    list.Date(TaskStart, record.Start);
    list.Date(TaskDue, record.Due);
    list.Int16(TaskComplete, record.Complete);
    list.Binary(Notes, record.Notes);
    return list.Result();
}

TCECategoryRecord CategoryFromProperties(const THandheldProperties& properties) {
    using namespace HandheldProperty;
    TCECategoryRecord record;
    record.Name = TextOf(properties, CategoryName);
    record.Bit = NumberOf(properties, CategoryBit);
    // Keeps the category's remaining properties, so that renaming a category in the contacts pass
    // does not strip them.
    record.Other = OtherProperties(properties, {CategoryName, CategoryBit});
    return record;
}

THandheldProperties CategoryToProperties(const TCECategoryRecord& record) {
    using namespace HandheldProperty;
    TPropertyList list(record.Other);
    list.Claim(CategoryName);
    list.Text(CategoryName, record.Name);
    list.Int32(CategoryBit, record.Bit);
    return list.Result();
}

}  // namespace vesora::Exchange
