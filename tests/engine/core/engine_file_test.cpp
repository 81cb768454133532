// Engine files and their registries: share modes in one process and between
// two, names resolved without regard to case, read-only files, missing files,
// memory files and their range locks, disk range locks, renames that never
// replace, temporary files and unique names.
#include "engine/core/engine_file.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <fcntl.h>
#include <grp.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/core/base_file.h"
#include "engine/core/data_engine.h"
#include "engine/core/os_services.h"
#include "engine_test_support.h"
#include "temp_dir.h"

namespace vesora {
namespace {

using testing::ErrorCodeOf;
using testing::InChild;
using testing::ReadBytes;
using testing::TTempDir;
using testing::WriteBytes;

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

class EngineFiles : public ::testing::Test {
protected:
    std::unique_ptr<TEngineFile> FileOf(const std::string& name, bool inMemory, bool exclusive = false) {
        auto file = std::make_unique<TEngineFile>(Engine);
        file->Name = name;
        file->InMemory = inMemory;
        file->Exclusive = exclusive;
        return file;
    }
    // Creates the file with the text and closes it.
    void Make(const std::string& name, bool inMemory, const std::string& text) {
        auto file = FileOf(name, inMemory);
        file->CreateFile();
        file->Write(text.data(), static_cast<int32_t>(text.size()));
    }
    std::string ReadAll(TEngineFile& file) {
        std::string text(static_cast<std::size_t>(file.GetSize()), '\0');
        file.Seek(SeekOriginStart, 0);
        file.Read(text.data(), static_cast<int32_t>(text.size()), false);
        return text;
    }

    TDataEngine Engine;
    TTempDir Dir;
};

TEST_F(EngineFiles, ExclusiveAgainstSharedInOneProcess) {
    const struct {
        bool FirstExclusive, SecondExclusive;
        TErrorCode Expected;
    } cases[] = {{false, false, 0}, {false, true, VDB_OSEACCES}, {true, false, VDB_OSEACCES}, {true, true, VDB_OSEACCES}};
    for (const bool inMemory : {false, true}) {
        const std::string name = inMemory ? "\\Memory\\Clients.dat" : Dir.File("Clients.dat");
        Make(name, inMemory, "0123456789");
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << "memory " << inMemory << ", " << c.FirstExclusive << " then "
                                              << c.SecondExclusive);
            auto first = FileOf(name, inMemory, c.FirstExclusive);
            first->Open();
            auto second = FileOf(name, inMemory, c.SecondExclusive);
            EXPECT_EQ(ErrorCodeOf([&] { second->Open(); }), c.Expected);
            // A create is refused as long as anybody has the file open.
            auto creator = FileOf(name, inMemory);
            EXPECT_EQ(ErrorCodeOf([&] { creator->CreateFile(); }), VDB_OSEACCES);
            if (c.Expected == 0) {
                EXPECT_EQ(first->File(), second->File());
                EXPECT_NE(first->Handle(), second->Handle());
                first->Close();
                EXPECT_EQ(ReadAll(*second), "0123456789");
            }
        }
    }
}

TEST_F(EngineFiles, DiskUsersShareOneDescriptorAndOnePosition) {
    const std::string name = Dir.File("Shared.dat");
    Make(name, false, "abcdefghij");
    auto a = FileOf(name, false);
    auto b = FileOf(name, false);
    a->Open();
    b->Open();
    const auto* disk = dynamic_cast<TPhysicalFile*>(a->File());
    ASSERT_NE(disk, nullptr);
    EXPECT_EQ(disk->Descriptor(), dynamic_cast<TPhysicalFile*>(b->File())->Descriptor());
    a->Seek(SeekOriginStart, 5);
    char byte = 0;
    b->Read(&byte, 1, false);
    EXPECT_EQ(byte, 'f');
    EXPECT_EQ(a->Seek(SeekOriginCurrent, 0), 6);
}

TEST_F(EngineFiles, ExclusiveAgainstSharedBetweenProcesses) {
    const std::string name = Dir.File("Tabla.dat");
    Make(name, false, "data");
    const struct {
        bool ParentExclusive, ChildExclusive;
        TErrorCode Expected;
    } cases[] = {{false, false, 0}, {false, true, VDB_OSEACCES}, {true, false, VDB_OSEACCES}, {true, true, VDB_OSEACCES}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.ParentExclusive << " then " << c.ChildExclusive);
        auto mine = FileOf(name, false, c.ParentExclusive);
        mine->Open();
        EXPECT_EQ(InChild([&] {
                      TDataEngine engine;
                      TEngineFile theirs(engine);
                      theirs.Name = name;
                      theirs.Exclusive = c.ChildExclusive;
                      return ErrorCodeOf([&] { theirs.Open(); }) == c.Expected;
                  }),
                  0);
    }
    // Nobody has it now: the other process may take it exclusively.
    EXPECT_EQ(InChild([&] {
                  TDataEngine engine;
                  TEngineFile theirs(engine);
                  theirs.Name = name;
                  theirs.Exclusive = true;
                  return ErrorCodeOf([&] { theirs.Open(); }) == 0;
              }),
              0);
}

TEST_F(EngineFiles, NamesResolveWithoutRegardToCase) {
    std::filesystem::create_directory(Dir.File("Data"));
    Make(Dir.File("Data/BdDirecc.DAT"), false, "hello");
    auto upper = FileOf(Dir.Path + "\\DATA\\BDDIRECC.dat", false);
    auto lower = FileOf(Dir.Path + "/data/bddirecc.dat ", false);
    upper->Open();
    lower->Open();
    EXPECT_EQ(upper->File(), lower->File());
    EXPECT_EQ(upper->File()->Name(), Dir.File("Data/BdDirecc.DAT"));
    EXPECT_EQ(ReadAll(*lower), "hello");
    EXPECT_TRUE(Engine.FileExists(Dir.Path + "/DATA/bdDIRECC.dAT", false));
    EXPECT_FALSE(Engine.FileExists(Dir.Path + "/DATA", false));  // a directory is no file

    std::vector<std::string> list;
    Engine.ListFiles(false, Dir.Path + "\\DATA\\*.dat", list, true);
    EXPECT_EQ(list, std::vector<std::string>({"BdDirecc.DAT"}));
    Engine.ListFiles(false, Dir.Path + "/data/b*", list, false);
    EXPECT_EQ(list, std::vector<std::string>({"BdDirecc"}));

    Make("\\Memory\\Clients.dat", true, "m");
    Make("\\Memory\\Notes.idx", true, "m");
    EXPECT_TRUE(Engine.FileExists(" /memory/CLIENTS.DAT ", true));
    Engine.ListFiles(true, "\\MEMORY\\*.DAT", list, true);
    EXPECT_EQ(list, std::vector<std::string>({"Clients.dat"}));
    Engine.ListFiles(true, "/Memory/*.*", list, false);
    EXPECT_EQ(list, std::vector<std::string>({"Clients", "Notes"}));
}

TEST_F(EngineFiles, AReadOnlyDiskFileOpensReadOnly) {
    const std::string name = Dir.File("Lecture.dat");
    Make(name, false, "fixed");
    ASSERT_EQ(::chmod(name.c_str(), 0444), 0);
    auto file = FileOf(name, false);
    file->ReadOnly = false;
    file->Open();
    EXPECT_TRUE(file->ReadOnly);
    EXPECT_TRUE(file->ReadOnlyAttribute);
    EXPECT_EQ(ReadAll(*file), "fixed");
    EXPECT_EQ(ErrorCodeOf([&] { file->Write("x", 1); }), VDB_WRITEERR);
    EXPECT_EQ(ReadBytes(name), Bytes("fixed"));
}

// A file with write permission for others but not for this process: the
// refused open for writing makes it read-only, as the missing bits do.
// Root may write anything, so the check runs as an unprivileged user there.
TEST_F(EngineFiles, AFileThisProcessMayNotWriteOpensReadOnly) {
    const std::string name = Dir.File("Ajena.dat");
    Make(name, false, "fixed");
    ASSERT_EQ(::chmod(name.c_str(), 0464), 0);  // only its group may write
    ASSERT_EQ(::chmod(Dir.Path.c_str(), 0755), 0);
    EXPECT_EQ(InChild([&] {
                  if (::geteuid() == 0 &&
                      (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
                      return false;
                  auto file = FileOf(name, false);
                  file->ReadOnly = false;
                  file->Open();
                  return file->ReadOnly && file->ReadOnlyAttribute && ReadAll(*file) == "fixed";
              }),
              0);
    // Writable by this process: opened for writing, no attribute.
    ASSERT_EQ(::chmod(name.c_str(), 0644), 0);
    auto file = FileOf(name, false);
    file->ReadOnly = false;
    file->Open();
    EXPECT_FALSE(file->ReadOnly);
    EXPECT_FALSE(file->ReadOnlyAttribute);
}

TEST_F(EngineFiles, MissingFilesAndStaleHandles) {
    const std::string missing = Dir.File("Absent.dat");
    auto file = FileOf(missing, false);
    try {
        file->Open();
        ADD_FAILURE() << "opened a missing file";
    } catch (const EVdbEngineError& e) {
        EXPECT_EQ(e.ErrorCode, VDB_OSENOENT);
        EXPECT_EQ(e.ErrorTableName, missing);
    }
    EXPECT_FALSE(file->IsOpen());
    // A folder under the name is no file either.
    std::filesystem::create_directory(Dir.File("Folder.dat"));
    EXPECT_EQ(ErrorCodeOf([&] { FileOf(Dir.File("Folder.dat"), false)->Open(); }), VDB_OSENOENT);
    EXPECT_EQ(ErrorCodeOf([&] { FileOf("\\Memory\\Absent.dat", true)->Open(); }), VDB_OSENOENT);
    EXPECT_EQ(ErrorCodeOf([&] { file->Read(nullptr, 1, true); }), VDB_READERR);  // not open

    const int32_t enoent = -static_cast<int32_t>(VDB_OSENOENT);
    EXPECT_EQ(Engine.DeleteFile(missing, false), enoent);
    EXPECT_EQ(Engine.DeleteFile("Absent.dat", true), enoent);
    EXPECT_EQ(Engine.RenameFile("Absent.dat", true, "Other.dat"), enoent);
    TBaseFile* object = nullptr;
    bool attribute = false;
    bool readOnly = false;
    EXPECT_EQ(Engine.OpenFile("Absent.dat", true, object, attribute, readOnly, false, false, false), enoent);
    EXPECT_EQ(object, nullptr);

    auto open = FileOf(Dir.File("Present.dat"), false);
    open->CreateFile();
    TBaseFile* held = open->File();
    const int32_t handle = open->Handle();
    open->Close();
    EXPECT_EQ(Engine.CloseFile(held, false, handle), enoent);  // freed with its last handle
}

TEST_F(EngineFiles, WhatIsUnderANameDecidesWhetherAFileIsThere) {
    Make(Dir.File("Tabla.dat"), false, "data");
    std::filesystem::create_directory(Dir.File("Carpeta"));
    std::filesystem::create_symlink(Dir.File("Tabla.dat"), Dir.File("Enlace.dat"));
    std::filesystem::create_symlink(Dir.File("Nada.dat"), Dir.File("Roto.dat"));
    std::filesystem::create_symlink(Dir.File("Carpeta"), Dir.File("Hacia.dat"));
    const struct {
        const char* Name;
        bool Exists, Opens;
    } cases[] = {
        {"Tabla.dat", true, true},
        {"TABLA.DAT", true, true},
        {"Carpeta", false, false},
        {"Absent.dat", false, false},
        // A link is followed to say what is there, and never opened.
        {"Enlace.dat", true, false},
        {"Roto.dat", false, false},
        {"Hacia.dat", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Engine.FileExists(Dir.File(c.Name), false), c.Exists);
        auto file = FileOf(Dir.File(c.Name), false);
        const TErrorCode opened = ErrorCodeOf([&] { file->Open(); });
        EXPECT_EQ(opened == 0, c.Opens);
        if (!c.Exists) EXPECT_EQ(opened, VDB_OSENOENT);
        if (c.Opens) {
            EXPECT_FALSE(file->ReadOnly);
            EXPECT_EQ(ReadAll(*file), "data");
        }
    }
}

TEST_F(EngineFiles, MemoryFilesKeepTheirContentsUntilDeleted) {
    const std::string name = "\\Memory\\Agenda.dat";
    std::vector<uint8_t> data = testing::SampleBytes(70000);  // across a page boundary
    {
        auto file = FileOf(name, true);
        file->CreateFile();
        file->Write(data.data(), static_cast<int32_t>(data.size()));
    }
    ASSERT_NE(Engine.FindFile(name, true), nullptr);
    auto file = FileOf(name, true);
    file->Open();
    std::vector<uint8_t> back(data.size());
    file->Read(back.data(), static_cast<int32_t>(back.size()), false);
    EXPECT_EQ(back, data);

    EXPECT_EQ(file->Seek(SeekOriginEnd, -10), 69990);
    uint8_t tail[20] = {};
    EXPECT_EQ(file->Read(tail, 20, true), 10);
    EXPECT_EQ(file->Read(tail, 20, true), 0);
    EXPECT_EQ(ErrorCodeOf([&] { file->Read(tail, 20, false); }), VDB_READERR);
    EXPECT_EQ(file->Seek(SeekOriginStart, -1), -1);  // before the start: refused, position kept
    EXPECT_EQ(file->Seek(SeekOriginCurrent, 0), 70000);

    // Cut, then grown again: the grown part reads as zeros, not as old bytes.
    file->Seek(SeekOriginStart, 100);
    file->Write(nullptr, 0);
    EXPECT_EQ(file->GetSize(), 100);
    file->Seek(SeekOriginStart, 300);
    file->Write(nullptr, 0);
    file->Seek(SeekOriginStart, 100);
    std::vector<uint8_t> grown(200, 0xAA);
    file->Read(grown.data(), 200, false);
    EXPECT_EQ(grown, std::vector<uint8_t>(200, 0));

    EXPECT_EQ(Engine.DeleteFile(name, true), -static_cast<int32_t>(VDB_OSEACCES));  // still open
    file->Close();
    file->DeleteFile();
    EXPECT_EQ(Engine.FindFile(name, true), nullptr);
    EXPECT_EQ(ErrorCodeOf([&] { file->Open(); }), VDB_OSENOENT);
}

TEST_F(EngineFiles, MemoryRangeLocks) {
    Make("Locks.dat", true, "");
    auto file = FileOf("Locks.dat", true);
    file->Open();
    const struct {
        bool Lock;
        int64_t Length, Offset;
        bool Expected;
    } steps[] = {
        {true, 10, 100, true},   // 100..109
        {true, 10, 95, false},   // overlaps the start
        {true, 1, 109, false},   // its last byte
        {true, 1, 100, false},   // same start
        {true, 5, 95, true},     // 95..99, just before
        {true, 1, 110, true},    // just after
        {true, 3, 108, false},   // across the last two
        {true, 1, 111, true},    // after the last again
        {true, 2, 94, false},    // overlaps the first one's start
        {true, 1, 94, true},     // just before the first
        {true, 1, 93, true},     // before the first again
        {true, 0, 200, false},   // no bytes
        {false, 10, 101, false}, // no range starts there
        {false, 10, 100, true},
        {true, 10, 100, true},   // free again
        {false, 99, 95, true},   // any length: ranges go by their start
    };
    for (const auto& s : steps)
        EXPECT_EQ(file->LockRange(s.Lock, s.Length, s.Offset), s.Expected)
            << (s.Lock ? "lock " : "unlock ") << s.Offset << "+" << s.Length;
    EXPECT_FALSE(FileOf("Locks.dat", true)->LockRange(true, 1, 0));  // not open
}

// A disk file created with a hold bound keeps its bytes in memory until it
// grows past the bound, or is closed by its last user without being
// temporary; from then on the disk file holds every byte written, and a
// range locked meanwhile stays locked.
TEST_F(EngineFiles, HeldFilesReachTheDiskWhenTheyGrowOrOutliveTheirUsers) {
    constexpr int64_t Bound = 100;
    const std::string name = Dir.File("Held.tmp");
    auto held = [&](bool temporary) {
        auto file = FileOf(name, false, true);
        file->Temporary = temporary;
        file->HoldBound = Bound;
        file->CreateFile();
        return file;
    };
    auto onDisk = [&] { return std::filesystem::exists(name); };

    {
        SCOPED_TRACE("small and temporary: never written");
        auto file = held(true);
        file->Write("0123456789", 10);
        file->Seek(SeekOriginStart, 4);
        file->Write("", 0);  // cut after 4 bytes
        EXPECT_EQ(file->Reserve(file->GetSize(), Bound, 2 * Bound), Bound) << "held bytes take no room ahead";
        file->SetSize(6);
        EXPECT_EQ(file->GetSize(), 6);
        EXPECT_EQ(ReadAll(*file), std::string("0123\0\0", 6));
        EXPECT_EQ(file->Seek(SeekOriginEnd, -1), 5);
        EXPECT_FALSE(onDisk());
        EXPECT_TRUE(Engine.FileExists(name, false)) << "the registry knows it meanwhile";
        file->Close();
        EXPECT_FALSE(onDisk());
        EXPECT_FALSE(Engine.FileExists(name, false));
    }
    {
        SCOPED_TRACE("past the bound: on disk whole, the range lock kept");
        auto file = held(true);
        const std::string head(Bound, 'h');
        file->Write(head.data(), Bound);
        ASSERT_TRUE(file->LockRange(true, 1, 7));
        ASSERT_TRUE(file->LockRange(true, 1, 8));
        EXPECT_FALSE(onDisk()) << "exactly the bound is still held";
        file->Write("tail", 4);
        ASSERT_TRUE(onDisk());
        EXPECT_EQ(InChild([&] {
                      const int descriptor = ::open(name.c_str(), O_RDWR);
                      auto lockedByOthers = [&](off_t byte) {
                          struct flock probe {};
                          probe.l_type = F_WRLCK;
                          probe.l_whence = SEEK_SET;
                          probe.l_start = byte;
                          probe.l_len = 1;
                          return ::fcntl(descriptor, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
                      };
                      return descriptor >= 0 && lockedByOthers(7) && lockedByOthers(8) && !lockedByOthers(9);
                  }),
                  0)
            << "another process finds both bytes locked";
        EXPECT_TRUE(file->LockRange(false, 1, 8));
        EXPECT_EQ(std::filesystem::file_size(name), static_cast<std::uintmax_t>(Bound + 4));
        EXPECT_EQ(ReadAll(*file), head + "tail");
        EXPECT_FALSE(file->LockRange(true, 1, 7)) << "the range is still held";
        EXPECT_FALSE(file->LockRange(false, 2, 7)) << "and now freed only as the system took it";
        EXPECT_TRUE(file->LockRange(false, 1, 7));
        file->Close();
        EXPECT_FALSE(onDisk()) << "a temporary file goes with its last user";
    }
    {
        SCOPED_TRACE("closed without being temporary: written under its name");
        auto file = held(false);
        file->Write("kept", 4);
        auto second = FileOf(name, false);
        EXPECT_EQ(ErrorCodeOf([&] { second->Open(); }), VDB_OSEACCES) << "still its creator's alone";
        EXPECT_FALSE(onDisk());
        file->Close();
        ASSERT_TRUE(onDisk());
        EXPECT_EQ(ReadBytes(name), Bytes("kept"));
        second->Open();
        EXPECT_EQ(ReadAll(*second), "kept");
        second->Close();
        second->DeleteFile();
    }
    {
        SCOPED_TRACE("a name reserved on disk beforehand goes with the file");
        WriteBytes(name, {});
        auto file = held(true);
        file->Write("x", 1);
        EXPECT_EQ(std::filesystem::file_size(name), 0u) << "the reservation is left alone while held";
        file->Close();
        EXPECT_FALSE(onDisk());
    }
}

// A held file's bytes take no more memory than its bound, however the writes
// that fill it are cut: past the bound they go to the disk, so room beyond it
// would never be used.
TEST_F(EngineFiles, AHeldFileTakesNoMoreMemoryThanItsBound) {
    constexpr int64_t Bound = int64_t{1} << 20;
    auto allocated = [] {
        const struct mallinfo2 info = ::mallinfo2();
        return static_cast<int64_t>(info.uordblks + info.hblkhd);
    };
    {
        const int64_t before = allocated();
        std::vector<uint8_t> probe(Bound / 4, 1);
        if (allocated() - before < Bound / 4) GTEST_SKIP() << "the allocator does not report its use";
    }
    auto file = FileOf(Dir.File("Tenu.tmp"), false, true);
    file->Temporary = true;
    file->HoldBound = Bound;
    file->Nameless = true;
    file->CreateFile();
    // Pieces of 1,000 bytes: room that doubled as they came would reach
    // 2,048,000 bytes for the last of them.
    const std::string piece(1000, 'p');
    const int64_t before = allocated();
    int64_t written = 0;
    while (written + static_cast<int64_t>(piece.size()) <= Bound) {
        file->Write(piece.data(), static_cast<int32_t>(piece.size()));
        written += static_cast<int64_t>(piece.size());
    }
    EXPECT_LE(allocated() - before, Bound + 65536);
    const auto* physical = dynamic_cast<const TPhysicalFile*>(file->File());
    ASSERT_NE(physical, nullptr);
    EXPECT_LT(physical->Descriptor(), 0) << "still held";
    EXPECT_EQ(file->GetSize(), written);
    EXPECT_EQ(ReadAll(*file), std::string(static_cast<std::size_t>(written), 'p'));
    file->Close();
}

// A nameless held file never touches what is on disk under its name (here
// another's file): past the bound its bytes go to a file no name reaches,
// and it goes with its last user, temporary or not.
TEST_F(EngineFiles, NamelessFilesLeaveWhatIsUnderTheirNameAlone) {
    constexpr int64_t Bound = 100;
    const std::string name = Dir.File("Sans.tmp");
    const struct {
        const char* Label;
        bool Temporary;
        int64_t Size;
    } cases[] = {
        {"small, temporary", true, 10},
        {"small, not temporary", false, 10},
        {"past the bound, temporary", true, Bound + 4},
        {"past the bound, not temporary", false, Bound + 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        WriteBytes(name, Bytes("someone else's"));
        auto file = FileOf(name, false, true);
        file->Temporary = c.Temporary;
        file->HoldBound = Bound;
        file->Nameless = true;
        file->CreateFile();
        std::string written(static_cast<std::size_t>(c.Size), 'n');
        written.back() = 'z';
        file->Write(written.data(), static_cast<int32_t>(written.size()));
        EXPECT_EQ(ReadAll(*file), written);
        EXPECT_EQ(ReadBytes(name), Bytes("someone else's"));
        const auto* physical = dynamic_cast<const TPhysicalFile*>(file->File());
        ASSERT_NE(physical, nullptr);
        if (c.Size > Bound) {
            struct stat seen {};
            ASSERT_EQ(::fstat(physical->Descriptor(), &seen), 0) << "its bytes are on disk";
            EXPECT_EQ(seen.st_nlink, 0u) << "under no name";
            EXPECT_EQ(seen.st_size, c.Size);
        }
        auto other = FileOf(name, false);
        EXPECT_EQ(ErrorCodeOf([&] { other->Open(); }), VDB_OSEACCES) << "its creator's alone";
        file->Close();
        EXPECT_EQ(Engine.FindFile(name, false), nullptr) << "gone with its last user";
        EXPECT_EQ(ReadBytes(name), Bytes("someone else's"));
        other->Open();
        EXPECT_EQ(ReadAll(*other), "someone else's") << "the name reaches the other file again";
        other->Close();
        std::filesystem::remove(name);
    }
    EXPECT_EQ(std::filesystem::directory_iterator(Dir.Path), std::filesystem::directory_iterator())
        << "nothing left in the folder";
}

// A nameless file that cannot reach the disk when it outgrows its bound (the
// disk full) refuses that write and keeps what it held; once there is room
// the same write goes through. What is under its name stays someone else's.
TEST_F(EngineFiles, ANamelessFileThatCannotReachTheDiskKeepsWhatItHeld) {
    const std::string name = Dir.File("Plein.tmp");
    WriteBytes(name, Bytes("someone else's"));
    auto file = FileOf(name, false, true);
    file->Temporary = true;
    file->HoldBound = 100;
    file->Nameless = true;
    file->CreateFile();
    const std::string held(60, 'h');
    const std::string more(60, 'm');
    file->Write(held.data(), static_cast<int32_t>(held.size()));
    {
        testing::TFileSizeLimit full(40);
        EXPECT_EQ(ErrorCodeOf([&] { file->Write(more.data(), static_cast<int32_t>(more.size())); }), VDB_WRITEERR);
    }
    EXPECT_EQ(ReadAll(*file), held) << "nothing lost";
    file->Write(more.data(), static_cast<int32_t>(more.size()));
    EXPECT_EQ(ReadAll(*file), held + more);
    const auto* physical = dynamic_cast<const TPhysicalFile*>(file->File());
    ASSERT_NE(physical, nullptr);
    struct stat seen {};
    ASSERT_EQ(::fstat(physical->Descriptor(), &seen), 0);
    EXPECT_EQ(seen.st_nlink, 0u) << "on disk under no name";
    EXPECT_EQ(ReadBytes(name), Bytes("someone else's"));
    file->Close();
    EXPECT_EQ(std::vector<std::string>{}, [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Dir.Path))
            if (entry.path().filename() != "Plein.tmp") names.push_back(entry.path().filename().string());
        return names;
    }()) << "no file left beside the other's";
}

TEST_F(EngineFiles, DiskRangeLocksBetweenUsersAndProcesses) {
    const std::string name = Dir.File("Bloqueo.dat");
    Make(name, false, "x");
    auto a = FileOf(name, false);
    auto b = FileOf(name, false);
    a->Open();
    b->Open();
    const int64_t record = 4'294'967'295LL - 42;
    ASSERT_TRUE(a->LockRange(true, 1, record));
    EXPECT_FALSE(b->LockRange(true, 1, record));  // two users of one process conflict
    EXPECT_TRUE(b->LockRange(true, 1, record - 1));
    auto otherProcessLocks = [&] {
        TDataEngine engine;
        TEngineFile theirs(engine);
        theirs.Name = name;
        theirs.Open();
        return theirs.LockRange(true, 1, record);
    };
    EXPECT_EQ(InChild(otherProcessLocks), 1);
    EXPECT_FALSE(a->LockRange(false, 2, record));  // the system frees exactly the range locked
    ASSERT_TRUE(a->LockRange(false, 1, record));
    EXPECT_EQ(InChild(otherProcessLocks), 0);
}

// Neighbouring one-byte ranges share one entry of a file object's list, as a
// transaction's record locks do. Whatever is locked and unlocked, in whatever
// order, the list refuses and frees what a plain list of the ranges taken
// would, and a disk file's system locks keep out another process from
// exactly the bytes held.
TEST_F(EngineFiles, RangeLocksAgreeWithAPlainListOfTheRangesTaken) {
    constexpr int64_t Span = 40;
    for (const bool inMemory : {true, false}) {
        SCOPED_TRACE(inMemory ? "memory file" : "disk file");
        const std::string name = inMemory ? std::string("Corrida.dat") : Dir.File("Corrida.dat");
        Make(name, inMemory, "x");
        auto file = FileOf(name, inMemory);
        file->Open();
        std::map<int64_t, int64_t> taken;  // start, length
        auto held = [&](int64_t byte) {
            auto after = taken.upper_bound(byte);
            return after != taken.begin() && std::prev(after)->first + std::prev(after)->second > byte;
        };
        auto freeElsewhere = [&] {
            uint64_t expected = 0;
            for (int64_t byte = 0; byte < Span; ++byte)
                if (!held(byte)) expected |= uint64_t{1} << byte;
            return InChild([&] {
                TDataEngine engine;
                TEngineFile theirs(engine);
                theirs.Name = name;
                theirs.Open();
                uint64_t free = 0;
                for (int64_t byte = 0; byte < Span; ++byte)
                    if (theirs.LockRange(true, 1, byte)) free |= uint64_t{1} << byte;
                return free == expected;
            });
        };
        std::mt19937 random(inMemory ? 3 : 4);
        for (int32_t step = 1; step <= 6000; ++step) {
            const auto offset = static_cast<int64_t>(random() % Span);
            const int64_t length = random() % 5 == 0 ? 2 + static_cast<int64_t>(random() % 3) : 1;
            switch (random() % 5) {
            case 4: {
                // Neighbouring one-byte ranges taken with one call, kept as each alone would be.
                const int64_t count = 1 + static_cast<int64_t>(random() % 6);
                bool free = true;
                for (int64_t byte = offset; byte < offset + count; ++byte) free = free && !held(byte);
                ASSERT_EQ(file->File()->TryLockByteRun(count, offset) == TLockResult::Granted, free)
                    << step << ": lock run " << offset << "+" << count;
                if (free)
                    for (int64_t byte = offset; byte < offset + count; ++byte) taken[byte] = 1;
                break;
            }
            case 0:
            case 1: {
                bool free = true;
                for (int64_t byte = offset; byte < offset + length; ++byte) free = free && !held(byte);
                ASSERT_EQ(file->LockRange(true, length, offset), free) << step << ": lock " << offset << "+" << length;
                if (free) taken[offset] = length;
                break;
            }
            case 2: {
                // A memory file's range goes by its start; a disk file's as the system took it.
                const auto found = taken.find(offset);
                const bool freed = found != taken.end() && (inMemory || found->second == length);
                ASSERT_EQ(file->LockRange(false, length, offset), freed) << step << ": unlock " << offset << "+" << length;
                if (freed) taken.erase(found);
                break;
            }
            case 3: {
                const int64_t count = 1 + static_cast<int64_t>(random() % 6);
                bool each = true;
                for (int64_t byte = offset; byte < offset + count; ++byte) {
                    const auto found = taken.find(byte);
                    each = each && found != taken.end() && found->second == 1;
                }
                ASSERT_EQ(file->File()->UnlockByteRun(count, offset), each)
                    << step << ": unlock run " << offset << "+" << count;
                if (each)
                    for (int64_t byte = offset; byte < offset + count; ++byte) taken.erase(byte);
            }
            }
            if (!inMemory && step % 1000 == 0) ASSERT_EQ(freeElsewhere(), 0) << step;
        }
        for (const auto& [start, length] : taken) ASSERT_TRUE(file->LockRange(false, length, start));
        taken.clear();
        EXPECT_TRUE(file->File()->Locks().empty());
        if (!inMemory) EXPECT_EQ(freeElsewhere(), 0);

        // A thousand neighbouring bytes locked in any order are one entry,
        // and come apart again byte by byte.
        std::vector<int64_t> bytes(1000);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = 1000 + static_cast<int64_t>(i);
        std::shuffle(bytes.begin(), bytes.end(), random);
        for (const int64_t byte : bytes) ASSERT_TRUE(file->LockRange(true, 1, byte));
        EXPECT_EQ(file->File()->Locks().size(), 1u);
        EXPECT_FALSE(file->LockRange(true, 2, 999)) << "its first byte";
        EXPECT_FALSE(file->LockRange(true, 1, 1999)) << "its last byte";
        // Two of its bytes are two ranges: a memory file frees the first, as it goes by the start.
        EXPECT_EQ(file->LockRange(false, 2, 1500), inMemory);
        EXPECT_EQ(file->LockRange(false, 1, 1500), !inMemory);
        EXPECT_TRUE(file->LockRange(false, 1, 1501));
        EXPECT_EQ(file->File()->Locks().size(), 2u);
        EXPECT_TRUE(file->LockRange(true, 2, 1500)) << "the two bytes freed in the middle";
        EXPECT_FALSE(file->File()->UnlockByteRun(3, 1499)) << "two of its bytes are one range";
        EXPECT_TRUE(file->LockRange(false, 2, 1500));
        EXPECT_FALSE(file->File()->UnlockByteRun(1000, 1000)) << "bytes 1500 and 1501 are free";
        EXPECT_TRUE(file->File()->UnlockByteRun(500, 1000));
        EXPECT_TRUE(file->File()->UnlockByteRun(498, 1502));
        EXPECT_TRUE(file->File()->Locks().empty());
        file->Close();
    }
}

TEST_F(EngineFiles, RenamesNeverReplace) {
    const std::string first = Dir.File("Uno.dat");
    const std::string second = Dir.File("Dos.dat");
    Make(first, false, "uno");
    Make(second, false, "dos");
    const int32_t refused = -static_cast<int32_t>(VDB_OSEACCES);

    // Onto a registered name.
    auto held = FileOf(second, false);
    held->Open();
    EXPECT_EQ(Engine.RenameFile(first, false, Dir.File("DOS.DAT")), refused);
    // An open file is not moved.
    EXPECT_EQ(Engine.RenameFile(second, false, Dir.File("Tres.dat")), refused);
    held->Close();
    // Onto a file on disk, in any spelling.
    auto mover = FileOf(first, false);
    EXPECT_EQ(ErrorCodeOf([&] { mover->RenameFile(Dir.File("dos.DAT")); }), VDB_OSEACCES);
    EXPECT_EQ(mover->Name, first);
    EXPECT_EQ(ReadBytes(first), Bytes("uno"));
    EXPECT_EQ(ReadBytes(second), Bytes("dos"));

    // A new name, then a change of letter case only.
    mover->RenameFile(Dir.File("Tres.dat"));
    EXPECT_EQ(mover->Name, Dir.File("Tres.dat"));
    mover->RenameFile(Dir.File("TRES.DAT"));
    EXPECT_EQ(ReadBytes(Dir.File("TRES.DAT")), Bytes("uno"));
    EXPECT_FALSE(std::filesystem::exists(first));

    // Memory files: onto a registered name, then to a free one.
    Make("A.dat", true, "a");
    Make("B.dat", true, "b");
    EXPECT_EQ(Engine.RenameFile("A.dat", true, "b.DAT"), refused);
    EXPECT_EQ(Engine.RenameFile("A.dat", true, "C.dat"), 0);
    EXPECT_EQ(Engine.FindFile("a.dat", true), nullptr);
    auto moved = FileOf("c.dat", true);
    moved->Open();
    EXPECT_EQ(ReadAll(*moved), "a");
}

TEST_F(EngineFiles, TemporaryFilesGoWithTheirLastHandle) {
    for (const bool inMemory : {false, true}) {
        const std::string name = inMemory ? "Temp.dat" : Dir.File("Temp.dat");
        auto file = FileOf(name, inMemory);
        file->Temporary = true;
        file->CreateFile();
        file->Write("t", 1);
        EXPECT_TRUE(Engine.FileExists(name, inMemory));
        file->Close();
        EXPECT_FALSE(Engine.FileExists(name, inMemory)) << "memory " << inMemory;
    }
}

TEST_F(EngineFiles, UniqueNamesAreTakenAtOnce) {
    const std::string digits = std::to_string(vdblb::GetThreadId()).substr(0, 5);
    const std::string first = Engine.GetUniqueFileName(Dir.Path, ".tmp", false);
    EXPECT_EQ(first, Dir.Path + "/" + digits + "0.tmp");
    EXPECT_TRUE(std::filesystem::exists(first));  // reserved on disk
    const std::string second = Engine.GetUniqueFileName(Dir.Path + "\\", ".tmp", false);
    EXPECT_EQ(second, Dir.Path + "\\" + digits + "1.tmp");
    auto file = FileOf(second, false);
    file->CreateFile();  // the caller then creates it

    const std::string memory = Engine.GetUniqueFileName("\\Memory", ".dat", true);
    EXPECT_EQ(memory, "\\Memory/" + digits + "0.dat");
    Make(memory, true, "");
    EXPECT_EQ(Engine.GetUniqueFileName("\\Memory", ".dat", true), "\\Memory/" + digits + "1.dat");
}

// A nameless file's name is the same form, taken from nothing on disk: a
// file there under it is no obstacle. Promised once until a nameless file is
// created under it or the promise is given back, so two statements setting
// up at once never get the same one; a name in use is not given either.
TEST_F(EngineFiles, NamelessNamesArePromisedOnceAndLookAtNothingOnDisk) {
    const std::string digits = std::to_string(vdblb::GetThreadId()).substr(0, 5);
    const auto name = [&](int n) { return Dir.Path + "/" + digits + std::to_string(n) + ".tmp"; };
    WriteBytes(name(0), Bytes("someone else's"));
    const std::string first = Engine.GetNamelessFileName(Dir.Path, ".tmp");
    EXPECT_EQ(first, name(0));
    EXPECT_EQ(Engine.GetNamelessFileName(Dir.Path + "/", ".tmp"), name(1)) << "the first is promised";
    Engine.ReleaseNamelessFileName(name(1));
    EXPECT_EQ(Engine.GetNamelessFileName(Dir.Path, ".tmp"), name(1)) << "given back";

    auto file = FileOf(first, false, true);
    file->Temporary = true;
    file->HoldBound = 100;
    file->Nameless = true;
    file->CreateFile();
    EXPECT_EQ(Engine.GetNamelessFileName(Dir.Path, ".tmp"), name(2)) << "the first in use, the second promised";
    Engine.ReleaseNamelessFileName(name(2));
    file->Close();
    EXPECT_EQ(Engine.GetNamelessFileName(Dir.Path, ".tmp"), name(0)) << "made and gone: free again";
    Engine.ReleaseNamelessFileName(name(0));
    Engine.ReleaseNamelessFileName(name(1));
    EXPECT_EQ(ReadBytes(name(0)), Bytes("someone else's"));
    EXPECT_FALSE(std::filesystem::exists(name(1)));
}

}  // namespace
}  // namespace vesora
