/*
 * Checks the requests against one real photograph and small drawn pictures, so both finding
 * something and finding nothing are covered. Positions are given as fractions of the picture,
 * because masks and maps may come back smaller than their input.
 */
#include "platform/vision/PLTrackingRequests.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

const QString kAstronaut = QStringLiteral("/usr/lib/python3/dist-packages/skimage/data/astronaut.png");

QImage astronaut()
{
    QImage image(kAstronaut);
    // ADD_FAILURE records the problem but doesn't stop the test, so callers must still assert that
    // the image is not null.
    if (image.isNull())
        ADD_FAILURE() << "astronaut.png missing (python3-skimage, scripts/setup)";
    return image;
}

TEST(PLTrackingRequests, FindsTheAstronautsFaceWithTheOriginAtTheBottomLeft)
{
    const QImage image = astronaut();
    ASSERT_FALSE(image.isNull());
    QString error;
    const auto faces = PLFaceRectanglesRequest().perform(image, &error);
    ASSERT_FALSE(faces.isEmpty()) << error.toStdString();
    // Her face lies right of the middle in the upper half, around pixel (240, 110) of 512 x 512.
    bool found = false;
    for (const auto& f : faces) {
        EXPECT_GT(f.confidence, 0.0f);
        EXPECT_LE(f.confidence, 1.0f);
        // The flipped y is about 0.785; a box measured from the top would lie near 0.215 and miss
        // it. Other detections are tolerated as long as one box holds the point.
        found = found || f.boundingBox.contains(240.0 / 512, 1.0 - 110.0 / 512);
    }
    EXPECT_TRUE(found);
}

TEST(PLTrackingRequests, EmptyPicturesGiveNothingAndNoImageIsAnError)
{
    QImage blank(320, 240, QImage::Format_RGBA8888);
    blank.fill(Qt::white);
    struct Case {
        const char* what;
        QImage image;
        bool error;
    } const cases[] = {{"blank", blank, false}, {"null", QImage(), true}, {"tiny", blank.scaled(3, 3), false}};
    for (const auto& c : cases) {
        PLHumanRectanglesRequest whole;
        whole.upperBodyOnly = false;
        // The first two are heap objects deleted below, while `whole` lives on the stack and must
        // not be. The checks in the loop are EXPECTs, which don't return early, so the deletes are
        // reached.
        PLVisionRequest* requests[] = {new PLFaceRectanglesRequest, new PLHumanRectanglesRequest, &whole};
        for (size_t i = 0; i < 3; ++i) {
            QString error;
            EXPECT_TRUE(requests[i]->perform(c.image, &error).isEmpty()) << c.what << " " << i;
            EXPECT_EQ(!error.isEmpty(), c.error) << c.what << " " << i;
        }
        delete requests[0];
        delete requests[1];
        QString error;
        const QImage mask = PLPersonSegmentationRequest().generate(c.image, &error);
        EXPECT_EQ(mask.isNull(), c.error) << c.what;
        if (!mask.isNull()) {
            EXPECT_EQ(mask.format(), QImage::Format_Grayscale8);
            EXPECT_EQ(mask.pixelColor(mask.width() / 2, mask.height() / 2), QColor(Qt::black)) << c.what;
        }
    }
}

TEST(PLTrackingRequests, SaliencyMapsAreBrightOnTheOddPatch)
{
    QImage image(256, 256, QImage::Format_RGBA8888);
    image.fill(QColor(40, 40, 40));
    // The temporary painter ends with this statement, so drawing is finished before the image is
    // read.
    QPainter(&image).fillRect(150, 40, 40, 40, Qt::yellow);
    PLAttentionSaliencyRequest attention;
    PLObjectnessSaliencyRequest objectness;
    PLMaskRequest* requests[] = {&attention, &objectness};
    for (auto* r : requests) {
        QString error;
        const QImage map = r->generate(image, &error);
        ASSERT_FALSE(map.isNull()) << error.toStdString();
        EXPECT_EQ(map.format(), QImage::Format_Grayscale8);
        const auto at = [&](double x, double y) { return qGray(map.pixel(int(x * map.width()), int(y * map.height()))); };
        // Samples the patch's centre and a point just inside its corner, since a map may light up
        // edges more than the flat middle. Their sum must beat twice the background.
        EXPECT_GT(at(170.0 / 256, 60.0 / 256) + at(152.0 / 256, 42.0 / 256), 2 * at(40.0 / 256, 200.0 / 256));
        EXPECT_TRUE(r->generate(QImage(), &error).isNull());
    }
}

TEST(PLTrackingRequests, PersonMaskCoversTheAstronaut)
{
    const QImage image = astronaut();
    ASSERT_FALSE(image.isNull());
    QString error;
    const QImage mask = PLPersonSegmentationRequest().generate(image, &error);
    ASSERT_FALSE(mask.isNull()) << error.toStdString();
    // Her face and the suit below it are the person; the top-right corner is the flag and sky.
    EXPECT_EQ(qGray(mask.pixel(mask.width() * 240 / 512, mask.height() * 110 / 512)), 255);
    // At the default quality a 512 x 512 picture gives a 320 x 320 mask, so this reads pixel (125,
    // 225).
    EXPECT_EQ(qGray(mask.pixel(mask.width() * 200 / 512, mask.height() * 360 / 512)), 255);
    EXPECT_EQ(qGray(mask.pixel(mask.width() - 2, 1)), 0);
}

} // namespace
