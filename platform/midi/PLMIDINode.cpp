/*
 * Keeps the connections of one MIDI port in a list of endpoints and opens or closes them as the
 * node is enabled, activated, changed or shut down. Incoming bytes go from a connection's sink
 * into the shared queue; outgoing messages pass from sendMessages to each open endpoint. The list
 * and active_ change under lock_, while online_ and enabled_ are atomics that can be read without
 * it. The timecode and controller-pair methods touch unlocked state and belong to the input thread
 * alone.
 */
#include "platform/midi/PLMIDINode.h"

#include "platform/midi/PLMIDIInputQueue.h"

#include <algorithm>

namespace {
constexpr int kMaxNameLength = 256;   // JACK's own bound on a full port name
}

PLMIDINode::PLMIDINode(bool source, bool isVirtual, QString name, QString deviceName, QString fullName,
                       std::shared_ptr<PLMIDIInputQueue> queue)
    : source_(source)
    , virtual_(isVirtual)
    , name_(std::move(name))
    , deviceName_(std::move(deviceName))
    , fullName_(std::move(fullName))
    , queue_(std::move(queue))
{
}

PLMIDINode::~PLMIDINode()
{
    // Closing here ends the connections before any member is destroyed.
    std::lock_guard g(lock_);
    endpoints_.clear();
}

QString PLMIDINode::apiName() const
{
    if (virtual_)
        return QString();
    std::lock_guard g(lock_);
    return endpoints_.empty() ? QString() : endpoints_.front().backend->apiName();
}

QString PLMIDINode::description() const
{
    return QStringLiteral("<PLMIDINode %1 %2>").arg(source_ ? QStringLiteral("source") : QStringLiteral("dest"),
                                                    fullName_);
}

QString PLMIDINode::sanitizedName(const QString& text)
{
    // For example, "Synth/1 #2" becomes "Synth_1 _2".
    static const QString special = QStringLiteral("/#*,?{}");
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c.category() == QChar::Other_Control)
            continue;
        out.append(special.contains(c) ? QChar(QLatin1Char('_')) : c);
    }
    // Cutting comes before trimming, so a blank left at the end by the cut goes too. A text of
    // blanks alone ends up empty and becomes "MIDI".
    out = out.left(kMaxNameLength).trimmed();
    return out.isEmpty() ? QStringLiteral("MIDI") : out;
}

void PLMIDINode::setEnabled(bool enabled)
{
    if (!source_ || virtual_)
        return;
    // Stored before the lock is taken, so _receiving() sees the change even while a send holds the
    // lock. On a node not yet active the flag is merely remembered, and _activate() acts on it.
    enabled_.store(enabled);
    std::lock_guard g(lock_);
    if (!active_ || !online_.load())
        return;
    if (enabled)
        _openInputs();
    else
        _closeInputs();
}

void PLMIDINode::_openInputs()
{
    // Endpoints already open, or failed earlier in this setup, are skipped, which makes repeated
    // calls harmless.
    for (Endpoint& e : endpoints_) {
        if (e.in || e.failed)
            continue;
        auto stream = std::make_shared<PLMIDIInputStream>();
        // The node owns the connection, which may hold the sink and through it the stream; a
        // strong pointer back would keep the node alive forever. weak_from_this() needs a node
        // already owned by a shared_ptr, so inputs cannot be opened from the constructor.
        stream->node = weak_from_this();
        // The sink captures the queue and the stream, not this, so it does not touch the node from
        // a backend's thread.
        PLMIDIBytesSink sink = [q = queue_, stream](const unsigned char* bytes, std::size_t count) {
            if (q)
                q->push(stream, bytes, count);
        };
        e.in = virtual_ ? e.backend->openVirtualSource(name_, std::move(sink))
                        : e.backend->openSource(e.port, std::move(sink));
        e.failed = !e.in;
    }
}

void PLMIDINode::_openOutputs()
{
    for (Endpoint& e : endpoints_) {
        if (e.out || e.failed)
            continue;
        e.out = virtual_ ? e.backend->openVirtualDestination(name_) : e.backend->openDestination(e.port);
        e.failed = !e.out;
    }
}

void PLMIDINode::_openWhatIsDue()
{
    // Called after each change that might make an open due. An ordinary destination matches
    // neither branch below and stays closed until something is sent or a clock grid is set.
    if (!active_ || !online_.load())
        return;
    if (source_ && (enabled_.load() || virtual_))
        _openInputs();
    else if (!source_ && virtual_)
        _openOutputs();   // other programs see this program's port from the start
}

void PLMIDINode::_closeInputs()
{
    for (Endpoint& e : endpoints_)
        e.in.reset();
}

void PLMIDINode::_addEndpoint(std::shared_ptr<PLMIDIBackend> backend, std::uint64_t generation, PLMIDIPortInfo port)
{
    std::lock_guard g(lock_);
    Endpoint e;
    e.backend = std::move(backend);
    e.generation = generation;
    e.port = std::move(port);
    endpoints_.push_back(std::move(e));
    _openWhatIsDue();
}

void PLMIDINode::_dropEndpoints(const PLMIDIBackend* backend, std::uint64_t keepGeneration)
{
    std::vector<Endpoint> dropped;   // closed after the lock, in case a backend calls back
    {
        std::lock_guard g(lock_);
        for (auto it = endpoints_.begin(); it != endpoints_.end();) {
            // With keepGeneration 3, this backend's endpoints of any other generation go; with 0
            // all of them go. Other backends' endpoints stay.
            if (it->backend.get() == backend && (keepGeneration == 0 || it->generation != keepGeneration)) {
                dropped.push_back(std::move(*it));
                it = endpoints_.erase(it);
            } else {
                ++it;
            }
        }
    }
}

bool PLMIDINode::_hasEndpoint(const PLMIDIBackend* backend, std::uint64_t generation) const
{
    std::lock_guard g(lock_);
    for (const Endpoint& e : endpoints_)
        if (e.backend.get() == backend && e.generation == generation)
            return true;
    return false;
}

bool PLMIDINode::_matches(const PLMIDIBackend* backend, std::uint64_t generation, const QString& portId) const
{
    std::lock_guard g(lock_);
    // Only a node with exactly one endpoint can match, so a virtual port reached through two
    // backends does not.
    return endpoints_.size() == 1 && endpoints_.front().backend.get() == backend
        && endpoints_.front().generation == generation && endpoints_.front().port.id == portId;
}

void PLMIDINode::_activate()
{
    std::lock_guard g(lock_);
    // Has to be set before the call below, which does nothing for an inactive node.
    active_ = true;
    _openWhatIsDue();
}

void PLMIDINode::_retryFailedOpens()
{
    std::lock_guard g(lock_);
    for (Endpoint& e : endpoints_)
        e.failed = false;
    _openWhatIsDue();
}

void PLMIDINode::_close()
{
    std::vector<Endpoint> dropped;
    {
        std::lock_guard g(lock_);
        // Cleared before the endpoints go: a sender that passed its online check earlier then
        // finds an empty list and returns false.
        online_.store(false);
        dropped.swap(endpoints_);
    }
}

bool PLMIDINode::sendMsg(const PLMIDIMessage::Ptr& msg, std::uint64_t gridOwner)
{
    return msg && sendMessages({msg}, gridOwner);
}

bool PLMIDINode::sendMessages(const QList<PLMIDIMessage::Ptr>& msgs, std::uint64_t gridOwner)
{
    if (source_ || !online_.load())
        return false;
    std::lock_guard g(lock_);
    // Opens whatever is not open yet, so the first message pays for opening the port, and an
    // endpoint that failed is left alone until _retryFailedOpens().
    _openOutputs();
    bool sent = false;
    for (Endpoint& e : endpoints_) {
        if (!e.out)
            continue;
        // A connection keeping the owner's grid sends its ticks (timing clocks or quarter frames)
        // itself; another clock's ticks (one passed on from outside, say) still go.
        const bool gridded = gridOwner && std::find(e.gridOwners.cbegin(), e.gridOwners.cend(), gridOwner) != e.gridOwners.cend();
        for (const PLMIDIMessage::Ptr& m : msgs) {
            if (!m || ((m->type() == 0xF8 || m->type() == 0xF1) && gridded))
                continue;
            const QByteArray b = m->bytes();
            // sendAt stands first in the || on purpose: the other way round, the first success
            // would keep all later messages from being sent. The result is true if at least one
            // message went out on one endpoint.
            sent = e.out->sendAt(reinterpret_cast<const unsigned char*>(b.constData()), std::size_t(b.size()), m->timestamp())
                   || sent;
        }
    }
    return sent;
}

bool PLMIDINode::setClockGrid(const PLMIDIClockGrid& grid)
{
    if (source_ || !online_.load())
        return false;
    std::lock_guard g(lock_);
    // A serial of 0 withdraws the owner's grid, which is no reason to open a port.
    if (grid.serial)
        _openOutputs();
    bool all = true;
    for (Endpoint& e : endpoints_) {
        if (!e.out)
            continue;
        // The connection is told in either case, but a withdrawal never counts as kept. The owner
        // is then struck from the list, its ticks pass through sendMessages again, and the result
        // is false.
        const bool kept = e.out->setClockGrid(grid) && grid.serial;
        auto& owners = e.gridOwners;
        const auto at = std::find(owners.begin(), owners.end(), grid.owner);
        // Added only when absent, so an owner is listed once however often its grid is renewed,
        // and a single erase removes it.
        if (kept && at == owners.end())
            owners.push_back(grid.owner);
        else if (!kept && at != owners.end())
            owners.erase(at);
        all = all && kept;
    }
    return all;
}

std::atomic<bool> PLMIDIFourteenBitCCs{false};

int PLMIDINode::_fourteenBitControl(const PLMIDIMessage& msg, int& controller)
{
    // Relaxed order is enough, as the flag guards no other data. controller is left untouched when
    // -1 is returned.
    if (msg.type() != 0xB0 || msg.data1() >= 64 || !PLMIDIFourteenBitCCs.load(std::memory_order_relaxed))
        return -1;
    const int channel = msg.channel() & 0x0F;
    // Both halves map to the same pair: controllers 1 and 33 both give 1. Coarse 64 on controller
    // 1 returns 64 << 7 = 8192, and fine 5 on controller 33 then returns 8197.
    controller = msg.data1() & 31;
    std::uint8_t& coarse = coarse_[channel][controller];
    if (msg.data1() < 32) {
        coarse = msg.data2();
        return coarse << 7;
    }
    return (coarse << 7) | msg.data2();
}

bool PLMIDINode::_noteTimecode(const PLMIDIMessage& msg)
{
    bool changed = false;
    if (msg.type() == 0xF1) {
        changed = timecode_.addQuarterFrame(msg.data1());
    } else if (msg.isFullFrameSMPTE()) {
        const QByteArray& b = msg.sysExData();
        changed = timecode_.addFullFrame(reinterpret_cast<const unsigned char*>(b.constData()), int(b.size()));
    } else {
        return false;
    }
    // The published readings change only with a new position, but the message counts as timecode
    // either way, so true is returned for a quarter frame that completes nothing.
    if (changed) {
        mtcSeconds_.store(timecode_.seconds());
        mtcFPS_.store(timecode_.fps());
    }
    return true;
}
