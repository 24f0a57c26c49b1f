/*
 * Lists and opens the MIDI ports of one system, ALSA or JACK. Impl keeps the probe clients used
 * for listing: refresh() opens them, and lost() or the destructor closes them.
 * refreshAvailability() has to succeed before the lists hold ports or an open call gets past
 * isAvailable(). An opened port owns an RtMidi client of its own, separate from the probes, and
 * passes input straight to its sink. Errors reported through callbacks go through one shared log
 * limiter, while a failed open is logged directly.
 */
#include "platform/midi/PLMIDIRtBackend.h"

#include "platform/foundation/PLLog.h"
#include "platform/midi/PLMIDILogLimiter.h"

#include <RtMidi.h>
#include <jack/jack.h>

#include <QRegularExpression>
#include <atomic>
#include <chrono>
#include <mutex>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kJackRetry = std::chrono::seconds(5);
constexpr auto kAlsaRetry = std::chrono::seconds(10);
constexpr const char* kAlsaDevice = "/dev/snd/seq";

// Shared by both backends and all connections. As a local static it is made on first use, and the
// language makes that happen once even if callbacks on several threads get here together.
PLMIDILogLimiter& logLimiter()
{
    static PLMIDILogLimiter l;
    return l;
}

enum LogKind { kRtMidiError = 0, kJackError = 1 };

void limitedLog(int kind, const char* what, const std::string& text)
{
    std::uint64_t left = 0;
    if (!logLimiter().admit(kind, Clock::now(), &left))
        return;
    if (left)
        PLLog("PLMIDI: %s: %s (%llu more left out)", what, text.c_str(), static_cast<unsigned long long>(left));
    else
        PLLog("PLMIDI: %s: %s", what, text.c_str());
}

// Once this is set on a client, RtMidi hands its errors here instead of throwing them. Code after
// setErrorCallback() therefore cannot rely on exceptions alone to notice a failure.
void rtMidiErrorCallback(RtMidiError::Type, const std::string& text, void*)
{
    limitedLog(kRtMidiError, "RtMidi", text);
}

// libjack reports to one process-wide function; our own look for a server is expected to fail
// while none runs, so its complaints on that thread are not logged.
thread_local bool lookingForJackServer = false;

// The flag is per thread, so errors that JACK reports on other threads during a look for the
// server are still logged. A null text becomes an empty string, as std::string cannot be built
// from a null pointer.
void jackErrorFunction(const char* text)
{
    if (!lookingForJackServer)
        limitedLog(kJackError, "JACK", text ? std::string(text) : std::string());
}

void installJackErrorFunction()
{
    static std::once_flag once;
    std::call_once(once, [] { jack_set_error_function(jackErrorFunction); });
}

// Its address is the user pointer of the input callback, so it must stay in place for as long as
// the RtMidiIn can call back.
struct InputContext {
    PLMIDIBytesSink sink;
};

// The first argument, RtMidi's time since the previous message, is not used. The bytes belong to
// RtMidi and are good only during the call, so a sink that needs them later has to copy them.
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
    ~RtInput() override
    {
        try {
            in.reset();
        } catch (const RtMidiError& e) {
            limitedLog(kRtMidiError, "RtMidi", e.getMessage());
        }
    }
};

class RtOutput : public PLMIDIOutputConnection {
public:
    std::unique_ptr<RtMidiOut> out;
    // True means that RtMidi took the bytes without throwing, not that a device received them.
    bool send(const unsigned char* bytes, std::size_t count) override
    {
        if (!out || !bytes || !count)
            return false;
        try {
            out->sendMessage(bytes, count);
            return true;
        } catch (const RtMidiError& e) {
            limitedLog(kRtMidiError, "RtMidi", e.getMessage());
            return false;
        }
    }
    ~RtOutput() override
    {
        try {
            out.reset();
        } catch (const RtMidiError& e) {
            limitedLog(kRtMidiError, "RtMidi", e.getMessage());
        }
    }
};

// RtMidi opens ports by index, and indexes shift as ports come and go. The full name is therefore
// looked up on the very client that will open the port, just before it does. Of several ports with
// the same name the first is taken; -1 means the port is gone.
int indexOfPort(RtMidi& r, const QString& id)
{
    const std::string want = id.toStdString();
    const unsigned n = r.getPortCount();
    for (unsigned i = 0; i < n; ++i)
        if (r.getPortName(i) == want)
            return int(i);
    return -1;
}

} // namespace

struct PLMIDIRtBackend::Impl {
    // api, client and clientStd are written only by the constructor, so they are read without the
    // lock.
    Api api;
    QString client;
    std::string clientStd;

    mutable std::mutex lock;   // everything below
    bool available = false;
    bool reportedMissing = false;
    // Counts successful openings, 0 before the first. A caller comparing values can notice that
    // the system went and came back between two looks.
    std::uint64_t generation = 0;
    bool attempted = false;
    Clock::time_point lastAttempt{};
    // ALSA: two clients without ports, only for listing.
    std::unique_ptr<RtMidiIn> alsaProbeIn;
    std::unique_ptr<RtMidiOut> alsaProbeOut;
    // JACK: one plain client for listing and for noticing that the server went away.
    jack_client_t* jackProbe = nullptr;
    std::atomic<bool> jackLost{false};

    RtMidi::Api rtApi() const { return api == Api::ALSA ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK; }
    const char* name() const { return api == Api::ALSA ? "ALSA" : "JACK"; }

    // JACK calls this from a thread of its own, so it only raises an atomic flag; refresh() closes
    // the client later, under the lock.
    static void onJackShutdown(void* arg) { static_cast<Impl*>(arg)->jackLost.store(true); }

    void closeProbes()
    {
        alsaProbeIn.reset();
        alsaProbeOut.reset();
        if (jackProbe) {
            // Closing a client whose server has died can make libjack complain, so this thread's
            // messages are held back here as well.
            lookingForJackServer = true;
            jack_client_close(jackProbe);
            lookingForJackServer = false;
            jackProbe = nullptr;
        }
    }

    // Closing the probes also clears up a half-made ALSA pair, when the input client was made and
    // the output client threw. The log line appears on the first failure or when an available
    // system goes; later failures find available false and reportedMissing true and stay silent
    // until a success resets them.
    void lost(const char* why)
    {
        closeProbes();
        if (available || !reportedMissing)
            PLLog("PLMIDI: %s MIDI not available (%s)", name(), why);
        available = false;
        reportedMissing = true;
    }

    bool tryOpenAlsa()
    {
        // Asked first, so that while the device is missing no RtMidi client is made and RtMidi has
        // nothing to report.
        if (::access(kAlsaDevice, R_OK | W_OK) != 0) {
            lost("no ALSA sequencer device");
            return false;
        }
        try {
            alsaProbeIn = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, clientStd);
            alsaProbeOut = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, clientStd);
            // Errors up to here are thrown by the constructors and end in lost(); from here on
            // they go to the log.
            alsaProbeIn->setErrorCallback(rtMidiErrorCallback);
            alsaProbeOut->setErrorCallback(rtMidiErrorCallback);
        } catch (const RtMidiError& e) {
            lost(e.what());
            return false;
        }
        return true;
    }

    bool tryOpenJack()
    {
        // Has to come before the open, whose complaints would otherwise go to libjack's default
        // output.
        installJackErrorFunction();
        jack_status_t status{};
        lookingForJackServer = true;
        // With JackNoStartServer the call fails when no server runs, rather than launching one.
        jackProbe = jack_client_open(clientStd.c_str(), JackNoStartServer, &status);
        lookingForJackServer = false;
        if (!jackProbe) {
            lost("no JACK server");
            return false;
        }
        // Cleared before the shutdown callback is registered; the other way round, a shutdown
        // reported at once could be wiped out.
        jackLost.store(false);
        jack_on_shutdown(jackProbe, &Impl::onJackShutdown, this);
        return true;
    }

    // Under `lock`.
    bool refresh()
    {
        // Only JACK can go from available to lost here; ALSA stays available once it has been
        // opened. After a loss the code goes on to the retry check, so the same call may already
        // reconnect.
        if (available) {
            if (api == Api::JACK && jackLost.load()) {
                lost("the JACK server stopped");
            } else {
                return true;
            }
        }
        const auto now = Clock::now();
        // The wait runs from the last attempt, whether it worked or not. A JACK server found at 0
        // s and lost at 2 s is looked for again from 5 s on, while one lost after an hour is
        // looked for at once. attempted lets the very first call through whatever lastAttempt
        // holds.
        if (attempted && now - lastAttempt < (api == Api::JACK ? kJackRetry : kAlsaRetry))
            return false;
        attempted = true;
        lastAttempt = now;
        if (!(api == Api::ALSA ? tryOpenAlsa() : tryOpenJack()))
            return false;
        available = true;
        reportedMissing = false;
        ++generation;
        return true;
    }

    QList<PLMIDIPortInfo> list(bool sources)
    {
        QList<PLMIDIPortInfo> out;
        // While the system is unavailable the probes are null, so nothing below may touch them.
        if (!available)
            return out;
        const bool jack = api == Api::JACK;
        QStringList names;
        if (jack) {
            // Directions are seen from the other program: a port it outputs on is a source here.
            // The answer is null when no port matches, otherwise an array ended by a null pointer
            // that must be released with jack_free.
            const char** ports = jack_get_ports(jackProbe, nullptr, JACK_DEFAULT_MIDI_TYPE,
                                                sources ? JackPortIsOutput : JackPortIsInput);
            for (const char** p = ports; p && *p; ++p)
                names.append(QString::fromUtf8(*p));
            if (ports)
                jack_free(ports);
        } else {
            try {
                RtMidi& r = sources ? static_cast<RtMidi&>(*alsaProbeIn) : static_cast<RtMidi&>(*alsaProbeOut);
                const unsigned n = r.getPortCount();
                for (unsigned i = 0; i < n; ++i)
                    names.append(QString::fromStdString(r.getPortName(i)));
            } catch (const RtMidiError& e) {
                // The names read before the error are still listed.
                limitedLog(kRtMidiError, "RtMidi", e.getMessage());
            }
        }
        for (const QString& n : names) {
            PLMIDIPortInfo info;
            // The name is split first because the check for own ports needs the device part. Only
            // ALSA names carry an address to strip.
            if (splitPortName(n, !jack, &info) && !isOwnClient(info.device, client, jack))
                out.append(info);
        }
        return out;
    }
};

// Opens nothing: isAvailable() answers false until refreshAvailability() has succeeded.
PLMIDIRtBackend::PLMIDIRtBackend(Api api, const QString& clientName) : d_(std::make_unique<Impl>())
{
    d_->api = api;
    d_->client = clientName.isEmpty() ? QStringLiteral("Mirx6") : clientName;
    d_->clientStd = d_->client.toStdString();
}

// Connections hold no pointer to the backend, so open ones may outlive it.
PLMIDIRtBackend::~PLMIDIRtBackend()
{
    std::lock_guard g(d_->lock);
    d_->closeProbes();
}

QList<std::shared_ptr<PLMIDIBackend>> PLMIDIRtBackend::systemBackends(const QString& clientName)
{
    return {std::make_shared<PLMIDIRtBackend>(Api::ALSA, clientName),
            std::make_shared<PLMIDIRtBackend>(Api::JACK, clientName)};
}

QString PLMIDIRtBackend::apiName() const
{
    return QString::fromLatin1(d_->name());
}

bool PLMIDIRtBackend::refreshAvailability()
{
    std::lock_guard g(d_->lock);
    return d_->refresh();
}

// Gives the result of the last refresh without looking again, so a JACK server that has just
// stopped still counts as available until the next one.
bool PLMIDIRtBackend::isAvailable() const
{
    std::lock_guard g(d_->lock);
    return d_->available;
}

std::uint64_t PLMIDIRtBackend::generation() const
{
    std::lock_guard g(d_->lock);
    return d_->generation;
}

QList<PLMIDIPortInfo> PLMIDIRtBackend::sources()
{
    std::lock_guard g(d_->lock);
    return d_->list(true);
}

QList<PLMIDIPortInfo> PLMIDIRtBackend::destinations()
{
    std::lock_guard g(d_->lock);
    return d_->list(false);
}

std::unique_ptr<PLMIDIInputConnection> PLMIDIRtBackend::openSource(const PLMIDIPortInfo& port, PLMIDIBytesSink sink)
{
    // The lock is held only inside isAvailable(), so the system may go away during the steps
    // below; they have to cope with that themselves.
    if (!isAvailable() || !sink)
        return nullptr;
    try {
        auto c = std::make_unique<RtInput>();
        c->context = std::make_unique<InputContext>(InputContext{std::move(sink)});
        c->in = std::make_unique<RtMidiIn>(d_->rtApi(), d_->clientStd);
        c->in->setErrorCallback(rtMidiErrorCallback);
        const int index = indexOfPort(*c->in, port.id);
        if (index < 0) {
            PLLog("PLMIDI: %s source %s is gone", d_->name(), qPrintable(port.id));
            return nullptr;
        }
        c->in->ignoreTypes(false, false, true);   // keep system exclusive and timing, not active sensing
        // Set before the port opens, so that the first message already goes to the sink and not
        // into RtMidi's own queue.
        c->in->setCallback(rtMidiInputCallback, c->context.get());
        c->in->openPort(unsigned(index), "input");
        // With the error callback set, a failed openPort() may return without throwing, so the
        // result is asked for.
        if (!c->in->isPortOpen()) {
            PLLog("PLMIDI: %s source %s cannot be opened", d_->name(), qPrintable(port.id));
            return nullptr;
        }
        return c;
    } catch (const RtMidiError& e) {
        PLLog("PLMIDI: %s source %s cannot be opened: %s", d_->name(), qPrintable(port.id), e.what());
        return nullptr;
    }
}

std::unique_ptr<PLMIDIOutputConnection> PLMIDIRtBackend::openDestination(const PLMIDIPortInfo& port)
{
    if (!isAvailable())
        return nullptr;
    try {
        auto c = std::make_unique<RtOutput>();
        c->out = std::make_unique<RtMidiOut>(d_->rtApi(), d_->clientStd);
        c->out->setErrorCallback(rtMidiErrorCallback);
        const int index = indexOfPort(*c->out, port.id);
        if (index < 0) {
            PLLog("PLMIDI: %s destination %s is gone", d_->name(), qPrintable(port.id));
            return nullptr;
        }
        c->out->openPort(unsigned(index), "output");
        if (!c->out->isPortOpen()) {
            PLLog("PLMIDI: %s destination %s cannot be opened", d_->name(), qPrintable(port.id));
            return nullptr;
        }
        return c;
    } catch (const RtMidiError& e) {
        PLLog("PLMIDI: %s destination %s cannot be opened: %s", d_->name(), qPrintable(port.id), e.what());
        return nullptr;
    }
}

// Makes an input port that other programs connect to and send into, so no index is looked up. Its
// client carries the program's name, which is how list() recognises the port and leaves it out.
std::unique_ptr<PLMIDIInputConnection> PLMIDIRtBackend::openVirtualSource(const QString& name, PLMIDIBytesSink sink)
{
    if (!isAvailable() || !sink)
        return nullptr;
    try {
        auto c = std::make_unique<RtInput>();
        c->context = std::make_unique<InputContext>(InputContext{std::move(sink)});
        c->in = std::make_unique<RtMidiIn>(d_->rtApi(), d_->clientStd);
        c->in->setErrorCallback(rtMidiErrorCallback);
        c->in->ignoreTypes(false, false, true);
        c->in->setCallback(rtMidiInputCallback, c->context.get());
        c->in->openVirtualPort(name.toStdString());
        return c;
    } catch (const RtMidiError& e) {
        PLLog("PLMIDI: %s port \"%s\" cannot be made: %s", d_->name(), qPrintable(name), e.what());
        return nullptr;
    }
}

// The counterpart: an output port that other programs connect to and read from.
std::unique_ptr<PLMIDIOutputConnection> PLMIDIRtBackend::openVirtualDestination(const QString& name)
{
    if (!isAvailable())
        return nullptr;
    try {
        auto c = std::make_unique<RtOutput>();
        c->out = std::make_unique<RtMidiOut>(d_->rtApi(), d_->clientStd);
        c->out->setErrorCallback(rtMidiErrorCallback);
        c->out->openVirtualPort(name.toStdString());
        return c;
    } catch (const RtMidiError& e) {
        PLLog("PLMIDI: %s port \"%s\" cannot be made: %s", d_->name(), qPrintable(name), e.what());
        return nullptr;
    }
}

// For ALSA, "Synth:Synth MIDI 1 20:0" loses " 20:0" and gives device "Synth" and name "Synth MIDI
// 1". The id keeps the name exactly as it came in, because indexOfPort() compares it with RtMidi's
// full name.
bool PLMIDIRtBackend::splitPortName(const QString& rtMidiName, bool alsa, PLMIDIPortInfo* out)
{
    QString s = rtMidiName.trimmed();
    if (alsa) {
        // Anchored at the end and needing a space before it, so digits around a colon elsewhere in
        // the name stay.
        static const QRegularExpression address(QStringLiteral("\\s+\\d+:\\d+$"));
        s.remove(address);
    }
    if (s.isEmpty() || !out)
        return false;
    const qsizetype colon = s.indexOf(QLatin1Char(':'));
    out->id = rtMidiName;
    // Without a colon, or with the first one at either end, the whole text serves as both device
    // and name. Otherwise the first colon divides, so "a:b:c" gives "a" and "b:c".
    if (colon <= 0 || colon == s.size() - 1) {
        out->device = s;
        out->name = s;
    } else {
        out->device = s.left(colon);
        out->name = s.mid(colon + 1);
    }
    return true;
}

bool PLMIDIRtBackend::isOwnClient(const QString& device, const QString& clientName, bool jack)
{
    // Enough for ALSA, where several clients may carry the same name.
    if (device == clientName)
        return true;
    if (!jack || !device.startsWith(clientName + QLatin1Char('-')))
        return false;
    // Skips the name and the dash: for "Mirx6-01" that is 6 characters, which leaves "01".
    const QStringView rest = QStringView(device).mid(clientName.size() + 1);
    // "Mirx6-" would otherwise pass the loop below, which finds no character to refuse.
    if (rest.isEmpty())
        return false;
    for (QChar c : rest)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}
