// Speed of the backup archive and the LZW codec. A 100 MB folder of mixed
// files (text-like, incompressible, runs of zeros, sizes from 1 KB to 8 MB) is
// backed up at maximum compression, with and without a password, and
// restored; `tar | gzip -9` of the same folder stands beside them for scale.
// LZW codes and decodes 256,000-byte chunks of text-like and random bytes.
// Throughput is in bytes of the original files per second of wall time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "foundation/backup_file.h"
#include "foundation/lzw_codec.h"

namespace {

using namespace vesora;

// Agrees to every question and shows nothing, so that no run waits for an answer.
class TSilentBoxes : public Avisos::TMessageBoxes {
public:
    void ShowMessageBox(const std::string&, const std::string&, std::uint8_t) override {}
    bool AskQuestion(const std::string&, const std::string&, bool, std::uint8_t, std::uint8_t) override {
        return true;
    }
};

// Adds words until the size is reached and then cuts to it exactly, so the last word, or even a
// two-byte letter, may be split. The same generator state gives the same text.
std::string TextLike(std::size_t size, std::mt19937& random) {
    static const char* words[] = {"Dupont", "rendez-vous", "lundi", "téléphone", "12", "rue", "des", "Lilas",
                                  "Paris", "facture", "réunion", "\r\n", "contact", "2024", "@", "mail"};
    std::string text;
    while (text.size() < size) {
        // The 16 is the number of entries in the list and must change with it.
        text += words[random() % 16];
        text += ' ';
    }
    text.resize(size);
    return text;
}

// The benchmark's folder, made once: about 100 MB of mixed files.
struct TMixedFolder {
    TMixedFolder() {
        char name[] = "/tmp/vesora_bench_XXXXXX";
        root = mkdtemp(name);
        // The files get a folder of their own, so archives written to the root are never caught by
        // the backup's mask or by tar.
        std::filesystem::create_directories(root + "/data");
        std::mt19937 random(1);
        const std::size_t sizes[] = {1 << 10, 64 << 10, 512 << 10, 2 << 20, 8 << 20};
        int n = 0;
        // Stops at the first file that brings the total to 100 MB or more. As the largest file has
        // 8 MB, the total stays below 108 MB; bytes holds the real sum used for throughput.
        while (bytes < 100u << 20) {
            const std::size_t size = sizes[random() % 5];
            std::string content;
            // The kinds take turns by file number: file 0 is text, file 1 random, file 2 zeros,
            // file 3 text again. The number advances only where the file name is built.
            switch (n % 3) {
                case 0: content = TextLike(size, random); break;
                case 1:
                    content.resize(size);
                    for (auto& c : content) c = char(random());
                    break;
                default: content.assign(size, '\0'); break;
            }
            // The temporary stream is closed at the end of this statement, so the file is complete
            // before the next one is begun.
            std::ofstream(root + "/data/file" + std::to_string(n++) + ".dat", std::ios::binary) << content;
            bytes += size;
        }
    }
    ~TMixedFolder() { std::filesystem::remove_all(root); }

    std::string root;
    std::size_t bytes = 0;
};

// Made on first use, before any timed loop; a run of the LZW benchmarks alone does not write it.
TMixedFolder& Folder() {
    static TMixedFolder folder;
    return folder;
}

// A component at maximum compression, with a password when the benchmark's
// argument is 1.
struct TBenchBackup {
    explicit TBenchBackup(const benchmark::State& state) : backup(boxes) {
        backup.CompressionLevel = clMax;
        if (state.range(0)) backup.Password = "mot de passe";
    }
    // Must stay before backup, which is constructed from it.
    TSilentBoxes boxes;
    TBackupFile backup;
};

void BM_Backup(benchmark::State& state) {
    TMixedFolder& folder = Folder();
    TBenchBackup bench(state);
    TBackupFile& backup = bench.backup;
    for (auto _ : state)
        if (!backup.Backup({folder.root + "/data/*.dat"}, folder.root + "/out.bck")) state.SkipWithError("backup failed");
    // Counts the original bytes, not the archive's, so that runs with different compression can be
    // compared.
    state.SetBytesProcessed(std::int64_t(state.iterations() * folder.bytes));
    state.counters["archive_MB"] = double(std::filesystem::file_size(folder.root + "/out.bck")) / (1 << 20);
}
BENCHMARK(BM_Backup)->Arg(0)->Arg(1)->ArgName("password")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_Restore(benchmark::State& state) {
    TMixedFolder& folder = Folder();
    TBenchBackup bench(state);
    TBackupFile& backup = bench.backup;
    // The archive is made outside the timing by the same component, so it carries the password
    // that the restore will use.
    backup.Backup({folder.root + "/data/*.dat"}, folder.root + "/in.bck");
    for (auto _ : state)
        if (!backup.Restore(folder.root + "/in.bck", folder.root + "/restored")) state.SkipWithError("restore failed");
    state.SetBytesProcessed(std::int64_t(state.iterations() * folder.bytes));
    // Clears the restored files so that the run with the other argument starts without them. The
    // second pass of one run does restore over the files of the first.
    std::filesystem::remove_all(folder.root + "/restored");
}
BENCHMARK(BM_Restore)->Arg(0)->Arg(1)->ArgName("password")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_TarGzip9(benchmark::State& state) {
    TMixedFolder& folder = Folder();
    const std::string command = "tar -cf - -C " + folder.root + "/data . | gzip -9 > " + folder.root + "/out.tgz";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("tar | gzip failed");
    state.SetBytesProcessed(std::int64_t(state.iterations() * folder.bytes));
}
// Wall time is essential here: tar and gzip run as child processes, whose work does not appear in
// this process's CPU time.
BENCHMARK(BM_TarGzip9)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// Both kinds have the same length and a fixed seed, so compressing and decompressing work on
// identical data. The lambda is called on the spot to give the random alternative.
std::vector<std::uint8_t> Chunk(bool text) {
    std::mt19937 random(2);
    const std::string content = text ? TextLike(Compresion::kMaxChunk, random) : [&] {
        std::string s(Compresion::kMaxChunk, '\0');
        for (auto& c : s) c = char(random());
        return s;
    }();
    return {content.begin(), content.end()};
}

void BM_LzwCompress(benchmark::State& state) {
    const auto chunk = Chunk(state.range(0));
    std::vector<std::uint8_t> out;
    // Twice the chunk of 256,000 bytes. Clearing keeps the capacity, so output within that size
    // causes no allocation in the loop.
    out.reserve(512000);
    for (auto _ : state) {
        out.clear();
        Compresion::Compress(chunk.data(), chunk.size(), out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * chunk.size()));
    // Output divided by input, so smaller is better: 64,000 bytes from a chunk of 256,000 give
    // 0.25. It describes the last pass alone, since the output is cleared before each.
    state.counters["ratio"] = double(out.size()) / double(chunk.size());
}
BENCHMARK(BM_LzwCompress)->Arg(1)->Arg(0)->ArgName("text");

void BM_LzwDecompress(benchmark::State& state) {
    const auto chunk = Chunk(state.range(0));
    std::vector<std::uint8_t> stream, out;
    // Compressed once beforehand, so that only decoding is timed.
    Compresion::Compress(chunk.data(), chunk.size(), stream);
    for (auto _ : state) {
        Compresion::Decompress(stream.data(), stream.size(), out);
        benchmark::DoNotOptimize(out.data());
    }
    // Counts decoded bytes, the same measure as in BM_LzwCompress, so the two speeds compare
    // directly.
    state.SetBytesProcessed(std::int64_t(state.iterations() * chunk.size()));
}
BENCHMARK(BM_LzwDecompress)->Arg(1)->Arg(0)->ArgName("text");

}  // namespace
