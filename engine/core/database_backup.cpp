// Backup and restore of a database's tables through one backup file: a
// header (signature digest, engine version, time, description, the table
// list) and then each table's data, index and BLOB files, each a copy stream
// of the engine's compressed copy behind its file name and expanded size.
//
// Both run under the directory's whole-database transaction lock, a restore
// also under its whole-database write lock, so that no writer changes a
// table meanwhile. Neither raises: an error is logged and the answer is false.
//
// A backup is written under a temporary name beside the backup file and
// takes the backup's name only once complete, so a failed backup leaves the
// previous backup file as it was. A restore reads a backup file as outside
// input: every file name it writes must be a plain file name of the table it
// belongs to (its own base name, the table extensions), so that nothing is
// written outside the directory or over another table; each table's files
// are expanded into temporary files first, and only a table whose every part
// was read whole is copied over the table's files. The table's files are
// rewritten in place, never replaced by others, so that sessions of other
// processes that hold them open see the restored contents after the locks go.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <optional>
#include <unistd.h>

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/data_table.h"
#include "engine/core/directory_callback_answers.h"
#include "engine/core/engine_file.h"
#include "engine/core/table_file.h"
#include "engine/core/text_routines.h"
#include "platform/os/date_time.h"
#include "platform/os/formatting.h"
#include "platform/os/native_path.h"
#include "platform/os/utf8_text.h"

namespace vesora {

namespace {

constexpr int64_t BackupWrittenVersion = 42600;
constexpr std::size_t MaxBackupText = 255;

std::string NowText() { return DateTimeToStr(Now()); }

// The file name part of a path (either delimiter).
std::string FileNamePart(const std::string& path) {
    const std::size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The part of a name before its extension when the extension is the one
// given (letter case ignored); otherwise the name.
std::string WithoutExtension(const std::string& name, const std::string& extension) {
    if (name.size() > extension.size() &&
        EqualNamesNoCase(std::string_view(name).substr(name.size() - extension.size()), extension))
        return name.substr(0, name.size() - extension.size());
    return name;
}

// A file name a restore may write: one plain name of the directory.
bool IsPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    return std::none_of(name.begin(), name.end(),
                        [](char c) { return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32; });
}

// Writes of the backup file's header items.
class TBackupWriter {
public:
    explicit TBackupWriter(TEngineFile& file) : File(file) {}
    template <typename T>
    void Value(T value) {
        File.Write(&value, sizeof value);
    }
    void Text(const std::string& text) {
        const std::string cut = CutUtf8(text, MaxBackupText);
        Value<uint8_t>(static_cast<uint8_t>(cut.size()));
        if (!cut.empty()) File.Write(cut.data(), static_cast<int32_t>(cut.size()));
    }

private:
    TEngineFile& File;
};

// Reads of the backup file's header items; a short file raises VDB_READERR.
class TBackupReader {
public:
    explicit TBackupReader(TEngineFile& file) : File(file) {}
    template <typename T>
    T Value() {
        T value{};
        File.Read(&value, sizeof value, false);
        return value;
    }
    std::string Text() {
        const auto length = Value<uint8_t>();
        std::string text(length, '\0');
        if (length > 0) File.Read(text.data(), length, false);
        return text;
    }

private:
    TEngineFile& File;
};

// The signature check of a backup file's first 16 bytes: VDB_BADSIGNATURE
// naming the backup file.
void CheckBackupSignature(TDataEngine& engine, TEngineFile& file, const std::string& backupName) {
    uint8_t signature[16];
    file.Read(signature, sizeof signature, false);
    if (!IsKnownSignature(engine, signature)) engine.RaiseError(VDB_BADSIGNATURE, {.TableName = backupName});
}

// A temporary name beside a file, unique to this process and call.
std::string TemporaryName(const std::string& path, const char* kind) {
    static std::atomic<int> counter{0};
    return path + "." + kind + std::to_string(::getpid()) + "_" + std::to_string(++counter);
}

// Deletes a file on the way out unless kept.
class TTemporaryFile {
public:
    TTemporaryFile(TDataEngine& engine, std::string name, bool inMemory)
        : Engine(engine), Name(std::move(name)), InMemory(inMemory) {}
    ~TTemporaryFile() {
        if (!Name.empty()) Engine.DeleteFile(Name, InMemory);
    }
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;
    void Keep() { Name.clear(); }
    const std::string& FileName() const { return Name; }

private:
    TDataEngine& Engine;
    std::string Name;
    bool InMemory;
};

// A table list of a request: its count, then each name.
void AddTableList(TRemoteCall& call, const std::vector<std::string>& tables) {
    call.AddInt32(static_cast<int32_t>(tables.size()));
    for (const std::string& name : tables) call.AddText(name);
}

}  // namespace

// --- Backup ----------------------------------------------------------------------------------------------------

bool TDataDirectory::Backup(const std::string& backupName, const std::string& description, uint8_t compression,
                            const std::vector<std::string>& tables, bool wantProgress, bool wantLog) {
    if (IsRemote()) {
        TRemoteCall call(Session, REQUEST_BACKUP);
        call.AddInt32(RemoteHandle).AddText(backupName).AddText(description).AddByte(compression);
        AddTableList(call, tables);
        call.AddBool(wantProgress).AddBool(wantLog);
        TCallbackAnswers answers(*this);
        call.Execute(&answers);
        return call.ReadBool();
    }
    TDataEngine& engine = Session.Engine();
    const TEngineSettings& settings = engine.Settings();
    try {
        CommitIfActive();
        Log("Backup of database " + GetDatabaseName() + " started at " + NowText());
        OpenLockFile();  // a folder opened for results alone may not have it yet
        if (Locks_ != nullptr) Locks_->TransLockAll();
        try {
            const std::string target = ResolvePathNoCase(NativePath(backupName));
            TTemporaryFile staged(engine, TemporaryName(target, "bak"), false);
            TEngineFile file(engine);
            file.Name = staged.FileName();
            file.Exclusive = true;
            file.CreateFile();
            Log("Backup file " + backupName + " created");
            TBackupWriter out(file);
            file.Write(engine.EngineSignatureDigest().data(), static_cast<int32_t>(sizeof(TDigest)));
            out.Value<int64_t>(BackupWrittenVersion);
            out.Value<double>(Now());
            out.Text(description);
            out.Value<int32_t>(static_cast<int32_t>(tables.size()));
            std::vector<std::string> names;
            for (const std::string& table : tables) {
                names.push_back(WithoutExtension(FileNamePart(table), settings.TableDataExtension));
                out.Text(names.back());
            }
            const auto step = static_cast<uint16_t>(GetProgressStep());
            for (const std::string& name : names) {
                Log("Starting backup of table " + name);
                TDataTable* table = OpenTable(name);
                try {
                    table->FlushBuffers();
                    struct TPart {
                        TEngineFile& Source;
                        const char* Label;
                    };
                    const bool blobs = table->GetBlobFieldCount() > 0;
                    const TPart parts[] = {{table->GetDataFile(), "data"},
                                           {table->GetIndexFile(), "index"},
                                           {table->GetBlobFile(), "BLOBs"}};
                    for (const TPart& part : parts) {
                        if (std::strcmp(part.Label, "BLOBs") == 0 && !blobs) break;
                        out.Text(FileNamePart(part.Source.Name));
                        if (std::strcmp(part.Label, "data") == 0)
                            out.Value<int32_t>(table->GetBlobFieldCount());
                        // The bytes the copy writes: the whole file, so that
                        // the size read back always ends where the stream ends.
                        const int64_t size = part.Source.GetSize();
                        out.Value<int64_t>(size);
                        Log("Backing up table " + name + " (" + part.Label + ") " + std::to_string(size) + " bytes");
                        part.Source.CopyToOpenFile(
                            file, compression,
                            [this](const std::string& fileName, int32_t percent) { ReportProgress(fileName, percent); },
                            step);
                    }
                    Log("Backup of table " + name + " completed");
                } catch (...) {
                    try {
                        CloseTable(*table);
                    } catch (...) {
                    }
                    throw;
                }
                CloseTable(*table);
            }
            file.Flush();
            file.Close();
            if (std::rename(staged.FileName().c_str(), target.c_str()) != 0)
                engine.RaiseError(VDB_WRITEERR, {.TableName = backupName});
            staged.Keep();
        } catch (...) {
            if (Locks_ != nullptr) {
                try {
                    Locks_->TransUnlockAll();
                } catch (...) {
                }
            }
            throw;
        }
        if (Locks_ != nullptr) Locks_->TransUnlockAll();
        Log("Backup of database " + GetDatabaseName() + " completed at " + NowText());
        return true;
    } catch (const std::exception& error) {
        Log("Error during backup of database " + GetDatabaseName() + " - " + error.what());
        return false;
    }
}

// --- Reading a backup's header -----------------------------------------------------------------------------------

bool TDataDirectory::GetBackupInfo(const std::string& backupName, std::string& description,
                                   std::vector<std::string>& tables, double& backupTime) {
    tables.clear();
    if (IsRemote()) {
        TRemoteCall call(Session, REQUEST_BACKUPINFO);
        call.AddInt32(RemoteHandle).AddText(backupName);
        TCallbackAnswers answers(*this);
        call.Execute(&answers);
        const bool read = call.ReadBool();
        description = call.ReadText();
        call.ReadExactly(&backupTime, 8);
        const int32_t count = call.ReadInt32();
        if (count < 0) Session.Engine().RaiseError(VDB_UNCOMPRESS);
        for (int32_t i = 0; i < count; ++i) tables.push_back(call.ReadText());
        return read;
    }
    try {
        TEngineFile file(Session.Engine());
        file.Name = backupName;
        file.Exclusive = true;
        file.ReadOnly = true;
        file.Open();
        CheckBackupSignature(Session.Engine(), file, backupName);
        TBackupReader in(file);
        in.Value<int64_t>();
        backupTime = in.Value<double>();
        description = in.Text();
        const auto count = in.Value<int32_t>();
        if (count < 0 || count > file.GetSize()) Session.Engine().RaiseError(VDB_READERR, {.TableName = backupName});
        for (int32_t i = 0; i < count; ++i) tables.push_back(in.Text());
        file.Close();
        return true;
    } catch (const std::exception&) {
        tables.clear();
        return false;
    }
}

// --- Restore ------------------------------------------------------------------------------------------------------

bool TDataDirectory::Restore(const std::string& backupName, const std::vector<std::string>& tables,
                             bool wantProgress, bool wantLog) {
    if (IsRemote()) {
        TRemoteCall call(Session, REQUEST_RESTORE);
        call.AddInt32(RemoteHandle).AddText(backupName);
        AddTableList(call, tables);
        call.AddBool(wantProgress).AddBool(wantLog);
        TCallbackAnswers answers(*this);
        call.Execute(&answers);
        return call.ReadBool();
    }
    TDataEngine& engine = Session.Engine();
    const TEngineSettings& settings = engine.Settings();
    try {
        CommitIfActive();
        Log("Restore of database " + GetDatabaseName() + " started at " + NowText());
        OpenLockFile();  // a folder opened for results alone may not have it yet
        if (Locks_ != nullptr) Locks_->TransLockAll();
        bool writeLocked = false;
        try {
            TEngineFile file(engine);
            file.Name = backupName;
            file.Exclusive = true;
            file.ReadOnly = true;
            file.Open();
            Log("Backup file " + backupName + " read");
            if (Locks_ != nullptr) {
                Locks_->WriteLockAll();
                writeLocked = true;
            }
            const int64_t backupSize = file.GetSize();
            auto bad = [&] { engine.RaiseError(VDB_READERR, {.TableName = backupName}); };
            CheckBackupSignature(engine, file, backupName);
            TBackupReader in(file);
            in.Value<int64_t>();
            in.Value<double>();
            in.Text();
            const auto count = in.Value<int32_t>();
            if (count < 0 || count > backupSize) bad();
            for (int32_t i = 0; i < count; ++i) in.Text();

            const auto step = static_cast<uint16_t>(GetProgressStep());
            const bool memory = IsInMemory();
            for (int32_t entry = 0; entry < count; ++entry) {
                struct TPart {
                    std::string Name;
                    int64_t Size = 0;
                    const std::string* Extension = nullptr;
                    const char* Label = nullptr;
                };
                TPart parts[3];
                parts[0].Name = in.Text();
                const auto blobCount = in.Value<int32_t>();
                parts[0].Size = in.Value<int64_t>();
                parts[0].Extension = &settings.TableDataExtension;
                parts[0].Label = "data";
                parts[1].Extension = &settings.TableIndexExtension;
                parts[1].Label = "indexes";
                parts[2].Extension = &settings.TableBlobExtension;
                parts[2].Label = "BLOBs";
                const int partCount = blobCount > 0 ? 3 : 2;
                const std::string base = WithoutExtension(parts[0].Name, settings.TableDataExtension);
                const auto asked = std::find_if(tables.begin(), tables.end(), [&](const std::string& name) {
                    return EqualNamesNoCase(WithoutExtension(FileNamePart(name), settings.TableDataExtension), base);
                });
                if (asked == tables.end()) {
                    for (int p = 0; p < partCount; ++p) {
                        if (p > 0) {
                            parts[p].Name = in.Text();
                            parts[p].Size = in.Value<int64_t>();
                        }
                        if (parts[p].Size < 0) bad();
                        TEngineFile skipper(engine);
                        skipper.SkipCopyIn(file, parts[p].Size);
                    }
                    continue;
                }
                const std::string shown = WithoutExtension(FileNamePart(*asked), settings.TableDataExtension);
                Log("Starting restore of table " + shown);
                // Every part expanded into a temporary file of the directory first.
                std::vector<std::unique_ptr<TTemporaryFile>> staged;
                for (int p = 0; p < partCount; ++p) {
                    if (p > 0) {
                        parts[p].Name = in.Text();
                        parts[p].Size = in.Value<int64_t>();
                    }
                    TPart& part = parts[p];
                    if (part.Size < 0 || !IsPlainFileName(part.Name) ||
                        !EqualNamesNoCase(part.Name, base + *part.Extension))
                        engine.RaiseError(VDB_BADSIGNATURE, {.TableName = backupName});
                    Log("Restoring table " + shown + " (" + part.Label + ") " + std::to_string(part.Size) +
                        " bytes");
                    const std::string final = memory ? Path + part.Name : ResolvePathNoCase(Path + part.Name);
                    staged.push_back(std::make_unique<TTemporaryFile>(engine, TemporaryName(final, "rst"), memory));
                    TEngineFile target(engine);
                    target.Name = staged.back()->FileName();
                    target.InMemory = memory;
                    target.Exclusive = true;
                    target.CreateFile();
                    target.CopyFromOpenFile(
                        file, part.Size,
                        [this, final](const std::string&, int32_t percent) { ReportProgress(final, percent); }, step);
                    target.Close();
                }
                // Then each over the table's file, in place.
                for (int p = 0; p < partCount; ++p) {
                    TEngineFile target(engine);
                    target.Name = memory ? Path + parts[p].Name : ResolvePathNoCase(Path + parts[p].Name);
                    target.InMemory = memory;
                    target.Exclusive = true;
                    if (target.Exists())
                        target.Open();
                    else
                        target.CreateFile();
                    target.CopyFromFile(staged[static_cast<std::size_t>(p)]->FileName(), TCopyProgress{}, step);
                    target.Close();
                }
                Log("Restore of table " + shown + " completed");
            }
            if (writeLocked) Locks_->WriteUnlockAll();
            writeLocked = false;
            file.Close();
        } catch (...) {
            if (Locks_ != nullptr) {
                try {
                    if (writeLocked) Locks_->WriteUnlockAll();
                } catch (...) {
                }
                try {
                    Locks_->TransUnlockAll();
                } catch (...) {
                }
            }
            throw;
        }
        if (Locks_ != nullptr) Locks_->TransUnlockAll();
        Log("Restore of database " + GetDatabaseName() + " completed at " + NowText());
        return true;
    } catch (const std::exception& error) {
        Log("Error during restore of database " + GetDatabaseName() + " - " + error.what());
        return false;
    }
}

}  // namespace vesora
