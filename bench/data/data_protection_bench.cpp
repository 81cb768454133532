// Speed of protecting the data directory of 100,000 contacts: the backup
// archive (maximum compression, with and without a password) and its
// restore beside `tar | gzip` of the same files, and the pack made at exit
// and read back at start beside a plain copy of the same files. Throughput
// is in bytes of table files per second of wall time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "bench/data/contacts_fixture.h"
#include "data/data_pack.h"
#include "foundation/backup_file.h"
#include "foundation/options/option_store.h"

namespace vesora::bench {
namespace {

// Times six ways of moving the same set of table files. All of them read one closed copy that
// Tables() makes on first use, and write under fixed names in the fixture's root. Work placed
// before a loop is untimed, so the reading benchmarks first write the pack or archive they will
// read. Throughput counts the table bytes, not the packed ones, which keeps the rates comparable;
// packed sizes go into counters. The boxes here drop messages and answer yes, so the backup
// component runs unattended.
class TSilentBoxes : public Avisos::TMessageBoxes {
public:
    void ShowMessageBox(const std::string&, const std::string&, std::uint8_t) override {}
    bool AskQuestion(const std::string&, const std::string&, bool, std::uint8_t, std::uint8_t) override {
        return true;
    }
};

// A closed copy of the fixture's table files (the fixture keeps its tables
// open, and the pack holds every file alone), made once.
struct TTableCopy {
    TTableCopy() {
        TContactsFixture& fixture = TContactsFixture::Get();
        folder = fixture.Root() + "/Copie";
        fs::create_directories(folder);
        for (const auto& entry : fs::directory_iterator(fixture.DataDirectory)) {
            const std::string name = entry.path().filename().string();
            // Only table files are copied and counted; anything else in the data directory would
            // distort the byte total that the rates rest on.
            if (!PackDatos::IsTableFileName(name, "")) continue;
            fs::copy_file(entry.path(), folder + "/" + name, fs::copy_options::overwrite_existing);
            bytes += fs::file_size(entry.path());
        }
    }
    std::string folder;
    // Sum of the sizes of the copied files, taken once; later benchmarks multiply it by their
    // iterations.
    std::uintmax_t bytes = 0;
};

TTableCopy& Tables() {
    // Built on the first call, not at program start, so the fixture exists only when a benchmark
    // needs it. Callers take it before their loop, which keeps the copying out of the timing.
    static TTableCopy copy;
    return copy;
}

// The program's backup component: maximum compression, with a password when
// the benchmark's argument is 1.
struct TBenchBackup {
    explicit TBenchBackup(const benchmark::State& state) : backup(boxes) {
        backup.CompressionLevel = clMax;
        if (state.range(0)) backup.Password = "mot de passe";
    }
    // Must stay declared before backup: members are constructed in this order, and backup receives
    // boxes in its constructor.
    TSilentBoxes boxes;
    TBackupFile backup;
};

// Clears whatever an earlier pass left at this name, file or folder, and returns the path without
// creating it. Callers that need an existing folder create it themselves.
std::string Scratch(const std::string& name) {
    const std::string path = TContactsFixture::Get().Root() + "/" + name;
    fs::remove_all(path);
    return path;
}

void BM_PlainCopy(benchmark::State& state) {
    TTableCopy& tables = Tables();
    for (auto _ : state) {
        const std::string target = Scratch("Plain");
        // Creates the target folder itself; without the recursive option it copies only the files
        // directly inside, which suffices because the table copy is flat.
        fs::copy(tables.folder, target);
    }
    // With 2 iterations over 30 MB of tables this reports 60 MB, divided by wall time because of
    // UseRealTime.
    state.SetBytesProcessed(std::int64_t(state.iterations() * tables.bytes));
    state.counters["MB"] = double(tables.bytes) / 1e6;
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_PackAtExit(benchmark::State& state) {
    TTableCopy& tables = Tables();
    const std::string pack = TContactsFixture::Get().Root() + "/Vesora.pak";
    for (auto _ : state) PackDatos::WritePack(tables.folder, pack, "mot de passe", GetCacheKey(), 77, nullptr);
    state.SetBytesProcessed(std::int64_t(state.iterations() * tables.bytes));
    state.counters["pack_MB"] = double(fs::file_size(pack)) / 1e6;
}
BENCHMARK(BM_PackAtExit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_UnpackAtStart(benchmark::State& state) {
    TTableCopy& tables = Tables();
    const std::string pack = TContactsFixture::Get().Root() + "/Vesora.pak";
    // Written here so that the benchmark also works when a filter leaves out BM_PackAtExit.
    PackDatos::WritePack(tables.folder, pack, "mot de passe", GetCacheKey(), 77, nullptr);
    for (auto _ : state) {
        const std::string target = Scratch("Unpacked");
        fs::create_directories(target);
        PackDatos::ExtractPack(pack, target, "mot de passe", nullptr);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * tables.bytes));
}
BENCHMARK(BM_UnpackAtStart)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_BackupArchive(benchmark::State& state) {
    TTableCopy& tables = Tables();
    TBenchBackup bench(state);
    TBackupFile& backup = bench.backup;
    const std::string archive = TContactsFixture::Get().Root() + "/Vesora.bbk";
    for (auto _ : state)
        if (!backup.Backup({tables.folder + "/BD*.*"}, archive)) state.SkipWithError("backup failed");
    state.SetBytesProcessed(std::int64_t(state.iterations() * tables.bytes));
    state.counters["archive_MB"] = double(fs::file_size(archive)) / 1e6;
}
BENCHMARK(BM_BackupArchive)->Arg(0)->Arg(1)->ArgName("password")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_RestoreArchive(benchmark::State& state) {
    TTableCopy& tables = Tables();
    TBenchBackup bench(state);
    TBackupFile& backup = bench.backup;
    const std::string archive = TContactsFixture::Get().Root() + "/Restore.bbk";
    // The same component writes and restores the archive, so the password setting matches in both
    // runs.
    backup.Backup({tables.folder + "/BD*.*"}, archive);
    for (auto _ : state)
        if (!backup.Restore(archive, Scratch("Restored"))) state.SkipWithError("restore failed");
    state.SetBytesProcessed(std::int64_t(state.iterations() * tables.bytes));
}
BENCHMARK(BM_RestoreArchive)->Arg(0)->Arg(1)->ArgName("password")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_TarGzip(benchmark::State& state) {
    TTableCopy& tables = Tables();
    const std::string out = TContactsFixture::Get().Root() + "/tables.tgz";
    // Argument 0 gives gzip's default level 6, argument 1 its best, 9.
    const std::string level = state.range(0) ? "-9" : "-6";
    const std::string command = "tar -cf - -C " + tables.folder + " . | gzip " + level + " > " + out;
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("tar | gzip failed");
    state.SetBytesProcessed(std::int64_t(state.iterations() * tables.bytes));
    state.counters["archive_MB"] = double(fs::file_size(out)) / 1e6;
}
// The work happens in child processes, so this process's CPU time would miss it; wall time is what
// counts.
BENCHMARK(BM_TarGzip)->Arg(0)->Arg(1)->ArgName("best")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_TarGunzip(benchmark::State& state) {
    TTableCopy& tables = Tables();
    const std::string in = TContactsFixture::Get().Root() + "/tables.tgz";
    // Rewrites the archive at level 6, since BM_TarGzip uses the same name and its last run leaves
    // a level 9 one.
    std::system(("tar -cf - -C " + tables.folder + " . | gzip -6 > " + in).c_str());
    for (auto _ : state) {
        const std::string target = Scratch("Untarred");
        // tar's -C needs a folder that already exists.
        fs::create_directories(target);
        if (std::system(("gzip -dc " + in + " | tar -xf - -C " + target).c_str()) != 0)
            state.SkipWithError("gunzip | tar failed");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * tables.bytes));
}
BENCHMARK(BM_TarGunzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace vesora::bench
