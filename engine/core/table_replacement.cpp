// The replacement of a table's files by rebuilt ones, with which optimize,
// alter, repair and upgrade end. Three files cannot change names together,
// so the order of the steps is what keeps a table whole: the original's files
// become its backup copies, the rebuilt files move in under the table's name
// (the data file last, since a table is found by its data file), and only
// then may the backups go. Until the data file is in place every step done is
// undone on a failure, in reverse order, so the original is back under its
// name and the rebuilt table back under its own; from then on the table is
// the new one. Neither table is ever made of old and new files.
//
// A crash cannot undo anything, so a disk replacement first leaves a mark
// beside the table's files, saying which files the original had, and holds
// it until the data file is in place. Whoever next looks for the table and
// finds a mark nobody holds finishes the work: when the data file is gone,
// the original's files come back from their backup names and the rebuilt
// files that had moved in go; otherwise (nothing had moved yet, or
// everything had) only the mark goes. The table is never lost to a crash.
//
// Every file of both tables is held exclusively for the whole replacement,
// so no other process has either table open while its files move.
#include <cerrno>
#include <iterator>
#include <memory>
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

// The mark of a replacement under way: one byte, bit k set when the
// original had file k (data, index, BLOB), held exclusively while it runs.
class TReplacementMark {
public:
    TReplacementMark(TDataEngine& engine, std::string name, uint8_t files, const TErrorItems& items)
        : Name(std::move(name)) {
        Handle = vdblb::FileCreate(Name);
        if (!Handle.IsValid() || vdblb::FileWrite(Handle, &files, 1) != 1 || !vdblb::FileFlush(Handle)) {
            const uint32_t error = engine.SetLastOSError();
            Remove();
            engine.RaiseError(error, items);
        }
    }
    TReplacementMark(const TReplacementMark&) = delete;
    TReplacementMark& operator=(const TReplacementMark&) = delete;
    ~TReplacementMark() { Remove(); }

    void Remove() noexcept {
        if (!Handle.IsValid()) return;
        vdblb::DeleteFile(Name);
        vdblb::FileClose(Handle);
    }

private:
    std::string Name;
    TFileHandle Handle;
};

}  // namespace

void TDataDirectory::FinishInterruptedReplacement(const std::string& tableName) {
    if (IsInMemory() || IsRemote() || IsReadOnly()) return;
    TPathLook look;
    const std::string mark = ResolvePathNoCase(TableFileName(tableName, ReplacementMarkExtension), look);
    // Mostly there is no mark, which resolving the name has just seen.
    if (look.Looked && look.Mode == 0) return;
    if (!vdblb::FileExists(mark)) return;
    // A mark someone holds belongs to a replacement that is still running.
    TFileHandle handle = vdblb::FileOpen(mark, false, true);
    if (!handle.IsValid()) return;
    uint8_t files = 0;
    if (vdblb::FileRead(handle, &files, 1) != 1) files = 0x07;
    TDataEngine& engine = Session.Engine();
    const TEngineSettings& s = engine.Settings();
    const std::pair<const std::string*, const std::string*> parts[] = {
        {&s.TableDataExtension, &s.TableDataBackupExtension},
        {&s.TableIndexExtension, &s.TableIndexBackupExtension},
        {&s.TableBlobExtension, &s.TableBlobBackupExtension}};
    if (!engine.FileExists(TableFileName(tableName, s.TableDataExtension), false)) {
        // The data file had left: the original's files that had gone to their
        // backup names come back, over any rebuilt file that took their name;
        // a rebuilt file of a kind the original did not have goes.
        for (std::size_t k = 0; k < std::size(parts); ++k) {
            const std::string current = TableFileName(tableName, *parts[k].first);
            const std::string backup = TableFileName(tableName, *parts[k].second);
            const bool had = (files & (1u << k)) != 0;
            if (had && !engine.FileExists(backup, false)) continue;  // it never left
            if (engine.FileExists(current, false) && engine.DeleteFile(current, false) < 0) return;
            if (had && engine.RenameFile(backup, false, current) < 0) return;
        }
    }
    vdblb::DeleteFile(mark);
}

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

    const TErrorItems items{.DatabaseName = GetDatabaseName(), .TableName = tableName};
    TFileSteps steps(engine, IsInMemory(), items);
    for (const TPart& p : parts) {
        steps.Hold(p.Current);
        steps.Hold(p.Rebuilt);
    }
    std::unique_ptr<TReplacementMark> mark;
    if (!IsInMemory()) {
        uint8_t files = 0;
        for (std::size_t k = 0; k < std::size(parts); ++k)
            if (steps.Exists(parts[k].Current)) files |= static_cast<uint8_t>(1u << k);
        mark = std::make_unique<TReplacementMark>(
            engine, ResolvePathNoCase(TableFileName(tableName, ReplacementMarkExtension)), files, items);
    }
    try {
        // Every earlier backup goes before any file of the original leaves:
        // from the first rename on, a file under a backup name is the
        // original's, which is what finishing an interrupted replacement
        // relies on.
        for (const TPart& p : parts)
            if (steps.Exists(p.Backup)) steps.Delete(p.Backup);
        for (const TPart& p : parts)
            if (steps.Exists(p.Current)) steps.Rename(p.Current, p.Backup);
        for (auto p = std::rbegin(parts); p != std::rend(parts); ++p)
            if (steps.Exists(p->Rebuilt)) steps.Rename(p->Rebuilt, p->Current);
    } catch (...) {
        steps.Undo();
        throw;
    }
    mark.reset();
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
