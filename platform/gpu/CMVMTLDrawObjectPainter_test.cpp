// A draw object's strips replayed into an image: solid quads, and a ramp whose two colours blend
// across it as the GL pass interpolates them.
#include "platform/gpu/CMVMTLDrawObjectPainter.h"

#include "platform/gpu/CMVMTLDrawObject.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace {

CMVMTLVertex vertex(double x, double y, const QColor& c)
{
    CMVMTLVertex v{};
    v.color[0] = float(c.redF());
    v.color[1] = float(c.greenF());
    v.color[2] = float(c.blueF());
    v.color[3] = float(c.alphaF());
    v.position[0] = float(x);
    v.position[1] = float(y);
    v.texIndex = CMVMTLDrawObject::noTexture;
    return v;
}

QImage paint(const CMVMTLDrawObject& object)
{
    QImage image(100, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    CMVMTLDrawObjectPainter::paint(p, object);
    return image;
}

} // namespace

TEST(CMVMTLDrawObjectPainter, QuadsAreSolidAndARampBlendsItsTwoColours)
{
    auto object = CMVMTLDrawObject::createWithGeometryBufferCount(16, 16);
    ASSERT_TRUE(object);
    // A six-vertex step strip: red from 0 to 50, then a ramp to blue at 100.
    const CMVMTLVertex strip[6] = {vertex(0, 20, Qt::red),  vertex(0, 0, Qt::red),    vertex(50, 20, Qt::red),
                                   vertex(50, 0, Qt::red), vertex(100, 20, Qt::blue), vertex(100, 0, Qt::blue)};
    const uint16_t idx[6] = {0, 1, 2, 3, 4, 5};
    ASSERT_TRUE(object->encodeVertices(strip, 6, idx, 6));
    ASSERT_TRUE(object->encodePrimitiveRestartIndex());
    const QImage image = paint(*object);
    EXPECT_EQ(QColor(image.pixel(20, 10)), QColor(Qt::red));
    // Half way along the ramp: half red, half blue.
    const QColor mid(image.pixel(75, 10));
    EXPECT_NEAR(mid.red(), 128, 20);
    EXPECT_NEAR(mid.blue(), 128, 20);
    const QColor nearEnd(image.pixel(97, 10));
    EXPECT_GT(nearEnd.blue(), 220);

    auto quad = CMVMTLDrawObject::createWithGeometryBufferCount(8, 8);
    ASSERT_TRUE(quad->encodeQuad(QRectF(10, 0, 30, 20), Qt::green));
    EXPECT_EQ(QColor(paint(*quad).pixel(25, 10)), QColor(Qt::green));
}
