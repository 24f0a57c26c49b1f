// Effects on the GPU, read back as pixels: the wet/dry mix of an effect's output over its input
// in Addition, and the real chain in a layer's effect tab.
#include "render/fx/tests/FXGLTestSupport.h"
#include "render/fx/tests/FXTestEffects.h"

#include "render/fx/VidFXChain.h"
#include "render/fx/VidFXSetUp.h"
#include "render/layers/Compositee.h"
#include "render/layers/Layer.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/slider/SliderUIObject.h"

namespace {

using namespace fxtest;

// Runs effects on the GPU and reads the centre pixel back, first one effect by itself and then two
// in the chain of a real layer. Solid colours kept in separate channels let a single pixel show
// how much of the input and of each output is left. The base fixture has to come up first, and the
// effect class is registered only after that.
class VidFXObjectGLTest : public FXGLTest {
protected:
    void SetUp() override
    {
        FXGLTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so the failure has
        // to be checked here to stop this one as well.
        if (HasFatalFailure())
            return;
        TintFXObject::registerClass();
    }
};

} // namespace

TEST_F(VidFXObjectGLTest, WetDryMixesTheOutputOverTheInputInAddition)
{
    // Input red 120, output green 120: the mix shows each at its compositee's opacity.
    const struct Row {
        // Addition sums the two layers after their opacities. At 0.25 the output counts half and
        // the input fully, so green is 120 x 0.5 = 60 over red 120; at 0.75 it is the other way
        // round. Fully wet leaves the input out, hence red 0.
        const char* name;
        double wetDry;
        int red, green;
        bool rendered;
    } rows[] = {
        {"dry: untouched", 0.0, 120, 0, false},
        {"a quarter: output at half over the input", 0.25, 120, 60, true},
        {"half: both full", 0.5, 120, 120, true},
        {"three quarters: input at half under the output", 0.75, 60, 120, true},
        {"wet: the output alone", 1.0, 0, 120, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Hex 78 is 120, the same strength as the red input.
        const auto fx = TintFXObject::make(QStringLiteral("#007800"));
        fx->wetDrySlider()->setDoubleValue(r.wetDry, true);
        const auto frame = solidFrame(QColor(120, 0, 0), 24, 16);
        // Holding the input keeps its address from being used again, so the pointer comparison
        // below really tells a new texture from the old one.
        const auto input = frame->texture();
        runPass(*fx, frame);
        ASSERT_NE(frame->texture(), nullptr);
        EXPECT_EQ(fx->rendered.load(), r.rendered ? 1 : 0);
        EXPECT_EQ(frame->texture() == input, !r.rendered) << "a dry effect passes the frame by reference";
        // A dry effect skips the size check and therefore keeps the 80 x 60 it was made with.
        EXPECT_EQ(fx->size(), r.rendered ? QSizeF(24, 16) : QSizeF(80, 60)) << "the size follows the frame";
        EXPECT_EQ(frame->texture()->srcRect().size(), QSizeF(24, 16));
        const QRgb got = centre(frame);
        // Mixing in the GPU's pixel format may round, so two steps are allowed; blue is zero in
        // both sources and is compared exactly.
        EXPECT_NEAR(qRed(got), r.red, 2);
        EXPECT_NEAR(qGreen(got), r.green, 2);
        EXPECT_EQ(qBlue(got), 0);
        EXPECT_EQ(fx->topCompositee()->allocAndSafelyGetBuffer(), nullptr) << "no image kept between frames";
        EXPECT_EQ(fx->bottomCompositee()->allocAndSafelyGetBuffer(), nullptr);
    }
}

TEST_F(VidFXObjectGLTest, ALayersEffectTabRunsTheRealChain)
{
    // Must come before the layer is created, or its tab would not hold the real chain.
    VidFXSetUp::initialize();
    const auto layer = Layer::create();
    ASSERT_TRUE(layer);
    const auto tab = layer->fxController();
    ASSERT_TRUE(tab);
    const auto chain = std::dynamic_pointer_cast<VidFXChain>(tab->chain());
    ASSERT_TRUE(chain) << "the set-up's chain, not the pass-through one";

    const auto blue = TintFXObject::make(QStringLiteral("#000090"));
    const auto green = TintFXObject::make(QStringLiteral("#009000"));
    chain->addObject(blue);
    chain->addObject(green);
    // Green is last and would replace the blue if it ran, so a blue pixel proves the bypass. The
    // red is gone because a new effect is fully wet.
    green->enableButton()->setBoolValue(false, true);
    const auto frame = solidFrame(QColor(200, 0, 0), 16, 16);
    runOnRenderThread([&] { tab->processFrame(frame, nullptr); });
    // The mask drops the alpha byte, so only the colour is compared.
    EXPECT_EQ(centre(frame) & 0xFFFFFF, qRgb(0, 0, 0x90) & 0xFFFFFF) << "the bypassed green leaves the blue";

    // The tab's snapshot holds the chain, and loading it back keeps both effects.
    const QVariantMap snap = tab->createSnapshot();
    // Matching items reuse the present effects, so the same two pointers are expected, with green
    // still bypassed.
    tab->loadSnapshot(snap);
    EXPECT_EQ(chain->objects(), (QList<ObjectChainObject::Ptr>{blue, green}));
    EXPECT_TRUE(green->bypass());
    layer->prepareToBeDeleted();
}
