// A live input over JACK: another program plays a sine into its own output ports, the built-in
// devices controller lists that program as an input device, and a provider bound to it hands the
// sine to a render pulled by hand, following the program when it quits and comes back.
#include "audio/LiveInputAudioProvider.h"

#include "audio/PLAudioManager.h"
#include "audio/PLBuiltInAudioDevicesController.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLJackBackend.h"
#include "platform/testing/PLWaitFor.h"

#include <jack/jack.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <unistd.h>

namespace {

// Plays a sine of `level` on two output ports.
class SineClient {
public:
    SineClient(const char* name, float level) : level_(level)
    {
        jack_status_t status{};
        client_ = jack_client_open(name, JackNoStartServer, &status);
        if (!client_)
            return;
        ok_ = true;
        for (int i = 0; i < 2; ++i)
            ok_ = ok_ && (ports_[i] = jack_port_register(client_, ("out_" + std::to_string(i + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                                         JackPortIsOutput, 0));
        jack_set_process_callback(client_, &SineClient::process, this);
        ok_ = ok_ && jack_activate(client_) == 0;
    }
    ~SineClient()
    {
        if (client_) {
            jack_deactivate(client_);
            jack_client_close(client_);
        }
    }
    bool ok() const { return ok_; }
    QString clientName() const { return client_ ? QString::fromUtf8(jack_get_client_name(client_)) : QString(); }

private:
    static int process(jack_nframes_t frames, void* arg)
    {
        auto* self = static_cast<SineClient*>(arg);
        for (int i = 0; i < 2; ++i) {
            auto* b = static_cast<float*>(jack_port_get_buffer(self->ports_[i], frames));
            for (jack_nframes_t k = 0; k < frames; ++k)
                b[k] = self->level_ * float(std::sin(2 * M_PI * 441.0 * double(self->frame_ + k) / 48000.0));
        }
        self->frame_ += frames;
        return 0;
    }
    jack_client_t* client_ = nullptr;
    jack_port_t* ports_[2] = {};
    bool ok_ = false;
    const float level_;
    uint64_t frame_ = 0;
};

QByteArray ownName(const char* base) { return QStringLiteral("%1-%2").arg(QLatin1String(base)).arg(getpid()).toUtf8(); }

class LiveInputOverJack : public ::testing::Test {
protected:
    void SetUp() override
    {
        sine = std::make_unique<SineClient>(ownName("MirxSine").constData(), 0.5f);
        if (!sine->ok())
            GTEST_SKIP() << "no JACK server runs (JACK_DEFAULT_SERVER=" << qgetenv("JACK_DEFAULT_SERVER").constData() << ")";
        uid = QStringLiteral("jack:") + sine->clientName();
        controller = std::make_unique<PLBuiltInAudioDevicesController>(std::make_shared<PLJackBackend>(QStringLiteral("MirxLiveInputTest")));
        provider = LiveInputAudioProvider::create();
        provider->setAudioOutputFormat(PLAudioPCMBuffer::standardFormat(48000, 2));
        out = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(48000, 2), 256);
    }
    void TearDown() override
    {
        if (provider)
            provider->prepareToBeDeleted();
        controller.reset();
        sine.reset();
    }
    // The loudest sample of a render that wrote audio, or -1.
    float renderPeak()
    {
        out->setFrameLength(256);
        if (!provider->renderAudioToBuffer(*out, nullptr))
            return -1;
        float peak = 0;
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < 256; ++i)
                peak = std::max(peak, std::fabs(out->floatChannelData()[c][i]));
        return peak;
    }
    bool hearsSine()
    {
        return PLWaitFor([&] {
            const float p = renderPeak();
            return p > 0.3f && p < 0.55f;
        });
    }

    std::unique_ptr<SineClient> sine;
    QString uid;
    std::unique_ptr<PLBuiltInAudioDevicesController> controller;
    std::shared_ptr<LiveInputAudioProvider> provider;
    std::shared_ptr<PLAudioPCMBuffer> out;
};

TEST_F(LiveInputOverJack, AnotherProgramsSineReachesTheRenderAndComesBackWithIt)
{
    ASSERT_TRUE(PLWaitFor([&] { return PLAudioManager::defaultManager().deviceWithUID(uid) != nullptr; }));
    provider->useDeviceWithUID(uid, QString());
    provider->setAudioOutputRouting(nullptr);
    ASSERT_TRUE(PLWaitFor([&] { return provider->hasAudio(); }));
    EXPECT_EQ(provider->sourceChannelCount(), 2u);
    EXPECT_TRUE(hearsSine());

    sine.reset();   // the program quits: the device goes, the provider waits for it
    ASSERT_TRUE(PLWaitFor([&] { return provider->deviceIsMissing(); }));
    EXPECT_FALSE(provider->hasAudio());
    sine = std::make_unique<SineClient>(ownName("MirxSine").constData(), 0.5f);
    ASSERT_TRUE(sine->ok());
    ASSERT_TRUE(PLWaitFor([&] { return provider->hasAudio(); }));
    provider->setAudioOutputRouting(nullptr);
    EXPECT_TRUE(hearsSine());
}

} // namespace
