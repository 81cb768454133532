// The common editing pictures: every place a form names holds a picture of
// its own, the places between them stay blank so that the numbering holds,
// and a picture drawn at another size keeps its proportions.
#include <gtest/gtest.h>

#include <QImage>

#include <set>

#include "controls/edit_pictures.h"
#include "platform/ui/testing/ui_test.h"

namespace vesora {
namespace {

int OpaquePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) > 0;
    return count;
}

QImage Argb(const QPixmap& picture) { return picture.toImage().convertToFormat(QImage::Format_ARGB32); }

TEST(EditPictures, EachNamedPlaceHasItsOwnPictureAndTheOthersAreBlank) {
    const ui::ImageList& list = EditPictures();
    EXPECT_EQ(list.Width(), 24);
    EXPECT_EQ(list.Height(), 18);
    const std::set<int> named = {epAccept,      epCancel,     epEdit,       epPhone,      epWeb,
                                 epMail,        epMailContacts, epMailList, epEditContact, epMailRecord,
                                 epMailArchive, epMailText,   epKeys,       epMobile,     epFax,
                                 epContacts,    epSecurity,   epSms,        epSmsWeb};
    ASSERT_EQ(list.Count(), *named.rbegin() + 1);
    std::set<QByteArray> seen;
    for (int index = 0; index < list.Count(); ++index) {
        const QImage image = Argb(list.Image(index));
        ASSERT_EQ(image.size(), QSize(24, 18)) << index;
        if (!named.count(index)) {
            EXPECT_EQ(OpaquePixels(image), 0) << "place " << index << " stays blank";
            continue;
        }
        EXPECT_GT(OpaquePixels(image), 40) << "place " << index << " is drawn";
        const QByteArray bytes(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
        EXPECT_TRUE(seen.insert(bytes).second) << "place " << index << " repeats another picture";
    }
    EXPECT_TRUE(list.Image(list.Count()).isNull()) << "nothing past the last place";
    EXPECT_TRUE(EditPicture(5).isNull());
}

// A square picture (menus, toolbars) is the same drawing, centred between
// two empty bands rather than stretched.
TEST(EditPictures, SquareSizesKeepTheProportions) {
    const QImage square = Argb(EditPicture(epMail, QSize(32, 32)));
    ASSERT_EQ(square.size(), QSize(32, 32));
    // 24 x 18 scaled by 4/3 is 32 x 24: four empty rows above and below.
    for (int y : {0, 3, 28, 31})
        for (int x = 0; x < 32; ++x) ASSERT_EQ(qAlpha(square.pixel(x, y)), 0) << x << "," << y;
    EXPECT_GT(OpaquePixels(square), OpaquePixels(Argb(EditPictures().Image(epMail))));
    const QIcon icon = EditIcon(epSms);
    EXPECT_EQ(icon.availableSizes().size(), 3);
}

}  // namespace
}  // namespace vesora
