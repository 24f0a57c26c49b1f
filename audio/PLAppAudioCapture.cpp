/*
 * Captures the sound of applications, or of the system output, and delivers it as mixed blocks of
 * a fixed length. A capture's Core keeps one Source per stream: the stream's callback writes into
 * the source's ring and calls pump(), which sums the rings and hands the mix to the block
 * callback. refresh() compares the open sources with what the service lists now, closing and
 * opening the difference; the service triggers it through its change handlers when the backend
 * reports changed devices. Changes to the set are serialised by refreshLock, while setLock covers
 * the list itself and is only tried on capture threads.
 */
#include "audio/PLAppAudioCapture.h"

#include "platform/audio/PLAudioRingBuffer.h"
#include "platform/audio/PLPulseBackend.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLLogBounded.h"

#include <algorithm>
#include <vector>

namespace {

constexpr std::uint32_t kFrames = PLAppAudioCaptureService::kFrames;
constexpr int kChannels = PLAppAudioCaptureService::kChannels;
// A source further behind than this is dropped to catch up rather than adding latency.
constexpr std::size_t kMaxBacklog = 8 * kFrames;

// The stream's callback writes through a raw pointer to the ring, so the stream has to be gone
// first.
struct Source {
    QString id;
    std::unique_ptr<PLAudioRingBuffer> ring;
    std::unique_ptr<PLAudioStream> stream;   // closed before the ring goes
    ~Source() { stream.reset(); }
};

} // namespace

struct PLAppAudioCapture::Core {
    std::weak_ptr<PLAppAudioCaptureService> service;
    Kind kind = Kind::Application;
    qint64 processID = 0;
    PLAppAudioBlockCallback block;
    PLAppAudioCaptureService::Token token = 0;

    std::mutex refreshLock;   // one refresh at a time, and closed; never taken on a capture thread
    bool closed = false;
    std::mutex setLock;       // sources; try-locked by the capture threads
    std::vector<std::shared_ptr<Source>> sources;
    std::vector<float> mix = std::vector<float>(kFrames * kChannels);
    std::vector<float> part = std::vector<float>(kFrames * kChannels);

    // On a capture thread: sums whole blocks while one source is a block ahead (a single source
    // goes out as soon as a block is there). A busy set is left for the next callback.
    void pump()
    {
        std::unique_lock g(setLock, std::try_to_lock);
        if (!g.owns_lock() || sources.empty())
            return;
        // With several sources, one must be two blocks ahead before a block goes out, which gives
        // the others a block's time to deliver. If A holds 2 * kFrames and B half a block, the mix
        // is A's first block plus B's half, with silence from B after it; A then has one block
        // left and the loop ends.
        const std::size_t ready = sources.size() == 1 ? kFrames : 2 * kFrames;
        for (;;) {
            std::size_t most = 0;
            for (const auto& s : sources)
                most = std::max(most, s->ring->readableFrames());
            if (most < ready)
                return;
            std::fill(mix.begin(), mix.end(), 0.0f);
            for (const auto& s : sources) {
                const std::size_t n = std::min<std::size_t>(s->ring->readableFrames(), kFrames);
                if (!n)
                    continue;
                s->ring->read(part.data(), n);
                for (std::size_t i = 0; i < n * kChannels; ++i)
                    mix[i] += part[i];
                // Checked after the read: a source that still holds more than 8 blocks loses its
                // backlog, while the others keep theirs.
                if (s->ring->readableFrames() > kMaxBacklog)
                    s->ring->drop();
            }
            // Called with setLock held, so the callback must not call streamCount(), which takes
            // the same lock. The samples are in mix, which the next block overwrites.
            block(mix.data(), kFrames);
        }
    }

    std::shared_ptr<Source> openSource(PLAudioBackend& backend, const QString& id, bool monitor)
    {
        auto s = std::make_shared<Source>();
        s->id = id;
        // Twice the backlog limit, so a source can pass the limit and be noticed before its ring
        // is full.
        s->ring = std::make_unique<PLAudioRingBuffer>(kMaxBacklog * 2, kChannels);
        PLAudioStreamRequest r;
        r.channels = kChannels;
        r.sampleRate = PLAppAudioCaptureService::kSampleRate;
        PLAudioRingBuffer* ring = s->ring.get();
        // Holds bare pointers to the Core and the ring, so a source must be closed before either
        // goes. The callback may run before refresh() has added the source; its samples then wait
        // in the ring.
        PLAudioCaptureCallback capture = [this, ring](const float* samples, std::uint32_t frames, std::uint64_t) {
            ring->write(samples, frames);
            pump();
        };
        if (monitor) {
            r.deviceUID = id;
            s->stream = backend.openInput(r, std::move(capture));
        } else {
            s->stream = backend.openApplicationCapture(id, r, std::move(capture));
        }
        if (!s->stream) {
            PLLog("\t\tapp audio capture: \"%s\" cannot be opened", PLLogBounded(id).constData());
            return nullptr;
        }
        return s;
    }

    // Returns whether what was asked for is being captured. Sources that are still wanted keep
    // their streams, so their sound isn't interrupted by a change elsewhere.
    bool refresh()
    {
        std::lock_guard r(refreshLock);
        // A change handler may still hold the Core when its capture is destroyed; this keeps it
        // from opening streams that nobody would close.
        if (closed)
            return false;
        auto svc = service.lock();
        if (!svc || !svc->isAvailable()) {
            closeAll();
            return false;
        }
        QStringList wanted;
        const bool monitor = kind == Kind::SystemOutput;
        if (monitor) {
            const QString uid = svc->systemOutputMonitorUID();
            if (!uid.isEmpty())
                wanted << uid;
        } else {
            for (const PLRunningApplication& a : svc->applications())
                if (kind == Kind::OtherApplications || a.processID == processID)
                    wanted << a.streamIDs;
        }
        // Sources are moved out here and closed after setLock is released, as pump() delivers
        // nothing while the lock is held.
        std::vector<std::shared_ptr<Source>> gone;
        QStringList have;
        {
            std::lock_guard g(setLock);
            for (auto it = sources.begin(); it != sources.end();) {
                if (wanted.contains((*it)->id)) {
                    have << (*it)->id;
                    ++it;
                } else {
                    gone.push_back(std::move(*it));
                    it = sources.erase(it);
                }
            }
        }
        gone.clear();   // closes them outside the set's lock
        // Having no streams is a fair result for OtherApplications, but for one application or the
        // system output it means there is nothing to capture.
        bool ok = kind == Kind::OtherApplications || !wanted.isEmpty();
        for (const QString& id : wanted) {
            if (have.contains(id))
                continue;
            auto s = openSource(*svc->backend(), id, monitor);
            if (!s) {
                // One failure doesn't stop the rest. The id isn't in the set, so the next refresh
                // tries it again.
                ok = false;
                continue;
            }
            std::lock_guard g(setLock);
            sources.push_back(std::move(s));
        }
        return ok;
    }

    void closeAll()
    {
        // Declared before the guard, so it is destroyed after it and the streams close with
        // setLock released.
        std::vector<std::shared_ptr<Source>> gone;
        std::lock_guard g(setLock);
        gone.swap(sources);
    }
};

PLAppAudioCapture::PLAppAudioCapture(std::shared_ptr<Core> core) : core_(std::move(core)) {}

PLAppAudioCapture::~PLAppAudioCapture()
{
    // The handler goes before refreshLock is taken. removeChangeHandler() waits for a running
    // changed(), whose handler may itself be waiting for refreshLock in refresh(); holding that
    // lock here would deadlock the two.
    if (auto svc = core_->service.lock())
        svc->removeChangeHandler(core_->token);
    std::lock_guard r(core_->refreshLock);
    core_->closed = true;
    std::vector<std::shared_ptr<Source>> gone;
    {
        std::lock_guard g(core_->setLock);
        gone.swap(core_->sources);
    }
}

PLAppAudioCapture::Kind PLAppAudioCapture::kind() const { return core_->kind; }
qint64 PLAppAudioCapture::processID() const { return core_->processID; }

int PLAppAudioCapture::streamCount() const
{
    std::lock_guard g(core_->setLock);
    return int(core_->sources.size());
}

bool PLAppAudioCapture::refresh() { return core_->refresh(); }

std::shared_ptr<PLAppAudioCaptureService> PLAppAudioCaptureService::create(std::shared_ptr<PLAudioBackend> backend)
{
    std::shared_ptr<PLAppAudioCaptureService> s(new PLAppAudioCaptureService(std::move(backend)));
    std::weak_ptr<PLAppAudioCaptureService> weak = s;
    // The service owns the backend, so a strong pointer in its handler would form a cycle and
    // neither would be freed.
    if (s->backend_)
        s->backend_->setDevicesChangedHandler([weak] {
            if (auto me = weak.lock())
                me->changed();
        });
    return s;
}

std::shared_ptr<PLAppAudioCaptureService> PLAppAudioCaptureService::shared()
{
    static const std::shared_ptr<PLAppAudioCaptureService> service = create(std::make_shared<PLPulseBackend>(QStringLiteral("Mirx App Audio")));
    return service;
}

PLAppAudioCaptureService::PLAppAudioCaptureService(std::shared_ptr<PLAudioBackend> backend) : backend_(std::move(backend)) {}

PLAppAudioCaptureService::~PLAppAudioCaptureService()
{
    if (backend_)
        backend_->setDevicesChangedHandler(nullptr);
}

bool PLAppAudioCaptureService::isAvailable() const { return backend_ && backend_->isAvailable(); }

QList<PLRunningApplication> PLAppAudioCaptureService::applications() const
{
    QList<PLRunningApplication> apps;
    if (!isAvailable())
        return apps;
    for (const PLAudioApplicationInfo& info : backend_->applications()) {
        auto it = std::find_if(apps.begin(), apps.end(), [&](const PLRunningApplication& a) {
            // Streams of one process are gathered under one entry: two with process ID 42 give one
            // application with two stream IDs. Without a process ID, they are matched by name, and
            // only among entries that have none either.
            return info.processID ? a.processID == info.processID : a.name == info.name && !a.processID;
        });
        if (it == apps.end()) {
            apps.append({info.name, info.processID, {}});
            // Found again because append() may move the list's storage and leave the old iterator
            // dangling.
            it = apps.end() - 1;
        }
        it->streamIDs << info.id;
    }
    return apps;
}

QString PLAppAudioCaptureService::systemOutputMonitorUID() const
{
    if (!isAvailable())
        return {};
    const QString sink = backend_->defaultOutputUID();
    if (sink.isEmpty())
        return {};
    // The Pulse server (and PipeWire's) names a sink's monitor after the sink.
    const QString monitor = sink + QStringLiteral(".monitor");
    // The composed name counts only if the backend lists it with input channels; for a sink "hdmi"
    // that is "hdmi.monitor".
    for (const PLAudioDeviceInfo& d : backend_->devices())
        if (d.uid == monitor && d.inputChannels > 0)
            return monitor;
    return {};
}

PLAppAudioCaptureService::Token PLAppAudioCaptureService::addChangeHandler(std::function<void()> handler)
{
    std::lock_guard g(lock_);
    const Token t = nextToken_++;
    handlers_[t] = std::move(handler);
    return t;
}

// Once this returns, a changed() on another thread is no longer running the handler. lock_ is
// released before the wait, because changed() takes it while holding calling_.
void PLAppAudioCaptureService::removeChangeHandler(Token token)
{
    {
        std::lock_guard g(lock_);
        handlers_.erase(token);
    }
    std::lock_guard wait(calling_);
}

void PLAppAudioCaptureService::changed()
{
    std::lock_guard calling(calling_);
    // Tokens are gathered first, so a handler added during the pass is not called until the next
    // change.
    std::vector<Token> tokens;
    {
        std::lock_guard g(lock_);
        for (const auto& [t, h] : handlers_)
            tokens.push_back(t);
    }
    // Each is looked up again: an earlier one may have removed it.
    for (Token t : tokens) {
        std::function<void()> h;
        {
            std::lock_guard g(lock_);
            const auto it = handlers_.find(t);
            if (it == handlers_.end())
                continue;
            // Copied and called without lock_, so a handler can add or remove handlers itself.
            h = it->second;
        }
        h();
    }
}

// Opens no stream yet: the sources come with the first refresh(), by the caller or by a change.
// Without a block callback it returns null.
std::unique_ptr<PLAppAudioCapture> PLAppAudioCaptureService::open(PLAppAudioCapture::Kind kind, qint64 processID, PLAppAudioBlockCallback block,
                                                                  std::function<void(bool ok)> refreshed)
{
    if (!block)
        return nullptr;
    auto core = std::make_shared<PLAppAudioCapture::Core>();
    core->service = weak_from_this();
    core->kind = kind;
    core->processID = processID;
    core->block = std::move(block);
    std::weak_ptr<PLAppAudioCapture::Core> weak = core;
    // The weak pointer keeps the service's handler table from holding the Core after its capture
    // is gone.
    core->token = addChangeHandler([weak, refreshed = std::move(refreshed)] {
        auto c = weak.lock();
        if (!c)
            return;
        const bool ok = c->refresh();
        // Let go before refreshed runs, so the Core isn't kept alive by this handler if the
        // callback destroys the capture.
        c.reset();
        if (refreshed)
            refreshed(ok);
    });
    std::unique_ptr<PLAppAudioCapture> capture(new PLAppAudioCapture(std::move(core)));
    return capture;
}
