// The replacement of a table's files by rebuilt ones, with which optimize,
// alter, repair and upgrade end. Three files cannot change names together,
// so the order of the steps is what keeps a table whole: the original's files
// become its backup copies, the rebuilt files move in under the table's name
// (the data file last, since a table is found by its data file), and only
// then may the backups go. Until the data file is in place every step done is
// undone on a failure, in reverse order, so the original is back under its
// name and the rebuilt table back under its own; from then on the table is
// the new one. Neither table is ever made of old and new files, and a crash
// between two steps leaves the original whole under the backup names.
//
// Every file of both tables is held exclusively for the whole replacement,
// so no other process has either table open while its files move.
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/data_directory.h"
#include "engine/core/data_engine.h"
#include "engine/core/data_session.h"
#include "engine/core/file_primitives.h"
#include "platform/os/native_path.h"

namespace vesora {

namespace {

// The file steps of one replacement: each one first passes the fault hook,
// and the renames done are kept so that they can be undone.
class TFileSteps {
public:
    TFileSteps(TDataEngine& engine, bool inMemory, TErrorItems items)
        : Engine(engine), InMemory(inMemory), Items(std::move(items)) {}

    bool Exists(const std::string& name) const { return Engine.FileExists(name, InMemory); }

    // Keeps the file away from every other handle, in this process or another.
    void Hold(const std::string& name) {
        if (InMemory || !Exists(name)) return;
        TFileHandle handle = vdblb::FileOpen(ResolvePathNoCase(name), true, true);
        if (!handle.IsValid()) Engine.RaiseError(Engine.SetLastOSError(), Items);
        Held.push_back(std::move(handle));
    }

    void Rename(const std::string& from, const std::string& to) {
        Enter(from);
        Check(Engine.RenameFile(from, InMemory, to));
        Done.emplace_back(from, to);
    }

    void Delete(const std::string& name) {
        Enter(name);
        Check(Engine.DeleteFile(name, InMemory));
    }

    // Gives back the names taken, newest first. A rename back that fails
    // (it just worked the other way) cannot be helped: the others still go.
    void Undo() noexcept {
        for (auto step = Done.rbegin(); step != Done.rend(); ++step) Engine.RenameFile(step->second, InMemory, step->first);
        Done.clear();
    }

private:
    void Enter(const std::string& name) {
        const auto& hook = Engine.Hooks().ReplaceFileStep;
        ++Step;
        if (hook.Installed()) hook.Proc(hook.Context, Step, name);
    }
    void Check(int32_t result) {
        if (result < 0) Engine.RaiseError(static_cast<uint32_t>(-result), Items);
    }

    TDataEngine& Engine;
    bool InMemory;
    TErrorItems Items;
    int32_t Step = 0;
    std::vector<TFileHandle> Held;
    std::vector<std::pair<std::string, std::string>> Done;
};

}  // namespace

void TDataDirectory::ReplaceTable(const std::string& tableName, TDataDirectory& work, const std::string& rebuiltName,
                                  bool keepBackups) {
    CheckWritable(tableName);
    work.CheckWritable(rebuiltName);
    if (IsRemote() || work.IsRemote() || IsInMemory() != work.IsInMemory()) RaiseError(VDB_OSEACCES, tableName);
    ReleaseTableFiles(tableName);
    work.ReleaseTableFiles(rebuiltName);

    TDataEngine& engine = Session.Engine();
    const TEngineSettings& s = engine.Settings();
    struct TPart {
        std::string Current;
        std::string Backup;
        std::string Rebuilt;
    };
    auto part = [&](const std::string& extension, const std::string& backupExtension) {
        return TPart{TableFileName(tableName, extension), TableFileName(tableName, backupExtension),
                     work.TableFileName(rebuiltName, extension)};
    };
    // The data file first out and last in.
    const TPart parts[] = {part(s.TableDataExtension, s.TableDataBackupExtension),
                           part(s.TableIndexExtension, s.TableIndexBackupExtension),
                           part(s.TableBlobExtension, s.TableBlobBackupExtension)};

    TFileSteps steps(engine, IsInMemory(), {.DatabaseName = GetDatabaseName(), .TableName = tableName});
    for (const TPart& p : parts) {
        steps.Hold(p.Current);
        steps.Hold(p.Rebuilt);
    }
    try {
        for (const TPart& p : parts) {
            if (steps.Exists(p.Backup)) steps.Delete(p.Backup);
            if (steps.Exists(p.Current)) steps.Rename(p.Current, p.Backup);
        }
        for (auto p = std::rbegin(parts); p != std::rend(parts); ++p)
            if (steps.Exists(p->Rebuilt)) steps.Rename(p->Rebuilt, p->Current);
    } catch (...) {
        steps.Undo();
        throw;
    }
    if (keepBackups) return;
    for (const TPart& p : parts) {
        try {
            if (steps.Exists(p.Backup)) steps.Delete(p.Backup);
        } catch (...) {
            // The table is the new one already; the copy just stays.
        }
    }
}

}  // namespace vesora
