/*
 * Gives backend devices lasting numbers, runs a backend stream for each side of a device, and
 * connects those streams to the device's delegates. On input, a stream callback splits interleaved
 * samples into the unit's planar buffer and pushes it to the delegates; on output, the delegates
 * fill a silenced buffer that then goes to the stream. refreshDescription brings names and formats
 * up to date and replaces a unit whose format changed, so it has to run before a side can start.
 * Callbacks hold plain pointers to the unit's buffer and to the device, so a stream must end
 * before either of them goes.
 */
#include "audio/PLAudioHardwareDevice.h"

#include "audio/PLAudioManager.h"
#include "platform/audio/PLAudioPCMBuffer.h"
#include "platform/audio/PLAudioTime.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "ui/controls/additions/ImageAdditions.h"

#include <algorithm>
#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// These identify the two default devices themselves, not the hardware behind them, so such a
// device keeps its uid and name when the system default moves to other hardware.
const QString kDefaultInputUID = QStringLiteral("kDefaultCAInputUID");
const QString kDefaultOutputUID = QStringLiteral("kDefaultCAOutputUID");
const QString kSystemInput = QStringLiteral("<System Input>");
const QString kSystemOutput = QStringLiteral("<System Output>");
constexpr QSize kThumbnailSize(32, 32);

// The device's side as a planar float format; none without channels.
std::optional<PLAudioFormat> formatOf(const PLAudioDeviceInfo& info, bool input)
{
    const int channels = std::min<int>(input ? info.inputChannels : info.outputChannels, int(PLAudioPCMBuffer::kMaxChannels));
    // The first listed rate is the one used. A device that lists no rate gets 0 here and so has no
    // format, whatever its channel count.
    const double rate = info.sampleRates.isEmpty() ? 0 : info.sampleRates.first();
    // Written as a negated comparison so that a NaN rate is refused as well.
    if (channels <= 0 || !(rate > 0))
        return std::nullopt;
    return PLAudioPCMBuffer::standardFormat(rate, uint32_t(channels));
}

// A missing format counts as 0 channels, so callers need one test for both cases.
uint32_t channelsOf(const std::optional<PLAudioFormat>& f) { return f ? f->streamDescription.channelsPerFrame : 0; }

} // namespace

// ---------------------------------------------------------------- the system

PLAudioHardwareSystem::PLAudioHardwareSystem(std::shared_ptr<PLAudioBackend> backend) : backend_(std::move(backend)) {}

// A uid gets its number the first time it is seen and keeps it, so a device that goes away and
// comes back under the same uid is found by the same number.
uint32_t PLAudioHardwareSystem::idOf(const QString& uid)
{
    std::lock_guard g(lock_);
    auto it = ids_.find(uid);
    if (it == ids_.end())
        it = ids_.insert(uid, nextID_++);
    return it.value();
}

// This searches the table by value, one entry after another. An unknown number gives a null
// string, which withUID turns into no device.
QString PLAudioHardwareSystem::uidOfID(uint32_t deviceID) const
{
    std::lock_guard g(lock_);
    return ids_.key(deviceID);
}

// The backend is asked without lock_ held; idOf takes the lock for one device at a time.
QList<PLAudioSystemDevice> PLAudioHardwareSystem::allDevices()
{
    QList<PLAudioSystemDevice> out;
    for (const PLAudioDeviceInfo& info : backend_->devices())
        out.append({idOf(info.uid), info});
    return out;
}

// The backend's list is read anew on each call, so a result describes the device as it is now and
// a uid that has left the list gives nothing.
std::optional<PLAudioSystemDevice> PLAudioHardwareSystem::withUID(const QString& uid)
{
    if (uid.isEmpty())
        return std::nullopt;
    for (const PLAudioDeviceInfo& info : backend_->devices())
        if (info.uid == uid)
            return PLAudioSystemDevice{idOf(uid), info};
    return std::nullopt;
}

std::optional<PLAudioSystemDevice> PLAudioHardwareSystem::defaultInputDevice() { return withUID(backend_->defaultInputUID()); }

std::optional<PLAudioSystemDevice> PLAudioHardwareSystem::defaultOutputDevice() { return withUID(backend_->defaultOutputUID()); }

// There is no result both for a number that was never given out and for a device that is no longer
// present.
std::optional<PLAudioSystemDevice> PLAudioHardwareSystem::systemDeviceWithID(uint32_t deviceID)
{
    return withUID(uidOfID(deviceID));
}

// ---------------------------------------------------------------- units

namespace {

// The first callback on a stream's thread lowers that thread's nice value below the display
// link's (CanvasDisplayLink asks for -10): a render pass on the same core would otherwise keep the
// audio thread from its cycle, and a late cycle is a break in the sound. Once per thread, one
// system call, no lock or allocation; a process that may not lower it keeps what it has.
void raiseThisAudioThread()
{
    thread_local bool raised = false;
    if (raised)
        return;
    // Set before the system calls, so a thread that is refused the change does not try again on
    // every cycle.
    raised = true;
    const id_t tid = id_t(::syscall(SYS_gettid));
    // getpriority can return -1 as a valid nice value, so only errno tells a failure from a
    // result, and it has to be cleared first.
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, tid);
    // A lower nice value means more processor time: a thread at 0 is moved to -11, while one
    // already at -15 is left there.
    if (errno == 0 && current > -11)
        (void)::setpriority(PRIO_PROCESS, tid, -11);
}

} // namespace

// The buffer is made once, at kMaxFrames, so the callbacks reuse it and longer callbacks are split
// to fit.
PLAudioHardwareUnit::PLAudioHardwareUnit(std::shared_ptr<PLAudioBackend> backend, QString backendUID, bool input,
                                         const PLAudioFormat& format)
    : backend_(std::move(backend)), uid_(std::move(backendUID)), input_(input),
      buffer_(PLAudioPCMBuffer::create(format, kMaxFrames)), rate_(format.streamDescription.sampleRate)
{
}

// The stream's callback reads the buffer and the stored block through plain pointers, so it has to
// end before the members are destroyed.
PLAudioHardwareUnit::~PLAudioHardwareUnit() { stop(); }

// The result says whether a stream is open. A second call on a running unit returns true and
// ignores the new block; an output unit, a unit without a buffer or an empty block gives false.
bool PLAudioHardwareUnit::startInput(InputBlock block)
{
    std::lock_guard g(lock_);
    if (stream_ || !buffer_ || !block || !input_)
        return stream_ != nullptr;
    inputBlock_ = std::move(block);
    // The callback works from these locals and never takes lock_. stop() holds that lock while it
    // ends the stream, so a callback waiting for it could block the stop.
    PLAudioPCMBuffer* buffer = buffer_.get();
    const InputBlock* deliver = &inputBlock_;   // set before the stream, cleared after it
    const double rate = rate_;
    const uint32_t channels = buffer->channelCount();
    // Buffers are timed by their samples, the callback's own wake-up only steering the loop.
    stream_ = backend_->openInput({uid_, int(channels), rate, 0}, [=, clock = PLAudioSampleClock()](const float* samples, uint32_t frames,
                                                                                                  uint64_t sampleTime) mutable {
        raiseThisAudioThread();
        const double start = clock.hostTimeOfBuffer(int64_t(sampleTime), rate, PLAudioTime::hostTimeNow());
        // Later pieces of a callback are placed in host time by the measured rate, while the time
        // handed on still carries the nominal rate.
        const double secondsPerFrame = 1.0 / clock.measuredRate();
        for (uint32_t done = 0; done < frames;) {
            // A callback longer than the buffer is delivered in pieces. With a capacity of 1024,
            // for example, 1500 frames become 1024 and then 476.
            const uint32_t n = std::min(frames - done, buffer->frameCapacity());
            float* const* planes = buffer->floatChannelData();
            // Frames are interleaved in the stream and planar in the buffer: in stereo, channel 1
            // of frame 3 is read from samples[3 × 2 + 1], which is index 7.
            for (uint32_t c = 0; c < channels; ++c)
                for (uint32_t i = 0; i < n; ++i)
                    planes[c][i] = samples[(done + i) * channels + c];
            // Set for every piece, as the last one may be shorter and the rest of the planes then
            // still holds older samples.
            buffer->setFrameLength(n);
            const PLAudioTime time = PLAudioTime::timeWithHostTime(start + done * secondsPerFrame, int64_t(sampleTime + done), rate);
            (*deliver)(*buffer, time);
            done += n;
        }
    });
    // A failed opening lets go of the block and what it captured, and leaves the unit ready for
    // another try.
    if (!stream_)
        inputBlock_ = nullptr;
    return stream_ != nullptr;
}

namespace {

// One output callback: the delegates fill the unit's buffer piece by piece, each piece handed to
// `deliver(planes, at, got, n)` (got of its n frames were filled, the rest is silence).
struct OutputPull {
    // Both pointers lead to members of the unit, which stay in place until its stream has ended.
    PLAudioPCMBuffer* buffer;
    const PLAudioHardwareUnit::OutputBlock* fill;
    double rate;
    uint32_t channels;
    // Each start builds a new pull, so the clock's timing begins afresh with the stream and is not
    // shared with an earlier one.
    PLAudioSampleClock clock;

    template <class Deliver>
    [[gnu::hot]] void operator()(uint32_t frames, uint64_t sampleTime, Deliver&& deliver)
    {
        raiseThisAudioThread();
        const double start = clock.hostTimeOfBuffer(int64_t(sampleTime), rate, PLAudioTime::hostTimeNow());
        const double secondsPerFrame = 1.0 / clock.measuredRate();
        for (uint32_t done = 0; done < frames;) {
            const uint32_t n = std::min(frames - done, buffer->frameCapacity());
            float* const* planes = buffer->floatChannelData();
            // Silence goes in first, so a delegate that writes only part of the piece, or nothing,
            // does not let the previous piece sound again.
            for (uint32_t c = 0; c < channels; ++c)
                std::fill(planes[c], planes[c] + n, 0.0f);
            // The length tells the delegates how many frames are wanted; they may lower it to
            // report that they filled fewer.
            buffer->setFrameLength(n);
            const PLAudioTime time = PLAudioTime::timeWithHostTime(start + done * secondsPerFrame, int64_t(sampleTime + done), rate);
            (*fill)(*buffer, time);
            // The limit to n keeps a delegate that raised the length from making deliver reach
            // past this piece: a length of 1024 on a piece of 476 counts as 476.
            deliver(static_cast<const float* const*>(planes), done, std::min(buffer->frameLength(), n), n);
            done += n;
        }
    }

    // A callback the buffer holds whole, into planar memory: the delegates fill that memory
    // itself (lent to the buffer), so nothing is copied after.
    [[gnu::hot]] void intoPlanes(float* const* out, uint32_t frames, uint64_t sampleTime)
    {
        raiseThisAudioThread();
        const double start = clock.hostTimeOfBuffer(int64_t(sampleTime), rate, PLAudioTime::hostTimeNow());
        for (uint32_t c = 0; c < channels; ++c)
            std::fill(out[c], out[c] + frames, 0.0f);
        // The planes are lent before the length is set, because the length refers to the memory
        // the delegates are about to fill.
        buffer->lendPlanes(out, frames);
        buffer->setFrameLength(frames);
        const PLAudioTime time = PLAudioTime::timeWithHostTime(start, int64_t(sampleTime), rate);
        (*fill)(*buffer, time);
        const uint32_t got = std::min(buffer->frameLength(), frames);
        // The next callback brings its own memory, so the buffer must not go on pointing at this
        // one's. The piecewise path also needs the buffer's own planes back.
        buffer->restoreOwnPlanes();
        // Delegates may have written beyond the length they reported, so that part is silenced
        // again. With 256 frames and a length of 200, frames 200 to 255 become zeros.
        for (uint32_t c = 0; c < channels; ++c)
            std::fill(out[c] + got, out[c] + frames, 0.0f);
    }
};

} // namespace

// The counterpart of startInput with the same meaning of the result; here it is an input unit that
// is refused.
bool PLAudioHardwareUnit::startOutput(OutputBlock block)
{
    std::lock_guard g(lock_);
    if (stream_ || !buffer_ || !block || input_)
        return stream_ != nullptr;
    outputBlock_ = std::move(block);
    const uint32_t channels = buffer_->channelCount();
    const PLAudioStreamRequest request{uid_, int(channels), rate_, 0};
    // The callback takes its own copy of this, clock included, and the copy keeps its state from
    // one call to the next.
    OutputPull pull{buffer_.get(), &outputBlock_, rate_, channels, PLAudioSampleClock()};
    if (backend_->rendersPlanar()) {
        // Planar into planar: the delegates fill the ports themselves; a callback longer than the
        // buffer goes in parts, each copied.
        stream_ = backend_->openPlanarOutput(request, [=](float* const* out, uint32_t frames, uint64_t sampleTime) mutable {
            // A callback of 0 frames fails this test and goes to the piecewise path, whose loop
            // then does nothing.
            if (frames > 0 && frames <= pull.buffer->frameCapacity()) {
                pull.intoPlanes(out, frames, sampleTime);
                return;
            }
            pull(frames, sampleTime, [&](const float* const* planes, uint32_t at, uint32_t got, uint32_t n) {
                // The positions are relative to the whole callback: a second piece with at = 1024,
                // n = 476 and got = 400 copies to frames 1024 to 1423 and silences 1424 to 1499.
                for (uint32_t c = 0; c < channels; ++c) {
                    std::copy(planes[c], planes[c] + got, out[c] + at);
                    std::fill(out[c] + at + got, out[c] + at + n, 0.0f);
                }
            });
        });
    } else {
        // For an interleaved backend each filled frame is spread over neighbouring samples, so
        // channel c of frame at + i goes to index (at + i) × channels + c.
        stream_ = backend_->openOutput(request, [=](float* samples, uint32_t frames, uint64_t sampleTime) mutable {
            pull(frames, sampleTime, [&](const float* const* planes, uint32_t at, uint32_t got, uint32_t) {
                for (uint32_t c = 0; c < channels; ++c)
                    for (uint32_t i = 0; i < got; ++i)
                        samples[(at + i) * channels + c] = planes[c][i];
            });
        });
    }
    if (!stream_)
        outputBlock_ = nullptr;
    return stream_ != nullptr;
}

// The stream goes first because its callback still uses the blocks through pointers; clearing them
// earlier would pull them from under a running call. Stopping a stopped unit changes nothing.
void PLAudioHardwareUnit::stop()
{
    std::lock_guard g(lock_);
    stream_.reset();   // no callback after this
    inputBlock_ = nullptr;
    outputBlock_ = nullptr;
}

bool PLAudioHardwareUnit::isRunning() const
{
    std::lock_guard g(lock_);
    return stream_ != nullptr;
}

// While stopped this is the buffer's capacity. While running it is the smaller of that and the
// stream's own limit, so a stream of at most 256 frames on a larger buffer gives 256. Without a
// buffer it is 0.
uint32_t PLAudioHardwareUnit::maxFrames() const
{
    std::lock_guard g(lock_);
    const uint32_t own = buffer_ ? buffer_->frameCapacity() : 0;
    return stream_ ? std::min(stream_->format().maxFrames, own) : own;
}

// ---------------------------------------------------------------- devices

PLAudioHardwareDevice::PLAudioHardwareDevice(std::shared_ptr<PLAudioHardwareSystem> system, uint32_t deviceID, bool defaultInput,
                                             bool defaultOutput)
    : system_(std::move(system)), deviceID_(deviceID), defaultInput_(defaultInput), defaultOutput_(defaultOutput)
{
}

// The constructor only stores its arguments. The refresh afterwards supplies the uid, names and
// formats, without which startInput and startOutput have nothing to make a unit from.
std::shared_ptr<PLAudioHardwareDevice> PLAudioHardwareDevice::createWithAudioDeviceID(std::shared_ptr<PLAudioHardwareSystem> system,
                                                                                      uint32_t deviceID)
{
    auto d = std::make_shared<PLAudioHardwareDevice>(std::move(system), deviceID, false, false);
    d->refreshDescription();
    return d;
}

// The number 0 is a placeholder: for a default device refreshDescription asks the system for the
// current default and does not look the number up.
std::shared_ptr<PLAudioHardwareDevice> PLAudioHardwareDevice::createForDefaultInput(std::shared_ptr<PLAudioHardwareSystem> system)
{
    auto d = std::make_shared<PLAudioHardwareDevice>(std::move(system), 0, true, false);
    d->refreshDescription();
    return d;
}

std::shared_ptr<PLAudioHardwareDevice> PLAudioHardwareDevice::createForDefaultOutput(std::shared_ptr<PLAudioHardwareSystem> system)
{
    auto d = std::make_shared<PLAudioHardwareDevice>(std::move(system), 0, false, true);
    d->refreshDescription();
    return d;
}

PLAudioHardwareDevice::~PLAudioHardwareDevice()
{
    std::shared_ptr<PLAudioHardwareUnit> in, out;
    {
        // The units are taken out under the lock but stopped outside it, so a delegate that asks
        // the device for something guarded by unitLock_ during its last callback is not held up by
        // the stop.
        std::lock_guard g(unitLock_);
        in = std::move(auInput_);
        out = std::move(auOutput_);
    }
    if (in)
        in->stop();   // its callbacks call this device: they end before it does
    if (out)
        out->stop();
}

QString PLAudioHardwareDevice::sysfsPath() const
{
    std::lock_guard g(unitLock_);
    return sysfsPath_;
}

// Reads the backend's present description and stores only what differs. New formats are stored
// before any unit is replaced, because a restart builds its unit from the stored format. If the
// device is not found, the names and formats it had are kept.
void PLAudioHardwareDevice::refreshDescription()
{
    std::optional<PLAudioSystemDevice> sys = defaultInput_  ? system_->defaultInputDevice()
                                             : defaultOutput_ ? system_->defaultOutputDevice()
                                                              : system_->systemDeviceWithID(deviceID_);
    // Collects whether anything was updated that calls for choosing the thumbnail again.
    bool changed = false;
    // A default device takes its uid and names from the constants, and only while one of them is
    // empty. Its formats further down still come from the hardware that is the default at this
    // moment.
    if (defaultInput_ || defaultOutput_) {
        if (deviceUID().isEmpty() || MirxName().isEmpty() || deviceName().isEmpty()) {
            setDeviceUID(defaultInput_ ? kDefaultInputUID : kDefaultOutputUID);
            setDeviceName(defaultInput_ ? kSystemInput : kSystemOutput);
            setMirxName(defaultInput_ ? kSystemInput : kSystemOutput);
            changed = true;
        }
    } else if (sys) {
        virtualDevice_.store(sys->info.virtualDevice);
        {
            std::lock_guard g(unitLock_);
            sysfsPath_ = sys->info.sysfsPath;
        }
        if (deviceUID().isEmpty()) {
            setDeviceUID(sys->info.uid);
            changed = true;
        }
        const QString name = deviceName();
        // An empty name from the backend does not replace a known one. The unique name is asked
        // for again only when the device's own name has changed.
        if (name.isEmpty() || (!sys->info.name.isEmpty() && sys->info.name != name)) {
            setDeviceName(sys->info.name);
            setMirxName(PLAudioManager::defaultManager().uniqueNameForDeviceNamed(sys->info.name));
            changed = true;
        }
    }

    const std::optional<PLAudioFormat> in = sys ? formatOf(sys->info, true) : std::nullopt;
    const std::optional<PLAudioFormat> haveIn = inputFormat();
    bool newInput = false, newOutput = false;
    // Only a format that exists and differs is stored, so a refresh that finds the same format
    // leaves a running stream undisturbed.
    if (in && (!haveIn || !PLAudioFormatIsEqual(*haveIn, *in))) {
        setInputFormat(in);
        changed = newInput = true;
    }
    // The expected count is 0 without an input format, the system's buffer size before a unit
    // exists, and the unit's own limit after that.
    uint32_t inFrames = 0;
    if (inputFormat()) {
        const auto unit = auInput();
        inFrames = unit ? unit->maxFrames() : PLAudioHardwareSystem::kIOBufferFrames;
    }
    if (inFrames != expectedMaxInputFrameCount()) {
        setExpectedMaxInputFrameCount(inFrames);
        changed = true;
    }
    const std::optional<PLAudioFormat> out = sys ? formatOf(sys->info, false) : std::nullopt;
    const std::optional<PLAudioFormat> haveOut = outputFormat();
    if (out && (!haveOut || !PLAudioFormatIsEqual(*haveOut, *out))) {
        setOutputFormat(out);
        setExpectedMaxOutputFrameCount(outputFormat() ? 512 : 0);
        changed = newOutput = true;
    }
    // A unit is made for one format: a new one is made for the new format, and a running side
    // goes on with it.
    if (newInput && auInput()) {
        // Read before stopInput, which clears the flag. The old unit must also be dropped before
        // the restart, as startInput makes a unit only when there is none and would otherwise go
        // on with the old format.
        const bool running = inputRunning();
        stopInput();
        setAuInput(nullptr);
        if (running)
            startInput();
    }
    // The same sequence as for input: remember, stop, drop, restart.
    if (newOutput && auOutput()) {
        const bool running = outputRunning();
        stopOutput();
        setAuOutput(nullptr);
        if (running)
            startOutput();
    }

    if (!changed)
        return;
    // Both sides together are tested first. A virtual device with inputs only gets the waveform,
    // while one with outputs only gets the speaker like any other.
    const bool ins = channelsOf(inputFormat()) > 0, outs = channelsOf(outputFormat()) > 0;
    const bool isVirtual = sys && sys->info.virtualDevice;
    QString image;
    if (ins && outs)
        image = isVirtual ? QStringLiteral("waveform") : QStringLiteral("audio.jack.stereo");
    else if (ins)
        image = isVirtual ? QStringLiteral("waveform") : QStringLiteral("microphone");
    else if (outs)
        image = QStringLiteral("speaker.wave");
    if (image.isEmpty())
        return;   // the thumbnail stays
    {
        // thumbnailName() can be called from elsewhere, so the name is written under the lock that
        // it reads with.
        std::lock_guard g(unitLock_);
        thumbnailName_ = image;
    }
    setDeviceThumbnail(PLImageNamed(image, kThumbnailSize));
}

void PLAudioHardwareDevice::startInput()
{
    if (inputRunning())
        return;
    std::shared_ptr<PLAudioHardwareUnit> unit;
    {
        // Looking for the unit and making it happen under one lock, so two callers cannot each
        // make one. The unit is started after the lock is released; the local shared pointer keeps
        // it alive meanwhile.
        std::lock_guard g(unitLock_);
        const std::optional<PLAudioFormat> f = inputFormat();
        // A default device passes no uid to the backend, because the constant it carries is not
        // one the backend lists.
        if (!auInput_ && channelsOf(f) > 0)
            auInput_ = std::make_shared<PLAudioHardwareUnit>(system_->backend(), defaultInput_ ? QString() : system_->uidOfID(deviceID_),
                                                             true, *f);
        unit = auInput_;
    }
    if (!unit)
        return;
    // The unit lives no longer than the device, which it calls: a plain pointer.
    PLAudioHardwareDevice* self = this;
    // The flag takes the result of the start, so a stream that did not open leaves the side
    // stopped and a later call can try again with the same unit.
    setInputRunning(unit->startInput([self](const PLAudioPCMBuffer& buffer, const PLAudioTime& time) {
        // Both calls run on the stream's thread. The buffer is refilled for the next piece, so its
        // contents hold only until they return.
        self->pushAudioBufferToInputDelegates(&buffer, &time);
        self->convertAndPushCMSampleRefToInputDelegatesFromAudioBuffer(&buffer, &time);
    }));
}

// The unit is kept, so the next start reuses it and its buffer.
void PLAudioHardwareDevice::stopInput()
{
    if (!inputRunning())
        return;
    if (const auto unit = auInput()) {
        unit->stop();
        setInputRunning(false);
    }
}

void PLAudioHardwareDevice::startOutput()
{
    // Logged before the running check, so a start that has no effect shows in the log too.
    PLLog("%s - %s - %s", "-[PLAudioHardwareDevice startOutput]", PLLogBounded(MirxName()).constData(),
          PLLogBounded(deviceUID()).constData());
    if (outputRunning())
        return;
    std::shared_ptr<PLAudioHardwareUnit> unit;
    {
        // As in startInput, one lock covers both the look and the making, and the unit starts
        // outside it.
        std::lock_guard g(unitLock_);
        const std::optional<PLAudioFormat> f = outputFormat();
        if (!auOutput_ && channelsOf(f) > 0)
            auOutput_ = std::make_shared<PLAudioHardwareUnit>(system_->backend(),
                                                              defaultOutput_ ? QString() : system_->uidOfID(deviceID_), false, *f);
        unit = auOutput_;
    }
    if (!unit)
        return;
    PLAudioHardwareDevice* self = this;
    // The delegates the callback saw go with the callback, when the unit stops.
    setOutputRunning(unit->startOutput([self, seen = OutputDelegatesSeen()](PLAudioPCMBuffer& buffer, const PLAudioTime& time) mutable {
        self->pullAudioBufferFromOutputDelegates(&buffer, &time, seen);
    }));
}

void PLAudioHardwareDevice::stopOutput()
{
    PLLog("%s - %s - %s", "-[PLAudioHardwareDevice stopOutput]", PLLogBounded(MirxName()).constData(),
          PLLogBounded(deviceUID()).constData());
    if (!outputRunning())
        return;
    // The unit is stopped before the flag is cleared, so the side does not count as stopped while
    // callbacks may still ask the delegates for audio.
    if (const auto unit = auOutput()) {
        unit->stop();
        setOutputRunning(false);
    }
}

QString PLAudioHardwareDevice::deviceTypeName() const
{
    // Tested first, so a default device is listed under its own heading even when the hardware
    // behind it is virtual.
    if (defaultInput_ || defaultOutput_)
        return QStringLiteral("Defaults");
    return virtualDevice() ? QStringLiteral("Virtual Devices") : QStringLiteral("Audio Inputs");
}

qint64 PLAudioHardwareDevice::deviceListingPriority() const { return defaultInput_ || defaultOutput_ ? -2 : 0; }

QString PLAudioHardwareDevice::deviceToolTip() const
{
    if (defaultInput_)
        return QStringLiteral("Whichever input is the system's default.");
    if (defaultOutput_)
        return QStringLiteral("Whichever output is the system's default.");
    return toolTipWithLead(virtualDevice() ? QStringLiteral("A software audio device.")
                                           : QStringLiteral("An audio input connected to this computer."));
}

// The caller gets a share in the unit, which therefore stays alive during the caller's use even if
// the device replaces it.
std::shared_ptr<PLAudioHardwareUnit> PLAudioHardwareDevice::auInput() const
{
    std::lock_guard g(unitLock_);
    return auInput_;
}

// The old unit is released while unitLock_ is held, and if this was the last share its destructor
// stops the stream there. refreshDescription therefore stops the side before it calls this.
void PLAudioHardwareDevice::setAuInput(std::shared_ptr<PLAudioHardwareUnit> unit)
{
    std::lock_guard g(unitLock_);
    auInput_ = std::move(unit);
}

std::shared_ptr<PLAudioHardwareUnit> PLAudioHardwareDevice::auOutput() const
{
    std::lock_guard g(unitLock_);
    return auOutput_;
}

// The same holds here as for setAuInput: stop the output first, then replace the unit.
void PLAudioHardwareDevice::setAuOutput(std::shared_ptr<PLAudioHardwareUnit> unit)
{
    std::lock_guard g(unitLock_);
    auOutput_ = std::move(unit);
}

// Empty until a refresh has found a side with channels; after that the last chosen name stays.
QString PLAudioHardwareDevice::thumbnailName() const
{
    std::lock_guard g(unitLock_);
    return thumbnailName_;
}
