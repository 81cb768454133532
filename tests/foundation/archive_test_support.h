// Helpers of the archive tests: a component wired to scripted boxes that
// records its errors and disk prompts, a builder of hand-made archives, and
// an independent reader of the layout in Python that inflates every block
// with Python's zlib.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>

#include <cstdint>
#include <ctime>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/backup_file.h"
#include "python_oracle.h"
#include "scripted_boxes.h"
#include "temp_folder.h"

namespace vesora::testing {

// A component whose errors and disk prompts are recorded; disks are granted
// while grantDisks holds.
struct TArchiveRig {
    TArchiveRig() : backup(boxes) {
        backup.OnError = [this](TBackupFile&, int code, const std::string& text) {
            errors.push_back(code);
            errorTexts.push_back(text);
        };
        backup.OnNeedDisk = [this](TBackupFile&, std::uint16_t disk, bool& go) {
            disks.push_back(disk);
            go = grantDisks;
        };
    }

    TScriptedBoxes boxes;
    TBackupFile backup;
    std::vector<int> errors;
    std::vector<std::string> errorTexts;
    std::vector<int> disks;
    bool grantDisks = true;
};

// A scratch folder with an "out" folder for the archive, and a rig.
class TArchiveFixture : public ::testing::Test {
protected:
    TTempFolder dir;
    TArchiveRig rig;
    std::string archive = dir / "out/archive.bck";

    void SetUp() override { std::filesystem::create_directories(dir / "out"); }
};

inline std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& c : bytes) c = char(random());
    return bytes;
}

inline std::uint32_t Crc32(const std::string& bytes) {
    return std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
}

// Sets a file's modification time to a local date and time.
inline void SetLocalTime(const std::string& path, int year, int month, int day, int hour = 12) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_isdst = -1;
    const std::time_t when = mktime(&t);
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Little-endian pieces of an archive written by hand.
class TArchiveBytes {
public:
    TArchiveBytes& Int(std::int32_t v) {
        for (int i = 0; i < 4; ++i) bytes += char(std::uint32_t(v) >> (8 * i) & 0xFF);
        return *this;
    }
    TArchiveBytes& Raw(const std::string& b) {
        bytes += b;
        return *this;
    }
    TArchiveBytes& Text(const std::string& t) { return Int(std::int32_t(t.size())).Raw(t); }
    // The default total is the largest, which bounds no restore's output.
    TArchiveBytes& Header(const std::string& title = "T", std::int32_t total = INT32_MAX, std::int32_t count = 1) {
        return Text(title).Int(total).Int(count);
    }
    TArchiveBytes& Entry(const std::string& name, std::int32_t date = 0x50210000) { return Text(name).Int(date); }
    TArchiveBytes& Signature() { return Raw(std::string("EC2\0", 4)); }
    TArchiveBytes& Stored(const std::string& piece) { return Int(-std::int32_t(piece.size())).Raw(piece); }
    TArchiveBytes& Deflated(const std::string& piece) {
        uLongf size = compressBound(uLong(piece.size()));
        std::string out(size, '\0');
        compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(piece.data()),
                 uLong(piece.size()));
        out.resize(size);
        return Int(std::int32_t(size)).Raw(out);
    }
    // A whole entry with one stored block.
    TArchiveBytes& File(const std::string& name, const std::string& content) {
        Entry(name).Signature();
        if (!content.empty()) Stored(content);
        return Int(0);
    }

    std::string bytes;
};

// What the independent reader found in an archive's volumes.
struct TParsedArchive {
    struct TEntry {
        std::string name;
        std::int32_t date = 0;
        std::size_t size = 0;
        std::uint32_t crc = 0;
        std::vector<std::pair<int, int>> blocks;  // (length n, content bytes)
    };
    struct TVolume {
        long length = 0, endOffset = 0;
        std::string tail;  // "end" or the continuation record
        std::vector<long> blockStarts;
    };
    std::string title;
    long total = 0, count = 0;
    std::vector<TEntry> entries;
    std::vector<TVolume> volumes;
    bool ok = false;
};

inline const char* kArchiveOracle = R"PY(
import sys, zlib, struct
vols = [bytes.fromhex(h) for h in sys.stdin.read().split()]
vi = 0; d = vols[0]; p = 0
starts = {}
def i32():
    global p
    x = struct.unpack_from('<i', d, p)[0]; p += 4; return x
def take(n):
    global p
    b = d[p:p + n]; assert len(b) == n; p += n; return b
def body(e):
    assert take(4) == b'EC2\0'
    while True:
        s = p; n = i32()
        if n == 0: return
        assert abs(n) <= 16384
        starts.setdefault(vi + 1, []).append(s)
        pay = take(abs(n))
        if n > 0:
            o = zlib.decompressobj(); c = o.decompress(pay)
            assert o.eof and not o.unused_data and len(c) <= 16384
        else:
            c = pay
        e['blocks'].append((n, len(c))); e['data'] += c
L = i32(); title = take(L); total = i32(); count = i32()
print('title', title.hex() or '-'); print('total', total); print('count', count)
ents = []; cur = None; tails = []
while True:
    n = i32()
    if n == 0:
        tails.append((vi + 1, len(d), p, 'end')); break
    name = take(n)
    if name.startswith(b'NEXT:DISK'):
        tails.append((vi + 1, len(d), p, name.decode()))
        vi += 1; d = vols[vi]; p = 0
        body(cur); continue
    cur = {'name': name, 'date': i32(), 'blocks': [], 'data': b''}; ents.append(cur)
    body(cur)
assert p == len(d)
for e in ents:
    print('entry', e['name'].hex(), e['date'], len(e['data']), zlib.crc32(e['data']),
          ' '.join('%d:%d' % b for b in e['blocks']) or '-')
for k, length, end, tail in tails:
    print('volume', k, length, end, tail, ' '.join(map(str, starts.get(k, []))) or '-')
print('ok')
)PY";

// Reads the archive at path and its continuation volumes with the oracle.
inline TParsedArchive ParseArchive(const std::string& path, int volumes = 1) {
    std::string input = ToHex(ReadFile(path));
    for (int k = 2; k <= volumes; ++k) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%03d", k);
        input += "\n" + ToHex(ReadFile(path.substr(0, path.find_last_of('.')) + "." + digits));
    }
    TParsedArchive a;
    std::istringstream out(RunPython(kArchiveOracle, input));
    for (std::string line; std::getline(out, line);) {
        std::istringstream w(line);
        std::string kind;
        w >> kind;
        if (kind == "title") {
            std::string hex;
            w >> hex;
            a.title = hex == "-" ? "" : FromHex(hex);
        } else if (kind == "total") {
            w >> a.total;
        } else if (kind == "count") {
            w >> a.count;
        } else if (kind == "entry") {
            TParsedArchive::TEntry e;
            std::string hex, blocks;
            w >> hex >> e.date >> e.size >> e.crc;
            e.name = FromHex(hex);
            while (w >> blocks)
                if (blocks != "-") e.blocks.emplace_back(std::stoi(blocks), std::stoi(blocks.substr(blocks.find(':') + 1)));
            a.entries.push_back(e);
        } else if (kind == "volume") {
            TParsedArchive::TVolume v;
            int k;
            std::string start;
            w >> k >> v.length >> v.endOffset >> v.tail;
            while (w >> start)
                if (start != "-") v.blockStarts.push_back(std::stol(start));
            a.volumes.push_back(v);
        } else if (kind == "ok") {
            a.ok = true;
        }
    }
    return a;
}

// The names of a folder's entries, sorted (to see that nothing was left).
inline std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace vesora::testing
