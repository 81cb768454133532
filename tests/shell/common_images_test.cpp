// The common picture lists and the single pictures taken out of them.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include "shell/common_images.h"
#include "shell_form_fixture.h"

namespace vesora {
namespace {

// True when all pixels are fully transparent, whatever their colour. A null or zero-sized picture
// has no pixel to test and counts as blank as well, so callers that care about the size check it
// separately.
bool Blank(const QPixmap& picture) {
    const QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0) return false;
    return true;
}

class CommonImagesTest : public testing::ShellFormTest {};

TEST_F(CommonImagesTest, EveryListHoldsThePicturesItsUsersAddress) {
    TCommonImages& images = CommonImages();
    // The lists are held by reference. ilDummy is expected to have no pictures, so the loops over
    // its entries do not run and just its count and width are checked.
    const struct {
        const char* name;
        const ui::ImageList& list;
        int count, width;
    } lists[] = {{"il24x24", images.il24x24, 2, 24},         {"il16x16", images.il16x16, 2, 16},
                 {"ilBlobOle", images.ilBlobOle, 3, 16},     {"ilBoolean", images.ilBoolean, 2, 16},
                 {"ilPrioridad", images.ilPrioridad, 3, 16}, {"ilTipoContacto", images.ilTipoContacto, 4, 16},
                 {"ilDummy", images.ilDummy, 0, 16}};
    for (const auto& l : lists) {
        SCOPED_TRACE(l.name);
        // Fatal, so that no index beyond the list is asked for below.
        ASSERT_EQ(l.list.Count(), l.count);
        EXPECT_EQ(l.list.Width(), l.width);
        // Each entry is a picture of its own: no two alike, none empty.
        for (int i = 0; i < l.count; ++i) {
            EXPECT_FALSE(Blank(l.list.Image(i))) << i;
            // Comparing with the earlier entries covers each pair once.
            for (int j = 0; j < i; ++j) EXPECT_NE(l.list.Image(i).toImage(), l.list.Image(j).toImage()) << i << j;
        }
    }
    EXPECT_FALSE(images.FotoVacia.isNull());
    EXPECT_TRUE(Blank(images.ImgTransp));
}

TEST_F(CommonImagesTest, SinglePicturesOnTheTransparentBase) {
    const ui::ImageList& kinds = CommonImages().ilTipoContacto;
    QPixmap picture;
    ASSERT_TRUE(Comun::GetImageListBitmap(kinds, 2, picture));
    EXPECT_EQ(picture.size(), QSize(16, 16));
    // Both images are brought to one pixel format first, so the comparison is about the picture
    // and not about how it is stored.
    EXPECT_EQ(picture.toImage(), kinds.Image(2).toImage().convertToFormat(picture.toImage().format()));
    // The list has entries 0 to 3, so these are the nearest indexes outside. The picture still
    // holds entry 2 from above: a failed call must also wipe it, or the old icon would stay on
    // show.
    for (int outside : {-1, 4}) {
        EXPECT_FALSE(Comun::GetImageListBitmap(kinds, outside, picture)) << outside;
        EXPECT_TRUE(Blank(picture)) << outside;
    }
}

TEST_F(CommonImagesTest, ModulePicturesInTheirSizesOnlyForModules) {
    for (int module = 1; module <= 6; ++module) {
        SCOPED_TRACE(module);
        EXPECT_FALSE(Comun::GetModuleIcon(module).isNull());
        QPixmap large, small;
        ASSERT_TRUE(Comun::GetModuleBitmap(module, large));
        ASSERT_TRUE(Comun::GetModuleBitmap16(module, small));
        EXPECT_EQ(large.size(), QSize(32, 32));
        EXPECT_EQ(small.size(), QSize(16, 16));
        // The whole picture is brought down, not its top-left quarter: the
        // small one is the large one scaled.
        const QImage scaled = large.toImage().scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QImage shrunk = small.toImage().convertToFormat(scaled.format());
        // Smoothing may differ slightly, so up to 7 of the 256 pixels may be off by more than 64
        // in opacity. A cropped corner would normally miss by far more.
        int far = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (std::abs(qAlpha(scaled.pixel(x, y)) - qAlpha(shrunk.pixel(x, y))) > 64) ++far;
        EXPECT_LT(far, 8);
    }
    // A refused module still leaves a blank picture of the proper size, so a layout built on it
    // does not collapse.
    for (int outside : {0, 7}) {
        QPixmap picture;
        EXPECT_TRUE(Comun::GetModuleIcon(outside).isNull());
        EXPECT_FALSE(Comun::GetModuleBitmap16(outside, picture));
        EXPECT_EQ(picture.size(), QSize(16, 16));
        EXPECT_TRUE(Blank(picture));
    }
}

}  // namespace
}  // namespace vesora
