/*
 * Checks where the reader takes its levels from, how the channel count shapes the result, and
 * which colours it answers. Fake layers and replaced audio seams supply fixed levels, so the layer
 * cases need no sound. The metered case pushes samples through a registered fake device and reads
 * twice, as the first read only sets a baseline. The colour cases pass their own dictionaries and
 * so don't depend on the current theme.
 */
#include "audio/PLAudioLevelsReader.h"

#include "audio/AudioSeams.h"
#include "audio/PLAudioDeviceLevelMeter.h"
#include "audio/PLLayerAudioDevice.h"
#include "audio/tests/LiveInputTestDevices.h"
#include "control/routing/PLAssociatedAudioSource.h"

#include <QColor>

#include <gtest/gtest.h>

namespace {

// A layer as the reader sees it: it publishes two devices and answers fixed levels.
class FakeLayer : public MirxObject, public PLAssociatedAudioSource {
public:
    bool isALayer() const override { return true; }
    std::shared_ptr<PLAudioDevice> associatedAudioDevice() override { return post; }
    std::shared_ptr<PLAudioDevice> associatedPreFaderAudioDevice() override { return pre; }
    std::shared_ptr<PLAudioDevice> post, pre;
    // Left, right and mono all differ, and differ again before the fader, so a wrong index or a
    // wrong fader side shows up in the result.
    float postLevels[3] = {0.7f, 0.6f, 0.65f};
    float preLevels[3] = {0.3f, 0.2f, 0.25f};
    quint64 channels = 2;
};

// The seams are shared by the process and their replacements are set for each test; the layer list
// captures the fixture, so it has to be reset before the fixture goes.
struct ReaderFixture : ::testing::Test {
    void SetUp() override
    {
        layer->post = PLLayerAudioDevice::create(QStringLiteral("Reader Layer"), false, tap, stage);
        layer->pre = PLLayerAudioDevice::create(QStringLiteral("Reader Layer"), true, preTap, stage);
        // The layer that publishes nothing comes first, so the search must pass over it to find
        // the right one.
        AudioSeams::liveLayers.set([this] { return QList<std::shared_ptr<MirxObject>>{other, layer}; });
        AudioSeams::layerAudioLevels.set([](MirxObject* object, float* levels, bool preFader) -> quint64 {
            auto* l = dynamic_cast<FakeLayer*>(object);
            // An object of another type answers 0 channels and leaves the levels as the caller set
            // them.
            if (!l)
                return 0;
            std::copy_n(preFader ? l->preLevels : l->postLevels, 3, levels);
            return l->channels;
        });
    }
    void TearDown() override
    {
        AudioSeams::liveLayers.reset();
        AudioSeams::layerAudioLevels.reset();
        // The reader goes before the devices are torn down, so it no longer follows one of them by
        // then.
        reader.reset();
        for (const std::shared_ptr<PLAudioDevice>& d : {layer->post, layer->pre, std::shared_ptr<PLAudioDevice>(unpublished)})
            d->prepareToBeDeleted();
    }
    int draw(float* out) { return reader->readLevelsForDrawing(out); }

    std::shared_ptr<LayerAudioTap> tap = std::make_shared<LayerAudioTap>();
    std::shared_ptr<LayerAudioTap> preTap = std::make_shared<LayerAudioTap>();
    std::shared_ptr<LayerAudioTap> strayTap = std::make_shared<LayerAudioTap>();
    std::shared_ptr<FakeStage> stage = std::make_shared<FakeStage>();
    std::shared_ptr<FakeLayer> layer = std::make_shared<FakeLayer>();
    std::shared_ptr<FakeLayer> other = std::make_shared<FakeLayer>();   // publishes nothing
    // A real layer device that neither fake layer returns, for the case where the search finds no
    // publisher.
    std::shared_ptr<PLLayerAudioDevice> unpublished = PLLayerAudioDevice::create(QStringLiteral("Nobody"), false, strayTap, stage);
    double now = 100;
    // Each call of this clock moves time on by 10 ms, so the meter sees time pass without the test
    // sleeping.
    std::unique_ptr<PLAudioLevelsReader> reader = std::make_unique<PLAudioLevelsReader>([this] { return now += 0.01; });
};

TEST_F(ReaderFixture, LayerDevicesReadTheLayersOwnLevels)
{
    struct Case {
        const char* name;
        std::shared_ptr<PLAudioDevice> device;
        std::shared_ptr<MirxObject> source;
        PLAudioLevelsReader::Source expected;
        int result;
        float left, right;
    };
    // One reader runs through all the cases in order, so each also checks that the choice before
    // it is fully replaced. In the fourth case the given source does not publish the device, and
    // the search has to find the one that does.
    const Case cases[] = {
        {"post-fader, from the layer", layer->post, layer, PLAudioLevelsReader::LayerLevels, 2, 0.7f, 0.6f},
        {"pre-fader, from the layer", layer->pre, layer, PLAudioLevelsReader::LayerLevels, 2, 0.3f, 0.2f},
        {"post-fader, found among the layers", layer->post, nullptr, PLAudioLevelsReader::LayerLevels, 2, 0.7f, 0.6f},
        {"pre-fader, from a layer that does not publish it", layer->pre, other, PLAudioLevelsReader::LayerLevels, 2, 0.3f, 0.2f},
        {"a layer device nobody publishes", unpublished, layer, PLAudioLevelsReader::Nothing, 0, 0, 0},
        {"no device", nullptr, layer, PLAudioLevelsReader::Nothing, 0, 0, 0},
    };
    for (const Case& c : cases) {
        reader->useAudioDevice(c.device, c.source);
        EXPECT_EQ(reader->source(), c.expected) << c.name;
        // Starting at -1 shows that the reader wrote the zeros expected in the last two cases.
        float out[2] = {-1, -1};
        EXPECT_EQ(draw(out), c.result) << c.name;
        EXPECT_FLOAT_EQ(out[0], c.left) << c.name;
        EXPECT_FLOAT_EQ(out[1], c.right) << c.name;
    }
    EXPECT_EQ(reader->meter(), nullptr) << "layer levels need no device meter";
    // A null array is answered with 0 before anything is read.
    EXPECT_EQ(draw(nullptr), 0);
}

TEST_F(ReaderFixture, ChannelCountDecidesWhatIsDrawn)
{
    reader->useAudioDevice(layer->post, layer);
    struct Case {
        quint64 channels;
        int result;
        float left, right;
    };
    // One channel repeats the mono 0.65; six are drawn as the first two. With zero channels the
    // answer is still 2, but both levels stay 0 although the seam filled in 0.7 and 0.6.
    const Case cases[] = {{1, 1, 0.65f, 0.65f}, {2, 2, 0.7f, 0.6f}, {6, 2, 0.7f, 0.6f}, {0, 2, 0, 0}};
    for (const Case& c : cases) {
        // The count changes without following the device again, since the reader asks for it on
        // each read.
        layer->channels = c.channels;
        float out[2] = {-1, -1};
        EXPECT_EQ(draw(out), c.result) << c.channels;
        EXPECT_FLOAT_EQ(out[0], c.left) << c.channels;
        EXPECT_FLOAT_EQ(out[1], c.right) << c.channels;
    }

    // A layer that has gone draws nothing.
    auto gone = std::make_shared<FakeLayer>();
    // Publishing the same device makes this object a valid source, so it is chosen ahead of the
    // fixture's layer, which publishes that device too.
    gone->post = layer->post;
    reader->useAudioDevice(layer->post, gone);
    // This was the only strong reference. The reader's weak one now fails to lock, and it does not
    // search for another publisher while drawing.
    gone.reset();
    float out[2] = {-1, -1};
    EXPECT_EQ(draw(out), 0);
}

TEST_F(ReaderFixture, OtherDevicesAreMeteredMonoInBothOutputs)
{
    auto mono = std::make_shared<FakeInputDevice>("Reader Mic", "lvr:mic", 1);
    // The meter is given only a UID and a name, not the device itself, so the device is registered
    // for the length of the test.
    RegisteredDevice reg(mono);
    reader->useAudioDevice(mono, nullptr);
    EXPECT_EQ(reader->source(), PLAudioLevelsReader::DeviceMeter);
    const auto meter = reader->meter();
    ASSERT_NE(meter, nullptr);
    EXPECT_EQ(meter->deviceUID(), QStringLiteral("lvr:mic"));
    EXPECT_EQ(meter->deviceName(), QStringLiteral("Reader Mic"));

    // The samples alternate between -0.5 and 0.5, a steady signal with a peak of 0.5.
    const TestSample tone = [](uint32_t, uint64_t f) { return f % 2 ? 0.5f : -0.5f; };
    mono->push(256, tone);
    // Waits for the meter's pending work, so that the reads below don't race with it.
    meter->waitForPendingBuilds();
    float out[2] = {-1, -1};
    draw(out);   // baseline
    mono->push(256, tone);
    EXPECT_EQ(draw(out), 1);
    // The level must exceed the 0.5 peak of the samples, so what is drawn is not the plain sample
    // peak.
    EXPECT_GT(out[0], 0.5f);
    EXPECT_EQ(out[0], out[1]);

    // Back to a layer: the meter is kept but unbound.
    reader->useAudioDevice(layer->post, layer);
    EXPECT_EQ(reader->meter(), meter);
    EXPECT_TRUE(meter->deviceUID().isEmpty());
    // Unbinding must also take the meter's input off the microphone, so that no input is left on
    // the device.
    EXPECT_EQ(mono->totalInputs(), 0u);

    reader->prepareToBeDeleted();
    EXPECT_TRUE(meter->deleted());
    EXPECT_EQ(draw(out), 0);
    // Following a device after teardown must be ignored, so the source stays at nothing.
    reader->useAudioDevice(mono, nullptr);
    EXPECT_EQ(reader->source(), PLAudioLevelsReader::Nothing);
}

TEST(PLAudioLevelsReader, ThemeColoursOrTheirDefaults)
{
    // The level colour is given without alpha and so must come out as 1.0; the background carries
    // its own 0.4.
    const QVariantMap themed{{QStringLiteral("previewLevelView"),
                              QVariantMap{{QStringLiteral("levelColor"), QColor::fromRgbF(0.25f, 0.5f, 0.75f)},
                                          {QStringLiteral("backgroundColor"), QColor::fromRgbF(0.1f, 0.2f, 0.3f, 0.4f)}}}};
    // "red" is a name QColor could parse, yet a string must not count as a colour; nor must a
    // number.
    const QVariantMap wrongTypes{{QStringLiteral("previewLevelView"),
                                  QVariantMap{{QStringLiteral("levelColor"), QStringLiteral("red")},
                                              {QStringLiteral("backgroundColor"), 3.0}}}};
    // A colour under another view's key must not leak into the preview displays.
    const QVariantMap otherViewsOnly{{QStringLiteral("simpleLevelView"),
                                      QVariantMap{{QStringLiteral("levelColor"), QColor(Qt::green)}}}};
    struct Case {
        const char* name;
        QVariantMap dict;
        double level[4], background[4];
    };
    const Case cases[] = {
        {"themed", themed, {0.25, 0.5, 0.75, 1.0}, {0.1, 0.2, 0.3, 0.4}},
        {"not colours", wrongTypes, {0.601572, 0.081865, 0.085191, 1.0}, {0.236, 0.236, 0.236, 0.6}},
        {"no preview entry", otherViewsOnly, {0.601572, 0.081865, 0.085191, 1.0}, {0.236, 0.236, 0.236, 0.6}},
    };
    for (const Case& c : cases) {
        double level[4] = {}, background[4] = {};
        PLAudioLevelsReader::getLevelColorVals(level, background, c.dict);
        for (int i = 0; i < 4; ++i) {
            // The tolerance leaves room for the rounding that QColor's 16-bit components bring.
            EXPECT_NEAR(level[i], c.level[i], 1e-4) << c.name << " level " << i;
            EXPECT_NEAR(background[i], c.background[i], 1e-4) << c.name << " background " << i;
        }
    }
    double level[4] = {};
    // Each output is filled independently: without a background array the level is still written,
    // and with both null the call does nothing.
    PLAudioLevelsReader::getLevelColorVals(level, nullptr, otherViewsOnly);   // either may be absent
    PLAudioLevelsReader::getLevelColorVals(nullptr, nullptr, themed);
    EXPECT_NEAR(level[0], 0.601572, 1e-6);
}

} // namespace
