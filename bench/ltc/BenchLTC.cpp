// LTC in: each 256-frame callback of a stand-in device delivers a buffer to an LTC receiver's input
// delegate (the copy into its ring), and every third callback (a 60 Hz control tick at 48 kHz) the
// receiver decodes what queued; timed together per tick. The bare side, alternating with it in the
// same run, writes the same buffers into a libltc decoder and reads its frames at the same ticks.
// The buffers come from an LTC sender on a stand-in output (outside both timings); its callbacks
// are timed on their own and their allocations counted.
//     build/bench/ltc/bench_ltc [minutes, default 10] [rounds, default 3] [--baseline]
// The last line is the median ratio ours / bare per tick, geometric mean over the two rates.
#include "bench/common/BenchArgs.h"
#include "bench/common/BenchTiming.h"
#include "libs/dsp/tests/DSPRealTimeCounter.h"
#include "platform/foundation/PLExitWork.h"
#include "plugins/timecode/models/LTCReceiver.h"
#include "plugins/timecode/models/LTCResultsReceiver.h"
#include "plugins/timecode/models/LTCSender.h"

#include "audio/PLAudioDevice.h"
#include "audio/PLAudioManager.h"
#include "platform/audio/PLAudioPCMBuffer.h"

#include <ltc.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Three callbacks hold 768 frames, 16 ms of audio at kRate, so one tick covers less than one LTC
// frame (40 ms at 25 fps).
constexpr uint32_t kFrames = 256;
constexpr double kRate = 48000;

// One side's totals over a round. The count goes up at most once per tick, so a tick that reads
// two LTC frames still adds one.
struct Side {
    double ms = 0;
    long frames = 0;   // decoded, as a check that both did the work
};

struct Round {
    Side ours, bare;
    double generatorMs = 0;
    long callbacks = 0, allocations = 0;
};

// Registers the device with the shared audio manager, where it stays after the returned pointer is
// gone, so the caller has to remove it. The MirxName set here is what the sender and receiver are
// later given to select it.
std::shared_ptr<PLAudioDevice> device(const char* name, bool input)
{
    auto d = std::make_shared<PLAudioDevice>(name, QString::fromLatin1(name) + "-uid");
    d->setMirxName(name);
    if (input) {
        d->setInputFormat(PLAudioPCMBuffer::standardFormat(kRate, 1));
        d->setExpectedMaxInputFrameCount(kFrames);
        PLAudioManager::defaultManager().addInputDevice(d);
    } else {
        d->setOutputFormat(PLAudioPCMBuffer::standardFormat(kRate, 1));
        PLAudioManager::defaultManager().addOutputDevice(d);
    }
    return d;
}

// Builds its own devices, sender and decoders and tears them down again, so no decoder state
// reaches the next round. Returned times are sums; main divides them by ticks or callbacks.
Round runRound(qint64 format, double minutes, bool withOurs, bool oursFirst)
{
    // Gives each round's devices names of their own, since they are selected by name.
    static int serial = 0;
    ++serial;
    const QByteArray in = QStringLiteral("Bench LTC In %1").arg(serial).toUtf8();
    const QByteArray out = QStringLiteral("Bench LTC Out %1").arg(serial).toUtf8();
    const auto input = device(in.constData(), true);
    const auto output = device(out.constData(), false);
    auto sender = LTCSender::create();
    sender->setFormat(format);
    sender->seekToTimeInSeconds(3600);
    sender->setOutputDeviceByName(output->MirxName());
    // Both stay null in a baseline run; runOurs and the teardown test for that.
    std::shared_ptr<LTCResultsReceiver> results;
    std::shared_ptr<LTCReceiver> receiver;
    if (withOurs) {
        results = LTCResultsReceiver::create();
        results->setInputDeviceByName(input->MirxName(), 0);
        results->setEnabled(true);
        receiver = results->receiver();
    }
    // 48000 / 30 gives 1600 samples per video frame, a starting estimate that libltc adjusts as it
    // tracks the signal's speed; 25 fps really has 1920. The queue holds 32 frames and is drained
    // every tick.
    LTCDecoder* bare = ltc_decoder_create(int(kRate / 30), 32);
    ltc_off_t barePosition = 0;
    auto buffer = PLAudioPCMBuffer::create(PLAudioPCMBuffer::standardFormat(kRate, 1), kFrames);

    Round r;
    double lastTime = -1;
    // Ten minutes give 112,500 callbacks and so 37,500 ticks.
    const long callbacks = long(minutes * 60 * kRate / kFrames);
    for (long i = 0; i < callbacks; ++i) {
        // The one buffer is reused throughout, so its length and samples are reset before the
        // sender renders into it.
        buffer->setFrameLength(kFrames);
        std::fill(buffer->floatChannelData()[0], buffer->floatChannelData()[0] + kFrames, 0.0f);
        dsptest::armRealTimeCounter();
        const auto g0 = std::chrono::steady_clock::now();
        output->pullAudioBufferFromOutputDelegates(buffer.get(), nullptr);
        r.generatorMs += benchMsSince(g0);
        r.allocations += dsptest::disarmRealTimeCounter().allocations;
        ++r.callbacks;
        // True for i = 2, 5, 8, so a tick comes after its third buffer has been delivered.
        const bool tick = i % 3 == 2;
        // Time at the end of this buffer, counted in audio rather than read from a clock: i = 2
        // gives 768 / 48000 = 0.016 s. The loop can therefore run faster than real time.
        const double now = double(i + 1) * kFrames / kRate;
        auto runOurs = [&] {
            if (!receiver)
                return;
            const auto t0 = std::chrono::steady_clock::now();
            input->pushAudioBufferToInputDelegates(buffer.get(), nullptr);
            if (tick)
                receiver->processBufferQueue(now);
            r.ours.ms += benchMsSince(t0);
            // Read after the timing has stopped. An unchanged time isn't counted again, and
            // lastTime starts at -1 so that a first time of zero would count.
            if (tick) {
                const double t = receiver->currentTime();
                if (t >= 0 && t != lastTime) {
                    ++r.ours.frames;
                    lastTime = t;
                }
            }
        };
        auto runBare = [&] {
            const auto t0 = std::chrono::steady_clock::now();
            // libltc decodes during the write, so this cost falls on every callback; the tick only
            // collects finished frames.
            ltc_decoder_write_float(bare, buffer->floatChannelData()[0], kFrames, barePosition);
            barePosition += kFrames;
            bool any = false;
            if (tick) {
                LTCFrameExt f;
                SMPTETimecode t;
                while (ltc_decoder_read(bare, &f) > 0) {
                    // The converted time is dropped; the call is here for its cost.
                    ltc_frame_to_time(&t, &f.ltc, 1);
                    any = true;
                }
            }
            r.bare.ms += benchMsSince(t0);
            r.bare.frames += any ? 1 : 0;
        };
        // Both sides read the same samples, and the second finds them already in cache, so main
        // swaps the order from round to round.
        if (oursFirst) {
            runOurs();
            runBare();
        } else {
            runBare();
            runOurs();
        }
    }
    ltc_decoder_free(bare);
    if (results)
        results->prepareToBeDeleted();
    sender->prepareToBeDeleted();
    for (const auto& d : {input, output}) {
        PLAudioManager::defaultManager().removeDevice(d);
        d->prepareToBeDeleted();
    }
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    PLExitWork::BeforeTheApplicationGoes exitWork;   // before the application object goes
    const BenchArgs args = benchArgs(argc, argv);
    // The lower limit still gives 1,125 callbacks, or 375 ticks, which keeps the per-tick
    // divisions away from zero.
    const double minutes = std::max(0.1, args.number(0, 10));
    const int rounds = std::max(1, int(args.number(1, 3)));
    std::printf("%.1f minutes of LTC at 48 kHz in %u-frame callbacks, a tick every 3, %d rounds alternating\n", minutes, kFrames,
                rounds);
    std::vector<double> ratios;
    const struct {
        qint64 format;
        const char* name;
    } rates[] = {{1, "25 fps      "}, {2, "29.97 DF    "}};
    for (const auto& rate : rates) {
        std::vector<double> ours, bare, generator, ratio;
        long allocations = 0, frames = 0, bareFrames = 0;
        for (int k = 0; k < rounds; ++k) {
            const Round r = runRound(rate.format, minutes, !args.baselineOnly, k % 2 == 0);
            // Whole-number division matches the ticks run, as leftover callbacks never reach one.
            const double ticks = double(r.callbacks / 3);
            bare.push_back(r.bare.ms / ticks);
            generator.push_back(r.generatorMs / double(r.callbacks));
            allocations += r.allocations;
            // Overwritten each round, so the counts printed are those of the last.
            frames = r.ours.frames;
            bareFrames = r.bare.frames;
            if (!args.baselineOnly) {
                ours.push_back(r.ours.ms / ticks);
                // Paired within a round, so load that slows both sides largely cancels before the
                // median is taken.
                ratio.push_back(ours.back() / bare.back());
            }
        }
        std::printf("%s bare %.5f ms/tick", rate.name, benchMedian(bare));
        if (!args.baselineOnly) {
            std::printf("   ours %.5f ms/tick   ratio %.2f   (ticks with a new time: ours %ld, bare %ld)", benchMedian(ours),
                        benchMedian(ratio), frames, bareFrames);
            ratios.push_back(benchMedian(ratio));
        }
        std::printf("\n%s generator %.5f ms/callback, %.2f allocations/callback\n", rate.name, benchMedian(generator),
                    double(allocations) / (double(rounds) * minutes * 60 * kRate / kFrames));
    }
    // The ratios are empty in a baseline run, so this return must come before they are indexed.
    if (args.baselineOnly)
        return 0;
    benchPrintRatio(std::sqrt(ratios[0] * ratios[1]), "ours / bare per tick: geometric mean of 25 fps and 29.97 DF");
    return 0;
}
