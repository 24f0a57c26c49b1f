/*
 * Lists, opens and creates ALSA MIDI ports through RtMidi. Two clients without ports serve for
 * listing, while each opened connection gets a client of its own and may outlive the backend.
 * refreshAvailability must succeed once before listing or opening gives anything, because the
 * other calls only read the flag it sets. Incoming bytes go from RtMidi's callback straight to the
 * caller's sink; outgoing bytes pass through one scheduler shared by all outputs. The open calls
 * turn an RtMidiError into a log line and null.
 */
#include "platform/midi/PLMIDIAlsaBackend.h"

#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"
#include "platform/basics/PLLogLimiter.h"
#include "platform/midi/PLMIDIOutputScheduler.h"

#include <RtMidi.h>

#include <QRegularExpression>
#include <QStringList>
#include <chrono>
#include <mutex>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
// Shortest time between two attempts to reach ALSA, so that frequent refresh calls stay cheap
// while it is missing.
constexpr auto kRetry = std::chrono::seconds(10);
constexpr const char* kDevice = "/dev/snd/seq";

// Serves as RtMidi's error callback and is also called from the catch blocks here, so both share
// one limiter and a failing port cannot flood the log.
void rtMidiErrorCallback(RtMidiError::Type, const std::string& text, void*)
{
    static PLLogLimiter limiter(8, std::chrono::seconds(60), std::chrono::seconds(1));
    std::uint64_t left = 0;
    if (!limiter.admit(0, Clock::now(), &left))
        return;
    if (left)
        PLLog("PLMIDI: RtMidi: %s (%llu more left out)", PLLogBoundedUtf8(text).constData(),
              static_cast<unsigned long long>(left));
    else
        PLLog("PLMIDI: RtMidi: %s", PLLogBoundedUtf8(text).constData());
}

// Kept on the heap of its own, because RtMidi holds a raw pointer to it that must stay valid for
// the life of the input.
struct InputContext {
    PLMIDIBytesSink sink;
};

// Called by RtMidi on its own input thread, so the sink runs there too. The bytes belong to RtMidi
// and are lent for the call: a sink that keeps them must copy them. The time stamp is not passed
// on.
void rtMidiInputCallback(double, std::vector<unsigned char>* message, void* user)
{
    auto* c = static_cast<InputContext*>(user);
    if (c && message && !message->empty())
        c->sink(message->data(), message->size());
}

class RtInput : public PLMIDIInputConnection {
public:
    std::unique_ptr<InputContext> context;   // outlives `in`, which is destroyed first
    std::unique_ptr<RtMidiIn> in;
    // RtMidi may call back until the input is gone, so it goes while the context still exists. An
    // exception leaving a destructor would end the program, hence the catch.
    ~RtInput() override
    {
        try {
            in.reset();
        } catch (const RtMidiError& e) {
            rtMidiErrorCallback(e.getType(), e.getMessage(), nullptr);
        }
    }
};

// RtMidi sends at once, so stamped messages wait in the backend's scheduler until their time.
class RtOutput : public PLMIDIOutputConnection {
public:
    std::unique_ptr<RtMidiOut> out;
    // Shared with the backend, so a connection can still send after the backend is destroyed.
    std::shared_ptr<PLMIDIOutputScheduler> scheduler;
    std::uint64_t target = 0;
    std::mutex sendLock;   // the caller's thread and the scheduler's

    // The lambda keeps a plain pointer to this object, which therefore must not move and must
    // remove its target before it dies. Called before `out` exists; sendNow answers false until
    // then.
    void schedule(std::shared_ptr<PLMIDIOutputScheduler> s)
    {
        scheduler = std::move(s);
        target = scheduler->addTarget([this](const unsigned char* bytes, std::size_t count) { return sendNow(bytes, count); });
    }
    // The one place that hands bytes to RtMidi, reached from the scheduler or directly when there
    // is none. False for empty input or a failed send.
    bool sendNow(const unsigned char* bytes, std::size_t count)
    {
        std::lock_guard g(sendLock);
        if (!out || !bytes || !count)
            return false;
        try {
            out->sendMessage(bytes, count);
            return true;
        } catch (const RtMidiError& e) {
            rtMidiErrorCallback(e.getType(), e.getMessage(), nullptr);
            return false;
        }
    }
    bool send(const unsigned char* bytes, std::size_t count) override { return sendAt(bytes, count, 0); }
    bool sendAt(const unsigned char* bytes, std::size_t count, std::uint64_t hostNanoseconds) override
    {
        // Without a scheduler the time stamp is ignored and the message goes out at once.
        return scheduler ? scheduler->sendAt(target, bytes, count, hostNanoseconds) : sendNow(bytes, count);
    }
    ~RtOutput() override
    {
        // Has to come before out.reset(): the scheduler's thread could otherwise call sendNow
        // while the port is being torn down.
        if (scheduler)
            scheduler->removeTarget(target);   // nothing of it is sent after this
        try {
            out.reset();
        } catch (const RtMidiError& e) {
            rtMidiErrorCallback(e.getType(), e.getMessage(), nullptr);
        }
    }
};

// RtMidi opens by index in a list it reads again. The id carries the client and port numbers,
// so a port that moved is found again here; the window left inside RtMidi is short.
int indexOfPort(RtMidi& r, const QString& id)
{
    const std::string want = id.toStdString();
    // The list is read from the same RtMidi object that will open the port, since an index means
    // nothing outside the list it came from.
    const unsigned n = r.getPortCount();
    for (unsigned i = 0; i < n; ++i)
        if (r.getPortName(i) == want)
            return int(i);
    return -1;
}

// A client of the program's name for one port, reporting RtMidi's errors. Throws RtMidiError.
std::unique_ptr<RtInput> newInput(const std::string& client, PLMIDIBytesSink sink)
{
    auto c = std::make_unique<RtInput>();
    c->context = std::make_unique<InputContext>(InputContext{std::move(sink)});
    c->in = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, client);
    // Once this is set, RtMidi reports errors to the callback instead of throwing them. A failure
    // in the constructor above still throws, and the half-made connection is freed on the way out.
    c->in->setErrorCallback(rtMidiErrorCallback);
    return c;
}

// Every message but active sensing goes to the sink, once the port is open.
void startListening(RtInput& c)
{
    c.in->ignoreTypes(false, false, true);   // keep system exclusive and timing, not active sensing
    c.in->setCallback(rtMidiInputCallback, c.context.get());
}

// As newInput. Throws RtMidiError.
std::unique_ptr<RtOutput> newOutput(const std::string& client, std::shared_ptr<PLMIDIOutputScheduler> scheduler)
{
    auto c = std::make_unique<RtOutput>();
    // If making the RtMidiOut throws, the destructor of the connection takes this target out
    // again.
    c->schedule(std::move(scheduler));
    c->out = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, client);
    c->out->setErrorCallback(rtMidiErrorCallback);
    return c;
}

void logCannotMake(const QString& name, const RtMidiError& e)
{
    PLLog("PLMIDI: ALSA port \"%s\" cannot be made: %s",
          PLLogBounded(name).constData(), PLLogBoundedUtf8(e.what()).constData());
}

} // namespace

// State behind the public calls. Its methods do not lock: the public methods take the lock around
// them.
struct PLMIDIAlsaBackend::Impl {
    // Also used to leave the program's own ports out of the lists.
    QString client;
    std::string clientStd;
    const std::shared_ptr<PLMIDIOutputScheduler> scheduler = std::make_shared<PLMIDIOutputScheduler>();

    mutable std::mutex lock;   // everything below
    bool available = false;
    bool reportedMissing = false;
    std::uint64_t generation = 0;
    // Tells whether lastAttempt means anything. A default time point could lie less than kRetry
    // before now soon after a start, and the first attempt would be refused.
    bool attempted = false;
    Clock::time_point lastAttempt{};
    // Two clients without ports, only for listing.
    std::unique_ptr<RtMidiIn> probeIn;
    std::unique_ptr<RtMidiOut> probeOut;

    // Drops both probes, since the first may already exist when making the second throws. The flag
    // keeps repeated failures from logging the same thing at every retry.
    void missing(const char* why)
    {
        probeIn.reset();
        probeOut.reset();
        if (available || !reportedMissing)
            PLLog("PLMIDI: ALSA MIDI not available (%s)", why);
        available = false;
        reportedMissing = true;
    }

    bool refresh()
    {
        // Once available, it stays so, and later calls end here without touching the device.
        if (available)
            return true;
        const auto now = Clock::now();
        // After a failure at 0 s, a call at 4 s returns false at once and a call at 10 s tries
        // again.
        if (attempted && now - lastAttempt < kRetry)
            return false;
        attempted = true;
        lastAttempt = now;
        // Looked at first: without the device alsa-lib would complain on every attempt.
        if (::access(kDevice, R_OK | W_OK) != 0) {
            missing("no ALSA sequencer device");
            return false;
        }
        try {
            probeIn = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, clientStd);
            probeOut = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, clientStd);
            probeIn->setErrorCallback(rtMidiErrorCallback);
            probeOut->setErrorCallback(rtMidiErrorCallback);
        } catch (const RtMidiError& e) {
            missing(e.what());
            return false;
        }
        available = true;
        reportedMissing = false;
        // Raised only after both probes exist, so a caller that sees a new number can list ports
        // straight away.
        ++generation;
        return true;
    }

    QList<PLMIDIPortInfo> list(bool sources)
    {
        QList<PLMIDIPortInfo> out;
        if (!available)
            return out;
        // Names are gathered before they are parsed; if RtMidi throws midway, those read so far
        // are still listed.
        QStringList names;
        try {
            RtMidi& r = sources ? static_cast<RtMidi&>(*probeIn) : static_cast<RtMidi&>(*probeOut);
            const unsigned n = r.getPortCount();
            for (unsigned i = 0; i < n; ++i)
                names.append(QString::fromStdString(r.getPortName(i)));
        } catch (const RtMidiError& e) {
            rtMidiErrorCallback(e.getType(), e.getMessage(), nullptr);
        }
        for (const QString& n : names) {
            PLMIDIPortInfo info;
            // Skips names that cannot be split, and ports whose device is this client's name, so
            // that the program does not offer its own ports to itself.
            if (splitPortName(n, &info) && info.device != client)
                out.append(info);
        }
        return out;
    }
};

// Opens nothing: the backend is unavailable until refreshAvailability has succeeded.
PLMIDIAlsaBackend::PLMIDIAlsaBackend(const QString& clientName) : d_(std::make_unique<Impl>())
{
    d_->client = clientName.isEmpty() ? QStringLiteral("Mirx6") : clientName;
    d_->clientStd = d_->client.toStdString();
}

PLMIDIAlsaBackend::~PLMIDIAlsaBackend()
{
    std::lock_guard g(d_->lock);
    d_->probeIn.reset();
    d_->probeOut.reset();
}

// Meant to be called repeatedly; the waiting time between attempts is kept inside.
bool PLMIDIAlsaBackend::refreshAvailability()
{
    std::lock_guard g(d_->lock);
    return d_->refresh();
}

bool PLMIDIAlsaBackend::isAvailable() const
{
    std::lock_guard g(d_->lock);
    return d_->available;
}

// Stays 0 until ALSA is first reached; comparing it with an earlier value shows that ports should
// be listed anew.
std::uint64_t PLMIDIAlsaBackend::generation() const
{
    std::lock_guard g(d_->lock);
    return d_->generation;
}

QList<PLMIDIPortInfo> PLMIDIAlsaBackend::sources()
{
    std::lock_guard g(d_->lock);
    return d_->list(true);
}

QList<PLMIDIPortInfo> PLMIDIAlsaBackend::destinations()
{
    std::lock_guard g(d_->lock);
    return d_->list(false);
}

// Null when ALSA is unavailable, the sink is empty, the port is gone or it cannot be opened. The
// lock is held only for the availability check; the client name used afterwards does not change
// after construction.
std::unique_ptr<PLMIDIInputConnection> PLMIDIAlsaBackend::openSource(const PLMIDIPortInfo& port, PLMIDIBytesSink sink)
{
    if (!isAvailable() || !sink)
        return nullptr;
    try {
        auto c = newInput(d_->clientStd, std::move(sink));
        const int index = indexOfPort(*c->in, port.id);
        if (index < 0) {
            PLLog("PLMIDI: ALSA source %s is gone", PLLogBounded(port.id).constData());
            return nullptr;
        }
        // Set before the port opens, because RtMidi would put messages that arrive without a
        // callback into its own queue, where nobody reads them.
        startListening(*c);
        c->in->openPort(unsigned(index), "input");
        // With the error callback set, a failed openPort may return normally, so its success has
        // to be asked for.
        if (!c->in->isPortOpen()) {
            PLLog("PLMIDI: ALSA source %s cannot be opened", PLLogBounded(port.id).constData());
            return nullptr;
        }
        return c;
    } catch (const RtMidiError& e) {
        PLLog("PLMIDI: ALSA source %s cannot be opened: %s",
              PLLogBounded(port.id).constData(), PLLogBoundedUtf8(e.what()).constData());
        return nullptr;
    }
}

// Works as openSource does, except that the connection is tied to the shared scheduler. Returning
// null on the way destroys it and so removes its target.
std::unique_ptr<PLMIDIOutputConnection> PLMIDIAlsaBackend::openDestination(const PLMIDIPortInfo& port)
{
    if (!isAvailable())
        return nullptr;
    try {
        auto c = newOutput(d_->clientStd, d_->scheduler);
        const int index = indexOfPort(*c->out, port.id);
        if (index < 0) {
            PLLog("PLMIDI: ALSA destination %s is gone", PLLogBounded(port.id).constData());
            return nullptr;
        }
        c->out->openPort(unsigned(index), "output");
        if (!c->out->isPortOpen()) {
            PLLog("PLMIDI: ALSA destination %s cannot be opened", PLLogBounded(port.id).constData());
            return nullptr;
        }
        return c;
    } catch (const RtMidiError& e) {
        PLLog("PLMIDI: ALSA destination %s cannot be opened: %s", PLLogBounded(port.id).constData(),
              PLLogBoundedUtf8(e.what()).constData());
        return nullptr;
    }
}

// Makes a port that other programs connect to, so there is no index to look up. Listening starts
// first, as in openSource.
std::unique_ptr<PLMIDIInputConnection> PLMIDIAlsaBackend::openVirtualSource(const QString& name, PLMIDIBytesSink sink)
{
    if (!isAvailable() || !sink)
        return nullptr;
    try {
        auto c = newInput(d_->clientStd, std::move(sink));
        startListening(*c);
        c->in->openVirtualPort(name.toStdString());
        return c;
    } catch (const RtMidiError& e) {
        logCannotMake(name, e);
        return nullptr;
    }
}

// Makes an output port of the program's own; messages written to it pass through the shared
// scheduler like those to an opened destination.
std::unique_ptr<PLMIDIOutputConnection> PLMIDIAlsaBackend::openVirtualDestination(const QString& name)
{
    if (!isAvailable())
        return nullptr;
    try {
        auto c = newOutput(d_->clientStd, d_->scheduler);
        c->out->openVirtualPort(name.toStdString());
        return c;
    } catch (const RtMidiError& e) {
        logCannotMake(name, e);
        return nullptr;
    }
}

// Reads "Synth:Port 1 20:0" as a port name followed by its address. False when the name does not
// parse, and also when out is null.
bool PLMIDIAlsaBackend::splitPortName(const QString& rtMidiName, PLMIDIPortInfo* out)
{
    // Takes off only digits, colon, digits at the very end after white space, so the "1" in "Port
    // 1 20:0" stays. Static, so the pattern is compiled once.
    static const QRegularExpression address(QStringLiteral("\\s+\\d+:\\d+$"));
    QString s = rtMidiName.trimmed();
    s.remove(address);
    // Gets both forms: the full name with the address and the shortened one.
    const auto info = PLMIDIPortInfo::fromClientPortName(rtMidiName, s);
    if (!info || !out)
        return false;
    *out = *info;
    return true;
}
