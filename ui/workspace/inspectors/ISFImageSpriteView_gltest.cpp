/*
 * Drives the sprite view on the GPU: a shader written to a temporary file is loaded before a
 * device is set, the scene appears with the device, and draw passes are read back and compared by
 * their centre pixel. The same view then gets a sprite on top, a resize and a hide, so later steps
 * depend on the state that earlier ones leave.
 */
#include "ui/workspace/inspectors/ISFImageSpriteView.h"

#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/tests/GpuTestSupport.h"
#include "platform/isf/ISFMSLScene.h"
#include "platform/sprites/PLSprite.h"
#include "platform/sprites/PLSpriteManager.h"

#include <QCoreApplication>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// Shows the input image, or opaque blue where it has none.
const char* kPassThrough = R"J(/*{
    "INPUTS": [ {"NAME": "inputImage", "TYPE": "image"} ]
}*/
void main()
{
    vec4 c = IMG_THIS_NORM_PIXEL(inputImage);
    gl_FragColor = c;
}
)J";

// The directory object must outlive the use of the returned path, because QTemporaryDir removes
// its files when it is destroyed.
QString writeShader(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("Pass.fs"));
    // The destructor closes the file on return, so the shader text is written out before the path
    // reaches loadURL.
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(kPassThrough);
    return path;
}

std::shared_ptr<PLMTLTextureImage> solid(const QColor& color)
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return gputest::pool()->createFromNSBitmapImageRep(image);
}

QRgb centre(const QImage& image)
{
    // Integer halves choose the pixel: a 64 x 48 image is read at (32, 24).
    return image.convertToFormat(QImage::Format_ARGB32).pixel(image.width() / 2, image.height() / 2);
}
} // namespace

TEST(ISFImageSpriteView, RendersTheImageThroughTheShaderWithSpritesOnTop)
{
    REQUIRE_GPU();
    QTemporaryDir dir;
    const QString path = writeShader(dir);
    ISFImageSpriteMTLView view;
    view.resize(64, 48);
    view.loadURL(path);   // kept until a device comes
    EXPECT_FALSE(view.localISFScene());
    view.show();
    QCoreApplication::processEvents();
    view.refreshLocalCopies();
    view.setDevice(gputest::device());
    ASSERT_TRUE(view.localISFScene());
    EXPECT_EQ(view.localISFScene()->url(), path);
    EXPECT_EQ(view.localISFScene()->renderSize(), view.localCopies()->localBackingBounds().size().toSize());

    struct Case {
        const char* what;
        std::function<void()> give;
        QRgb expected;
    };
    // The null case has to stay last, since the buffer checks after the loop look at what it left
    // behind.
    const QList<Case> cases = {
        {"an image", [&] { view.drawBuffer(solid(Qt::red)); }, qRgba(255, 0, 0, 255)},
        {"nothing: the transparent empty image", [&] { view.drawBuffer(nullptr); }, qRgba(0, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        c.give();
        ASSERT_TRUE(view.performDrawPass()) << c.what;
        EXPECT_EQ(centre(view.lastFrame()), c.expected) << c.what;
    }
    EXPECT_EQ(view.buffer(), ISFImageSpriteMTLView::emptyImage());
    EXPECT_EQ(view.buffer()->width(), 100);

    // A sprite over the top half covers the shader's output.
    view.drawBuffer(solid(Qt::red));
    // The view is 48 high and the sprite ends at 24, so row 10 below must be green and row 40 must
    // still show the shader's red.
    auto top = view.spriteManager()->makeNewSpriteAtTopForRect(QRectF(0, 0, 64, 24));
    top->setDrawCallback([](PLSprite& s, QPainter& p) { p.fillRect(s.rect(), Qt::green); });
    const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(shown.pixel(32, 10), qRgb(0, 255, 0));
    EXPECT_EQ(shown.pixel(32, 40), qRgb(255, 0, 0));

    // A resize gives the scene the new pixel size.
    view.resize(80, 60);
    EXPECT_EQ(view.localISFScene()->renderSize(), view.localCopies()->localBackingBounds().size().toSize());

    // Hidden: no pass at all.
    const auto passes = view.renderedPasses();
    view.hide();
    // The hidden state is brought into the local copies before the pass is tried; the counter must
    // then stand still.
    view.refreshLocalCopies();
    EXPECT_FALSE(view.performDrawPass());
    EXPECT_EQ(view.renderedPasses(), passes);
}
