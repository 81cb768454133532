// The configuration file, by default "dbsrvr.scf", and the copy of its
// previous state, "dbsrvr.scb". Integers are little-endian.
//
//   offset 0, 8 bytes: the version x 10,000 as int64 (42600 is written)
//   offset 8: the body, in the layout of the version:
//     below 40000    the plain layout: not enciphered, not compressed, the
//                    characters of each text scrambled with a fixed seed;
//                    sections addresses and limits, users, databases
//     40000..40400   enciphered, then compressed; sections addresses and
//                    limits, users, databases, events
//     above 40400    the same with procedures between databases and events
//
// Encodings: int8, int16 unsigned; int32 signed; text = int32 length and that
// many bytes (at most 255); date-time = 8-byte float; flags(k) = k bytes 0/1.
//
//   addresses and limits: int32 n, n texts (authorized patterns); int32 n, n
//     texts (blocked patterns); DenyLogins int8; MaxConnections,
//     ConnectTimeout, DeadSessionInterval, DeadSessionExpires,
//     MaxDeadSessions int16 each; TempDirectory text
//   users: int32 n; each: name, reserved, password, description (texts),
//     administrator int8, MaxConnections int16 (from 40900; else 100)
//   databases: int32 n; each: name, description (from 42200, never plain),
//     directory (texts), int32 entries, each pattern text and rights int32
//     (int8 in the plain layout)
//   procedures: int32 n; each: name, description (from 42300), int32
//     entries, each pattern text and rights int32
//   events: int32 n; each: name, description (texts), run type int8, start
//     date, end date, start time, end time (date-times), interval int16
//     followed by the Sunday and Monday flags again (read and ignored),
//     days flags(7) Sunday first, day of month int8, day of week int8,
//     months flags(12), last run date-time
//
// The enciphered body is the engine's block cipher, keyed with the MD5
// digest of the configuration password, over the whole 8-byte blocks; a tail
// of fewer than 8 bytes stays plain. Inside it is one zlib stream.
//
// Reading trusts nothing: every count and length is checked against the
// bytes left before anything is allocated, and a file that does not read
// whole is refused rather than half applied.
#include <sys/stat.h>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "engine/core/data_engine.h"
#include "engine/core/digest.h"
#include "engine/core/text_routines.h"
#include "engine/server/configuration.h"
#include "engine/server/secure_random.h"
#include "engine/server/whole_file.h"
#include "platform/os/built_in_settings.h"
#include "platform/os/exceptions.h"
#include "platform/os/native_path.h"
#include "platform/os/utf8_text.h"

namespace vesora {

namespace {

constexpr int64_t WrittenVersion = 42600;
constexpr int64_t FirstEncipheredVersion = 40000;
constexpr int64_t LastVersionWithoutProcedures = 40400;
constexpr int64_t UserLimitVersion = 40900;
constexpr int64_t DatabaseDescriptionVersion = 42200;
constexpr int64_t ProcedureDescriptionVersion = 42300;
constexpr std::size_t HeaderSize = 8;
// Far beyond any real configuration; bounds what a damaged file can make us allocate.
constexpr std::size_t MaxConfigFileSize = 16u << 20;
constexpr std::size_t MaxConfigBodySize = 16u << 20;
constexpr std::size_t MaxAdminPasswordFileSize = 4096;
constexpr uint8_t CompressionLevel = 9;
constexpr const char* AdminPasswordFile = "admin-password";
constexpr std::size_t AdminPasswordLength = 20;

// Why a file was refused.
class TDamage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TFieldReader {
public:
    TFieldReader(const uint8_t* data, std::size_t size, bool scrambled)
        : Data(data), Size(size), Scrambled(scrambled) {}

    void Section(const char* name) { Current = name; }

    template <typename T>
    T Fixed() {
        Need(sizeof(T));
        T value;
        std::memcpy(&value, Data + Position, sizeof value);
        Position += sizeof value;
        return value;
    }
    bool Flag() { return Fixed<uint8_t>() != 0; }
    void Skip(std::size_t count) {
        Need(count);
        Position += count;
    }

    // A count of entries each at least minEntry bytes long.
    int32_t Count(std::size_t minEntry) {
        const int32_t count = Fixed<int32_t>();
        if (count < 0)
            throw TDamage("the " + Current + " section has a negative count (" + std::to_string(count) + ")");
        if (static_cast<uint64_t>(count) * minEntry > Left())
            throw TDamage("the " + Current + " section counts " + std::to_string(count) +
                          " entries, more than its remaining " + std::to_string(Left()) + " bytes can hold");
        return count;
    }

    std::string Text() {
        const int32_t length = Fixed<int32_t>();
        if (length < 0) throw TDamage("a text of the " + Current + " section has a negative length");
        if (static_cast<std::size_t>(length) > MaxConfigText)
            throw TDamage("a text of the " + Current + " section is " + std::to_string(length) +
                          " bytes long (at most 255)");
        Need(static_cast<std::size_t>(length));
        std::string text(reinterpret_cast<const char*>(Data + Position), static_cast<std::size_t>(length));
        Position += static_cast<std::size_t>(length);
        if (Scrambled && !text.empty())
            vdblb::ScrambleBuffer(text.data(), static_cast<uint32_t>(text.size()),
                                  settings::kServerConfigScrambleSeed[0],
                                  settings::kServerConfigScrambleSeed[1]);
        return text;
    }

private:
    std::size_t Left() const { return Size - Position; }
    void Need(std::size_t count) {
        if (count > Left()) throw TDamage("the body ends inside the " + Current + " section");
    }

    const uint8_t* Data;
    std::size_t Size;
    std::size_t Position = 0;
    bool Scrambled;
    std::string Current = "addresses and limits";
};

class TFieldWriter {
public:
    template <typename T>
    void Fixed(T value) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
        Bytes.insert(Bytes.end(), bytes, bytes + sizeof value);
    }
    void Flag(bool value) { Fixed<uint8_t>(value ? 1 : 0); }
    void Count(std::size_t count) { Fixed<int32_t>(static_cast<int32_t>(count)); }
    void Text(std::string_view text) {
        Fixed<int32_t>(static_cast<int32_t>(text.size()));
        Bytes.insert(Bytes.end(), text.begin(), text.end());
    }

    std::vector<uint8_t> Bytes;
};

// Smallest encoded sizes, for the count checks.
constexpr std::size_t MinText = 4;
constexpr std::size_t MinEvent = 2 * MinText + 1 + 4 * 8 + 4 + 7 + 1 + 1 + 12 + 8;

}  // namespace

struct TConfiguration::TContents {
    TServerConfig Settings;
    std::map<std::string, TConfigUser, TConfigNameLess> Users;
    std::map<std::string, TConfigDatabase, TConfigNameLess> Databases;
    std::map<std::string, TConfigProcedure, TConfigNameLess> Procedures;
    std::map<std::string, TConfigEvent, TConfigNameLess> Events;
};

namespace {

void ReadAddressesAndLimits(TFieldReader& in, TServerConfig& settings) {
    in.Section("addresses and limits");
    for (int32_t n = in.Count(MinText); n > 0; --n)
        settings.AuthorizedAddresses.push_back(in.Text());
    for (int32_t n = in.Count(MinText); n > 0; --n)
        settings.BlockedAddresses.push_back(in.Text());
    settings.DenyLogins = in.Flag();
    settings.MaxConnections = in.Fixed<uint16_t>();
    settings.ConnectTimeout = in.Fixed<uint16_t>();
    settings.DeadSessionInterval = in.Fixed<uint16_t>();
    settings.DeadSessionExpires = in.Fixed<uint16_t>();
    settings.MaxDeadSessions = in.Fixed<uint16_t>();
    settings.TempDirectory = in.Text();
}

void ReadRights(TFieldReader& in, TConfigRightsList& entries, bool byteRights) {
    for (int32_t n = in.Count(MinText + (byteRights ? 1 : 4)); n > 0; --n) {
        std::string pattern = in.Text();
        const int32_t rights = byteRights ? in.Fixed<uint8_t>() : in.Fixed<int32_t>();
        entries.emplace(std::move(pattern), rights);
    }
}

}  // namespace

// --- Reading ----------------------------------------------------------------------------

void TConfiguration::ParseBody(const uint8_t* body, std::size_t size, int64_t version,
                               TContents& contents) const {
    const bool plain = version < FirstEncipheredVersion;
    TFieldReader in(body, size, plain);
    ReadAddressesAndLimits(in, contents.Settings);

    const bool userLimits = !plain && version >= UserLimitVersion;
    in.Section("users");
    for (int32_t n = in.Count(4 * MinText + 1 + (userLimits ? 2 : 0)); n > 0; --n) {
        std::string name = in.Text();
        TConfigUser user;
        user.Reserved = in.Text();
        user.Password = in.Text();
        user.Description = in.Text();
        user.IsAdministrator = in.Flag();
        if (userLimits) user.MaxConnections = in.Fixed<uint16_t>();
        contents.Users.emplace(std::move(name), std::move(user));
    }

    const bool databaseDescriptions = !plain && version >= DatabaseDescriptionVersion;
    in.Section("databases");
    for (int32_t n = in.Count(3 * MinText + (databaseDescriptions ? MinText : 0)); n > 0; --n) {
        std::string name = in.Text();
        TConfigDatabase database;
        if (databaseDescriptions) database.Description = in.Text();
        database.Directory = in.Text();
        ReadRights(in, database.Users, plain);
        contents.Databases.emplace(std::move(name), std::move(database));
    }
    if (plain) return;

    if (version > LastVersionWithoutProcedures) {
        const bool procedureDescriptions = version >= ProcedureDescriptionVersion;
        in.Section("procedures");
        for (int32_t n = in.Count(2 * MinText + (procedureDescriptions ? MinText : 0)); n > 0; --n) {
            std::string name = in.Text();
            TConfigProcedure procedure;
            if (procedureDescriptions) procedure.Description = in.Text();
            ReadRights(in, procedure.Users, false);
            contents.Procedures.emplace(std::move(name), std::move(procedure));
        }
    }

    in.Section("events");
    for (int32_t n = in.Count(MinEvent); n > 0; --n) {
        std::string name = in.Text();
        TConfigEvent event;
        TEventSchedule& schedule = event.Schedule;
        schedule.Description = in.Text();
        schedule.RunType = in.Fixed<uint8_t>();
        schedule.StartDate = in.Fixed<double>();
        schedule.EndDate = in.Fixed<double>();
        schedule.StartTime = in.Fixed<double>();
        schedule.EndTime = in.Fixed<double>();
        schedule.Interval = in.Fixed<uint16_t>();
        in.Skip(2);
        for (bool& day : schedule.Days)
            day = in.Flag();
        schedule.DayOfMonth = in.Fixed<uint8_t>();
        schedule.DayOfWeek = in.Fixed<uint8_t>();
        for (bool& month : schedule.Months)
            month = in.Flag();
        event.LastRun = in.Fixed<double>();
        contents.Events.emplace(std::move(name), std::move(event));
    }
}

void TConfiguration::ReplaceContents(TContents&& contents) {
    Settings = std::move(contents.Settings);
    Users = std::move(contents.Users);
    Databases = std::move(contents.Databases);
    Procedures = std::move(contents.Procedures);
    Events = std::move(contents.Events);
}

// --- Writing ----------------------------------------------------------------------------

std::vector<uint8_t> TConfiguration::ComposeBody() const {
    TFieldWriter out;
    out.Count(Settings.AuthorizedAddresses.size());
    for (const std::string& pattern : Settings.AuthorizedAddresses)
        out.Text(pattern);
    out.Count(Settings.BlockedAddresses.size());
    for (const std::string& pattern : Settings.BlockedAddresses)
        out.Text(pattern);
    out.Flag(Settings.DenyLogins);
    out.Fixed<uint16_t>(Settings.MaxConnections);
    out.Fixed<uint16_t>(Settings.ConnectTimeout);
    out.Fixed<uint16_t>(Settings.DeadSessionInterval);
    out.Fixed<uint16_t>(Settings.DeadSessionExpires);
    out.Fixed<uint16_t>(Settings.MaxDeadSessions);
    out.Text(Settings.TempDirectory);

    out.Count(Users.size());
    for (const auto& [name, user] : Users) {
        out.Text(name);
        out.Text(user.Reserved);
        out.Text(user.Password);
        out.Text(user.Description);
        out.Flag(user.IsAdministrator);
        out.Fixed<uint16_t>(user.MaxConnections);
    }

    auto writeRights = [&out](const TConfigRightsList& entries) {
        out.Count(entries.size());
        for (const auto& [pattern, rights] : entries) {
            out.Text(pattern);
            out.Fixed<int32_t>(rights);
        }
    };
    out.Count(Databases.size());
    for (const auto& [name, database] : Databases) {
        out.Text(name);
        out.Text(database.Description);
        out.Text(database.Directory);
        writeRights(database.Users);
    }
    out.Count(Procedures.size());
    for (const auto& [name, procedure] : Procedures) {
        out.Text(name);
        out.Text(procedure.Description);
        writeRights(procedure.Users);
    }

    out.Count(Events.size());
    for (const auto& [name, event] : Events) {
        const TEventSchedule& schedule = event.Schedule;
        out.Text(name);
        out.Text(schedule.Description);
        out.Fixed<uint8_t>(schedule.RunType);
        out.Fixed<double>(schedule.StartDate);
        out.Fixed<double>(schedule.EndDate);
        out.Fixed<double>(schedule.StartTime);
        out.Fixed<double>(schedule.EndTime);
        // The interval's four bytes end with the Sunday and Monday flags.
        out.Fixed<uint16_t>(schedule.Interval);
        out.Flag(schedule.Days[0]);
        out.Flag(schedule.Days[1]);
        for (bool day : schedule.Days)
            out.Flag(day);
        out.Fixed<uint8_t>(schedule.DayOfMonth);
        out.Fixed<uint8_t>(schedule.DayOfWeek);
        for (bool month : schedule.Months)
            out.Flag(month);
        out.Fixed<double>(event.LastRun);
    }
    return std::move(out.Bytes);
}

// --- File and password ------------------------------------------------------------------

void TConfiguration::SetFileName(std::string_view fileName) {
    TCriticalSectionGuard guard(ConfigLock);
    FileName_ = std::string(fileName);
}

std::string TConfiguration::AdminPasswordFileName() const {
    const std::string path = ResolvePathNoCase(FileName_);
    const std::size_t slash = path.rfind('/');
    return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/" + AdminPasswordFile;
}

void TConfiguration::SetPassword(std::string_view password) {
    TCriticalSectionGuard guard(ConfigLock);
    if (CipherContext && FoldNameCase(password) == FoldNameCase(Password)) return;
    const TDigest digest = MD5OfString(password);
    CipherContext = Engine.CryptoInit(digest.data(), static_cast<int32_t>(digest.size()));
    Password = std::string(password);
}

void TConfiguration::Fault(std::string_view step) {
    if (SaveFaultHook) SaveFaultHook(step);
}

// The password of "Admin" in a new configuration: the one an earlier start
// left in the admin password file, or a new one written there.
std::string TConfiguration::FreshAdminPassword() {
    const std::string path = AdminPasswordFileName();
    for (int attempt = 0; attempt < 2; ++attempt) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0) {
            const std::vector<uint8_t> bytes = ReadWholeFile(path, MaxAdminPasswordFileSize);
            std::string password(bytes.begin(), bytes.end());
            password = password.substr(0, password.find_first_of("\r\n"));
            if (password.empty() || password.size() > MaxConfigText)
                throw EDatabaseError("The admin password file '" + path + "' holds no password");
            return password;
        }
        const std::string password = SecureRandomPassword(AdminPasswordLength);
        std::vector<uint8_t> contents(password.begin(), password.end());
        contents.push_back('\n');
        if (CreateWholeFileOnce(path, contents)) return password;
        // Another process made it meanwhile: read what it wrote.
    }
    throw EDatabaseError("The admin password file '" + path + "' cannot be created");
}

TConfigLoad TConfiguration::LoadFromFile() {
    TCriticalSectionGuard guard(ConfigLock);
    const std::string path = ResolvePathNoCase(FileName_);
    std::string reason;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 && errno == ENOENT) {
        try {
            Clear();
            SetDefaults();
            Users["Admin"].Password = FreshAdminPassword();
        } catch (const std::exception& error) {
            const std::string text =
                std::string("Configuration file could not be created, server not started - ") + error.what();
            Log(TLogKind::Error, lcConfiguration, text);
            throw EDatabaseError(text);
        }
        Log(TLogKind::Information, lcConfiguration,
            "New configuration file created, the password of the user Admin is in '" +
                AdminPasswordFileName() + "'");
        Modified_ = true;
        SaveToFile();
        return TConfigLoad::Created;
    }
    try {
        const std::vector<uint8_t> file = ReadWholeFile(path, MaxConfigFileSize);
        if (file.size() < HeaderSize) throw TDamage("the file is shorter than its version");
        int64_t version;
        std::memcpy(&version, file.data(), sizeof version);
        if (version < 0) throw TDamage("the version " + std::to_string(version) + " is unknown");
        TContents contents;
        if (version < FirstEncipheredVersion) {
            ParseBody(file.data() + HeaderSize, file.size() - HeaderSize, version, contents);
        } else {
            std::vector<uint8_t> body(file.begin() + HeaderSize, file.end());
            Engine.DecryptBuffer(CipherContext.Get(), body.data(), static_cast<int64_t>(body.size()));
            std::vector<uint8_t> expanded;
            try {
                expanded = Engine.DecompressBuffer(body.data(), body.size(), MaxConfigBodySize);
            } catch (const EDatabaseError&) {
                throw TDamage("the configuration password does not match the file's, or the body is damaged");
            }
            ParseBody(expanded.data(), expanded.size(), version, contents);
        }
        ReplaceContents(std::move(contents));
        Modified_ = false;
        return TConfigLoad::Loaded;
    } catch (const TDamage& damage) {
        reason = "'" + path + "': " + damage.what();
    } catch (const std::exception& error) {
        reason = error.what();
    }
    const std::string text = "Configuration file corrupted or invalid, server not started - " + reason;
    Log(TLogKind::Error, lcConfiguration, text);
    throw EDatabaseError(text);
}

void TConfiguration::SaveToFile() {
    TCriticalSectionGuard guard(ConfigLock);
    if (!Modified_) return;
    try {
        Fault("compose");
        const std::vector<uint8_t> body = ComposeBody();
        std::vector<uint8_t> packed = Engine.CompressBuffer(body.data(), body.size(), CompressionLevel);
        Engine.EncryptBuffer(CipherContext.Get(), packed.data(), static_cast<int64_t>(packed.size()));
        std::vector<uint8_t> file(HeaderSize + packed.size());
        std::memcpy(file.data(), &WrittenVersion, HeaderSize);
        if (!packed.empty()) std::memcpy(file.data() + HeaderSize, packed.data(), packed.size());

        const std::string path = ResolvePathNoCase(FileName_);
        const std::string backup = ResolvePathNoCase(vdblb::ChangeOrAddFileExt(path, ".scf", ".scb"));
        struct stat info {};
        std::unique_ptr<TPendingFile> copy;
        if (::stat(path.c_str(), &info) == 0)
            copy = std::make_unique<TPendingFile>(backup, ReadWholeFile(path, MaxConfigFileSize), "backup",
                                                  SaveFaultHook);
        TPendingFile next(path, file, "file", SaveFaultHook);
        if (copy) copy->Commit();
        next.Commit();
    } catch (const std::exception& error) {
        Log(TLogKind::Error, lcConfiguration,
            std::string("Server could not save configuration file to disk - ") + error.what());
    }
}

}  // namespace vesora
