// Helpers shared by the ".xls" reader and writer: record numbers, the
// little-endian cursor that refuses to read past its end, UTF-16 texts and
// the formula token codec.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sheet/formula.h"
#include "platform/sheet/xls_file.h"

namespace vesora::sheet::biff {

enum : uint16_t {
    kFormula = 0x0006, kEof = 0x000A, kCodePage = 0x0042, kDateMode = 0x0022, kFont = 0x0031,
    kContinue = 0x003C, kWindow1 = 0x003D, kDefColWidth = 0x0055, kColInfo = 0x007D,
    kBoundSheet = 0x0085, kPalette = 0x0092, kMulRk = 0x00BD, kMulBlank = 0x00BE, kXf = 0x00E0,
    kMergedCells = 0x00E5, kSst = 0x00FC, kLabelSst = 0x00FD, kDimensions = 0x0200, kBlank = 0x0201,
    kNumber = 0x0203, kLabel = 0x0204, kBoolErr = 0x0205, kString = 0x0207, kRow = 0x0208,
    kDefaultRowHeight = 0x0225, kWindow2 = 0x023E, kRk = 0x027E, kStyle = 0x0293,
    kFormat = 0x041E, kBof = 0x0809,
};

inline constexpr size_t kMaxRecordData = 8224;
inline constexpr uint16_t kBiff8 = 0x0600;
inline constexpr uint16_t kFirstCellXf = 15;  // XF 0..14 are the style records

// Reads little-endian values from a span; any read past the end throws.
class TCursor {
public:
    TCursor(const uint8_t* p, size_t n) : p_(p), n_(n) {}
    size_t Left() const { return n_ - pos_; }
    size_t Pos() const { return pos_; }
    void Need(size_t k) const {
        if (k > Left()) throw TXlsError("enregistrement tronqué");
    }
    uint8_t U8() { Need(1); return p_[pos_++]; }
    uint16_t U16() { Need(2); uint16_t v = uint16_t(p_[pos_] | p_[pos_ + 1] << 8); pos_ += 2; return v; }
    uint32_t U32() { uint32_t lo = U16(); return lo | uint32_t(U16()) << 16; }
    double F64() { Need(8); double d; std::memcpy(&d, p_ + pos_, 8); pos_ += 8; return d; }
    void Skip(size_t k) { Need(k); pos_ += k; }
    const uint8_t* Here() const { return p_ + pos_; }

private:
    const uint8_t* p_;
    size_t n_;
    size_t pos_ = 0;
};

class TWriter {
public:
    std::vector<uint8_t> Bytes;
    void U8(uint8_t v) { Bytes.push_back(v); }
    void U16(uint16_t v) { U8(uint8_t(v)); U8(uint8_t(v >> 8)); }
    void U32(uint32_t v) { U16(uint16_t(v)); U16(uint16_t(v >> 16)); }
    void F64(double d) { uint8_t b[8]; std::memcpy(b, &d, 8); Bytes.insert(Bytes.end(), b, b + 8); }
    void Put(const std::vector<uint8_t>& b) { Bytes.insert(Bytes.end(), b.begin(), b.end()); }
};

std::u16string ToUtf16(const std::string& utf8);
std::string ToUtf8(const std::u16string& utf16);
// Characters that follow a BIFF8 option byte: bytes (Latin-1) or UTF-16LE.
std::string ReadChars(TCursor& c, size_t count, bool wide);

// The size the format allows a cell formula's tokens. A text constant takes
// one byte a character when all are below U+0100, else two.
inline constexpr size_t kMaxFormulaBytes = 1800;

// How much of a stored token stream was understood. `Shown`: every token is
// known well enough to show the formula's text, but some (a function we do
// not evaluate, a jump table) would not be written back the same: the caller
// keeps the bytes. `Unknown`: `out` is empty and only the bytes can be kept.
// A malformed stream throws.
enum class TDecoded { Unknown, Shown, Evaluable };
TDecoded DecodeTokens(const uint8_t* data, size_t size, std::vector<TToken>& out);
std::vector<uint8_t> EncodeTokens(const std::vector<TToken>& tokens);

}  // namespace vesora::sheet::biff
