// Record pictures: a JPEG kept byte for byte, anything else made a JPEG of
// quality 25 (checked by another reader), hostile or empty pictures decode
// to nothing.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <array>
#include <cstdio>
#include <fstream>
#include <unistd.h>

#include "modules/notes/picture_storage.h"

namespace vesora::notes {
namespace {

std::vector<uint8_t> Encode(const QImage& image, const char* format) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 90);
    return std::vector<uint8_t>(out.begin(), out.end());
}

QImage Sample() {
    QImage image(64, 48, QImage::Format_ARGB32);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) image.setPixel(x, y, qRgba(x * 4, y * 5, 128, x < 8 ? 0 : 255));
    return image;
}

TEST(PictureStorage, JpegKeptOthersBecomeJpegOfQuality25) {
    std::vector<uint8_t> jpeg = Encode(Sample(), "JPEG");
    EXPECT_EQ(PictureBytesForStorage(jpeg), jpeg);

    std::vector<uint8_t> stored = PictureBytesForStorage(Encode(Sample(), "PNG"));
    ASSERT_GE(stored.size(), 3u);
    EXPECT_EQ(stored[0], 0xFF);
    EXPECT_EQ(stored[1], 0xD8);
    QImage back = DecodePicture(stored);
    EXPECT_EQ(back.size(), QSize(64, 48));

    // The quality as another reader estimates it.
    char name[] = "/tmp/vesora_picture_XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    ::close(fd);
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(stored.data()), std::streamsize(stored.size()));
    std::string quality;
    if (FILE* p = popen(("identify -format %Q " + std::string(name)).c_str(), "r")) {
        std::array<char, 64> buf{};
        if (fgets(buf.data(), int(buf.size()), p)) quality = buf.data();
        pclose(p);
    }
    std::remove(name);
    EXPECT_EQ(quality, "25");

    EXPECT_THROW(PictureBytesForStorage({'n', 'o', 'p', 'e'}), std::runtime_error);
}

TEST(PictureStorage, HostileAndEmptyPicturesDecodeToNothing) {
    EXPECT_TRUE(DecodePicture({}).isNull());
    EXPECT_TRUE(DecodePicture({0xFF, 0xD8, 0xFF, 0xE0, 0, 0}).isNull());
    // A header announcing 16,000 x 16,000 pixels (1 GB decoded) over a few
    // bytes: refused by the limit rather than allocated.
    std::string header = "P6\n16000 16000\n255\n";
    std::vector<uint8_t> ppm(header.begin(), header.end());
    ppm.resize(ppm.size() + 300, 0x80);
    EXPECT_TRUE(DecodePicture(ppm).isNull());
}

}  // namespace
}  // namespace vesora::notes
