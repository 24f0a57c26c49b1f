// The cube-LUT effects on the GPU, read back as pixels: one table (identity within 1/255, an
// inverting table inverts), the mixer's blend factor, the mask mixer's mask, and the frames that
// pass through untouched.
#include "render/fx/PLLUTMaskMixer.h"
#include "render/fx/PLLUTMixer.h"
#include "render/fx/PLLUTVidFXObject.h"
#include "render/fx/lut/M5CubeLUTLibrary.h"
#include "render/fx/lut/PLLUTMTLMaskMixerComputeScene.h"
#include "render/fx/lut/tests/CubeText.h"

#include "app/canvas/PLFrame.h"
#include "control/routing/PLTapSend.h"
#include "control/routing/PLTapReceive.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "platform/gpu/tests/GpuTestSupport.h"
#include "render/layers/LayerFXChain.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <thread>

namespace {

// Ignores its position, so every grid point holds the same colour. As table B in the mask test it
// makes a pixel taken from B plain red whatever the input was.
std::array<double, 3> red(double, double, double)
{
    return {1, 0, 0};
}

// Every 8-bit step of each channel shows up somewhere in 256 x 16 pixels.
QImage ramps()
{
    // Red counts up with x. Green steps by 7, which is odd, so one row of 256 pixels still visits
    // every value once modulo 256. Blue runs downwards, and y shifts green and blue so that rows
    // pair the channels differently. At x = 40, y = 1 green is (280 + 16) & 255 = 40 and blue is
    // 228.
    QImage img(256, 16, QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb(x, (x * 7 + y * 16) & 255, (255 - x + y * 13) & 255));
    return img;
}

int channelError(int want, int got)
{
    return std::abs(want - got);
}

// The largest channel difference between `got` and want(pixel of `in`).
int maxError(const QImage& in, const QImage& got, const std::function<QRgb(QRgb)>& want)
{
    // 256 is more than two 8-bit channels can differ by, so a wrong size, or the null image
    // process() returns for a frame without a texture, fails any limit a test sets.
    if (got.size() != in.size())
        return 256;
    int worst = 0;
    for (int y = 0; y < in.height(); ++y)
        for (int x = 0; x < in.width(); ++x) {
            const QRgb w = want(in.pixel(x, y)), g = got.pixel(x, y);
            // Alpha counts like the colours, so an effect that recolours correctly but changes
            // alpha still fails.
            worst = std::max({worst, channelError(qRed(w), qRed(g)), channelError(qGreen(w), qGreen(g)),
                              channelError(qBlue(w), qBlue(g)), channelError(qAlpha(w), qAlpha(g))});
        }
    return worst;
}

QRgb same(QRgb c)
{
    return c;
}

QRgb inverted(QRgb c)
{
    // Only the colours are inverted, since a cube table maps three channels and alpha has to come
    // through as it was.
    return qRgba(255 - qRed(c), 255 - qGreen(c), 255 - qBlue(c), qAlpha(c));
}

// One frame through the effect on a render thread, as a chain's pass runs it; the frame's
// picture afterwards.
QImage process(LUTFXObject& fx, const std::shared_ptr<PLFrame>& frame)
{
    // The join comes before the frame is read, so the lambda's references stay valid and the
    // texture seen below is the one the effect left there.
    std::thread([&] {
        VidFXChainMsgPtr message(frame, nullptr);
        fx.processPassedPtr(&message);
    }).join();
    const auto out = frame->texture();
    return out ? CreateCGImageRefFromPLMTLTextureImage(out).convertToFormat(QImage::Format_ARGB32) : QImage();
}

std::shared_ptr<PLFrame> frameOf(const QImage& img)
{
    return PLFrame::createWithTexture(PLMTLPool::global()->createFromNSBitmapImageRep(img));
}

// A library over one folder: "Identity 33" (33 points), "Invert" (17) and "Red" (every colour red).
class LUTFXObjectGLTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Entries get their textures when they are made: the device comes first.
        REQUIRE_GPU();
        ASSERT_TRUE(dir.isValid());
        const auto write = [&](const char* name, int n, const cubetext::Map& map) {
            QFile f(dir.filePath(QLatin1String(name)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(cubetext::table(n, map));
        };
        write("Identity 33.cube", 33, cubetext::identity);
        write("Invert.cube", 17, cubetext::invert);
        write("Red.cube", 2, red);
        // Creating the library and loading its folder are two steps. The fourth entry is the
        // library's own Identity, which has no file among the three written above.
        library = M5CubeLUTLibrary::create({dir.path()});
        library->_loadLUTsFromDisk();
        ASSERT_EQ(library->luts().size(), 4);
        for (const auto& entry : library->luts())
            ASSERT_TRUE(entry->texture()) << entry->title().toStdString();
    }

    static void choose(LUTFXObject& fx, int table, const char* title)
    {
        // ASSERT needs a function returning void, and on failure it leaves only this helper, so
        // the calling test goes on. The final true sends the selection out, which is what makes
        // the effect take the table.
        const auto popUp = fx.lutPopUp(table);
        ASSERT_GE(popUp->indexOfItemWithTitle(QLatin1String(title)), 0) << title;
        popUp->selectItemWithTitle(QLatin1String(title), true);
    }

    QTemporaryDir dir;
    std::shared_ptr<M5CubeLUTLibrary> library;
};

} // namespace

TEST_F(LUTFXObjectGLTest, TheLUTEffectRecoloursEveryPixelThroughItsTable)
{
    const struct Row {
        const char* title;
        QRgb (*want)(QRgb);
    } rows[] = {{"Identity", same}, {"Identity 33", same}, {"Invert", inverted}};
    const QImage in = ramps();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.title);
        const auto fx = PLLUTVidFXObject::createWithSharedContext(nullptr, QSizeF(), library);
        ASSERT_TRUE(fx->hasScene());
        choose(*fx, 0, r.title);
        const auto frame = frameOf(in);
        const auto input = frame->texture();
        const QImage got = process(*fx, frame);
        EXPECT_NE(frame->texture(), input) << "a new image";
        // One step of 255 is left for rounding on the way to and from 8 bits.
        EXPECT_LE(maxError(in, got, r.want), 1);
        EXPECT_EQ(fx->size(), QSizeF(in.size())) << "the size follows the frame";
    }
}

TEST_F(LUTFXObjectGLTest, TheMixerBlendsItsTwoTablesByItsSlider)
{
    const QImage in = ramps();
    const auto fx = PLLUTMixer::createWithSharedContext(nullptr, QSizeF(), library);
    ASSERT_TRUE(fx->hasScene());
    choose(*fx, 0, "Identity 33");
    choose(*fx, 1, "Invert");
    for (const double f : {0.0, 0.5, 1.0}) {
        SCOPED_TRACE(f);
        fx->mixSlider()->setDoubleValue(f, true);
        // Computes the blend on the CPU. For v = 200 and f = 0.5 it is 0.5 * 200 + 0.5 * 55 =
        // 127.5, rounded to 128. Halfway between a colour and its inverse the whole picture is
        // that grey, and the limit of 1 accepts 127 as well.
        const auto mix = [f](QRgb c) {
            const auto ch = [f](int v) { return int(std::lround((1.0 - f) * v + f * (255 - v))); };
            return qRgba(ch(qRed(c)), ch(qGreen(c)), ch(qBlue(c)), qAlpha(c));
        };
        EXPECT_LE(maxError(in, process(*fx, frameOf(in)), mix), 1);
    }
}

TEST_F(LUTFXObjectGLTest, TheMaskMixerBlendsByTheTapOrByTheInputItself)
{
    const auto fx = PLLUTMaskMixer::createWithSharedContext(nullptr, QSizeF(), library);
    const auto* scene = fx->lutScene();
    ASSERT_TRUE(scene);
    // The expected pictures below count on these starting values, under which a white mask means
    // all of B and a black one all of A.
    EXPECT_DOUBLE_EQ(scene->contrast(), 1.0);
    EXPECT_DOUBLE_EQ(scene->bright(), 0.0);
    EXPECT_FALSE(scene->showAlpha());
    EXPECT_EQ(scene->maskSizingMode(), 0);
    choose(*fx, 0, "Identity 33");
    choose(*fx, 1, "Red");

    const auto tap = PLTapSend::create(QStringLiteral("LUT mask"), 1);
    // The masks have the same size as ramps(), so the sizing mode has nothing to scale or leave
    // uncovered.
    const QImage white = gputest::solid(256, 16, Qt::white), black = gputest::solid(256, 16, Qt::black);
    const struct Row {
        const char* name;
        const QImage* input;
        const QImage* mask;   // published on the tap; nullptr leaves the mask unset
        QRgb (*want)(QRgb);
    } rows[] = {
        {"no tap: a white input is its own full mask", &white, nullptr, [](QRgb) { return qRgb(255, 0, 0); }},
        {"a white mask takes B", nullptr, &white, [](QRgb) { return qRgb(255, 0, 0); }},
        {"a black mask takes A", nullptr, &black, same},
    };
    const QImage in = ramps();
    // The rows share one effect and no row clears the tap's name again, so the row without a tap
    // has to run first.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        if (r.mask) {
            // The mask is on the tap before the receiver is pointed at it. The black row replaces
            // the white picture on the same tap, so it also needs the new buffer to be picked up.
            tap->setBuffer(PLMTLPool::global()->createFromNSBitmapImageRep(*r.mask));
            fx->maskTapReceiver()->setName(tap->name());
        }
        const QImage& input = r.input ? *r.input : in;
        EXPECT_LE(maxError(input, process(*fx, frameOf(input)), r.want), 1);
    }
    tap->prepareToBeDeleted();
}

TEST_F(LUTFXObjectGLTest, FramesPassUntouchedWhenTheEffectCannotOrNeedNotAct)
{
    const QImage in = ramps();
    const struct Row {
        const char* name;
        std::function<void(PLLUTMixer&)> setUp;
    } rows[] = {
        {"bypassed", [](PLLUTMixer& fx) { fx.enableButton()->setBoolValue(false, true); }},
        {"dry", [](PLLUTMixer& fx) { fx.wetDrySlider()->setDoubleValue(0.0, true); }},
        {"table B has no texture",
         [this](PLLUTMixer& fx) {
             // The library is shared by the rows, so this entry stays without a texture for the
             // rest of the test. Index 3 means the same entry in the library and in the pop-up.
             library->luts().value(3)->setTexture(nullptr);
             fx.lutPopUp(1)->selectItemAtIndex(3, true);
         }},
        {"table A is gone",
         [](PLLUTMixer& fx) {
             // Starting from the effect's own snapshot changes nothing but the name of table A,
             // which matches no entry in the library.
             QVariantMap snap = fx.createSnapshot();
             snap.insert(QStringLiteral("lutAPUB"), QVariantMap{{QStringLiteral("selectedItemName"), QStringLiteral("Gone")}});
             fx.loadSnapshot(snap);
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto fx = PLLUTMixer::createWithSharedContext(nullptr, QSizeF(), library);
        // With inverting tables on both sides, a frame that is processed after all differs by up
        // to 255 instead of looking untouched.
        choose(*fx, 0, "Invert");
        choose(*fx, 1, "Invert");
        r.setUp(*fx);
        const auto frame = frameOf(in);
        const auto input = frame->texture();
        const QImage got = process(*fx, frame);
        EXPECT_EQ(frame->texture(), input) << "the frame keeps its own image";
        // No tolerance here, because an image that was never drawn has no rounding either.
        EXPECT_EQ(maxError(in, got, same), 0);
        // 4 x 3 is the size an effect has before its first processed frame; a pass that did its
        // work would have left 256 x 16.
        EXPECT_EQ(fx->size(), QSizeF(4, 3)) << "no work, no resize";
    }
}
