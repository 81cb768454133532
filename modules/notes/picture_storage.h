// The bytes of a record's picture. A JPEG (known by its first bytes, not
// by a file name) is stored as it is; any other picture is stored as a JPEG
// of quality 25. Decoding refuses pictures whose pixels would pass a memory
// limit, so a hostile picture shows empty instead of exhausting memory.
#pragma once

#include <QImage>
#include <cstdint>
#include <vector>

namespace vesora::notes {

inline constexpr int kStoredJpegQuality = 25;
inline constexpr int kPictureMemoryLimitMb = 512;

// Throws std::runtime_error when the bytes are no picture Qt reads.
std::vector<uint8_t> PictureBytesForStorage(const std::vector<uint8_t>& fileBytes);
// A null image for bytes that do not decode, pass the limit, or have no area.
QImage DecodePicture(const std::vector<uint8_t>& bytes);

}  // namespace vesora::notes
