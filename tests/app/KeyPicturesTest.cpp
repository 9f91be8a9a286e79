// The key pictures are kept as raw pixels: each must come out whole, in its colours, not as an
// empty or scrambled image.
#include <gtest/gtest.h>

#include <QImage>

#include "app/KeyPictures.h"

namespace rudiv::gui {
namespace {

TEST(KeyPictures, EveryPictureComesOutWholeAndOpaqueWhereItIsDrawn) {
  const int kIndexes[] = {2,
                          5,
                          6,
                          7,
                          8,
                          9,
                          kPictureUp,
                          kPictureDown,
                          kPictureNextInstrument,
                          kPictureExpand,
                          kPictureCompress,
                          kPicturePrevious,
                          kPictureNext};
  for (const int index : kIndexes) {
    SCOPED_TRACE(index);
    const QIcon icon = KeyPicture(index);
    ASSERT_FALSE(icon.isNull());
    const QImage image = icon.pixmap(QSize(24, 24), 1.0).toImage();
    ASSERT_EQ(image.size(), QSize(24, 24));
    // Drawn in the display's ink (a refusal in red) on a transparent ground: some pixels opaque
    // and of those colours exactly, the corners clear.
    int opaque = 0;
    int otherColour = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QRgb pixel = image.pixel(x, y);
        if (qAlpha(pixel) != 255) continue;
        ++opaque;
        otherColour += (pixel & 0xFFFFFF) != 0x403880 && (pixel & 0xFFFFFF) != 0xB02030;
      }
    }
    EXPECT_GT(opaque, 0);
    EXPECT_EQ(otherColour, 0);
    EXPECT_LT(opaque, 24 * 24);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
  }
  EXPECT_TRUE(KeyPicture(-1).isNull());
}

}  // namespace
}  // namespace rudiv::gui
