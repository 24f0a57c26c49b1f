#include "platform/pipewire/PLPipeWire.h"

#include "platform/foundation/PLLog.h"

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <QImage>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace {

const char* prop(const spa_dict* props, const char* key)
{
    const char* v = props ? spa_dict_lookup(props, key) : nullptr;
    return v && *v ? v : nullptr;
}

bool isVideoSourceClass(const char* mediaClass)
{
    return mediaClass && (!strcmp(mediaClass, "Video/Source") || !strcmp(mediaClass, "Stream/Output/Video"));
}

void initOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

} // namespace

struct PLPWVideoConsumer::State {
    PLPipeWire::Impl* impl = nullptr;
    PLPWVideoSource source;
    PLPipeWire::FrameHandler handler;
    pw_stream* stream = nullptr;
    spa_hook streamListener{};
    pw_proxy* link = nullptr;
    spa_hook linkListener{};        // the link's state
    spa_hook linkProxyListener{};   // its errors and its removal
    uint32_t ownNode = 0;           // our node's id when the link was asked for
    spa_source* linkTimer = nullptr;
    bool linkDue = false;      // the timer is set: the link comes when it fires
    bool linkFailed = false;   // refused or removed: dropped and asked for again when the timer fires
    int linkRetries = 0;       // timer retries since a link last carried frames
    bool dropOnly = false;     // the retries are spent: the timer only lets the failed link go
    bool refusalLogged = false;
    spa_video_info_raw info{};
    bool haveFormat = false;
    std::atomic<bool> closed{false};
    std::atomic<bool> linked{false};
    std::atomic<int> frames{0};
};

struct PLPWVideoProducer::State {
    PLPipeWire::Impl* impl = nullptr;
    QString name;
    pw_stream* stream = nullptr;
    spa_hook streamListener{};
    bool streaming = false;
    int width = 0, height = 0;   // of the stream's format
    std::mutex slotLock;         // slot: the newest frame pushed, not yet taken by the loop
    QImage slot;
    QImage ready;                // the loop's: the frame the next cycle sends
    std::atomic<int> sent{0};
};

struct PLPipeWire::Impl {
    PLPipeWire* owner = nullptr;
    QString appName;
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    spa_hook coreListener{};
    pw_registry* registry = nullptr;
    spa_hook registryListener{};
    spa_source* retryTimer = nullptr;
    spa_source* lostEvent = nullptr;
    spa_source* closeEvent = nullptr;
    bool reportedMissing = false;

    struct NodeWatch {
        Impl* impl = nullptr;
        uint32_t id = 0;
        bool client = false;      // a program's client object, not a node
        uint32_t clientID = 0;    // a node's program
        bool described = false;
        PLPWVideoSource source;   // a node's, its program's name from the client when the node has none
        QString appName;          // a client's
        pw_proxy* proxy = nullptr;
        spa_hook listener{};
    };

    // The loop's lock guards everything below.
    std::map<uint32_t, std::unique_ptr<NodeWatch>> watches;
    std::map<uint32_t, PLPWVideoSource> nodes;
    std::map<int, SourcesObserver> observers;
    int nextObserver = 1;
    std::vector<std::shared_ptr<PLPWVideoConsumer::State>> consumers;
    std::vector<std::shared_ptr<PLPWVideoConsumer::State>> pendingClose;
    std::vector<std::shared_ptr<PLPWVideoProducer::State>> producers;
    spa_source* pushEvent = nullptr;

    mutable std::mutex sourcesLock;   // published
    QList<PLPWVideoSource> published;

    void connect();
    void disconnect();
    void relist();
    void lost();
    void publish();
    void armRetry();
    void openStream(PLPWVideoConsumer::State& s);
    void scheduleLink(PLPWVideoConsumer::State& s);
    bool armLinkTimer(PLPWVideoConsumer::State& s, int ms);
    void disarmLinkTimer(PLPWVideoConsumer::State& s);
    void makeLink(PLPWVideoConsumer::State& s);
    void linkFailed(PLPWVideoConsumer::State& s, const char* error);
    static void dropLink(PLPWVideoConsumer::State& s);
    static void closeStream(PLPWVideoConsumer::State& s);
    void openProducer(PLPWVideoProducer::State& p, int width, int height);
    static void closeProducer(PLPWVideoProducer::State& p);
    void pushed();
};

// ---------------------------------------------------------------- connection

namespace {

void onCoreError(void* data, uint32_t id, int, int res, const char* message)
{
    auto* impl = static_cast<PLPipeWire::Impl*>(data);
    if (id == PW_ID_CORE && res == -EPIPE)
        pw_loop_signal_event(pw_thread_loop_get_loop(impl->loop), impl->lostEvent);
    else if (id == PW_ID_CORE && res != -ENOENT)   // a link or node the daemon already removed
        PLLog("PipeWire: %s", message ? message : "error");
}

const pw_core_events coreEvents = [] {
    pw_core_events e{};
    e.version = PW_VERSION_CORE_EVENTS;
    e.error = onCoreError;
    return e;
}();

PLPWVideoSource describe(uint32_t id, const spa_dict* props)
{
    PLPWVideoSource s;
    s.nodeID = id;
    const char* serial = prop(props, PW_KEY_OBJECT_SERIAL);
    s.uuid = serial ? QString::fromUtf8(serial) : QString::number(id);
    s.appName = QString::fromUtf8(prop(props, PW_KEY_APP_NAME) ? prop(props, PW_KEY_APP_NAME) : "");
    const char* name = prop(props, PW_KEY_NODE_DESCRIPTION);
    if (!name)
        name = prop(props, PW_KEY_NODE_NAME);
    s.serverName = QString::fromUtf8(name ? name : "");
    return s;
}

void onNodeInfo(void* data, const pw_node_info* info)
{
    auto* w = static_cast<PLPipeWire::Impl::NodeWatch*>(data);
    if (!info || !(info->change_mask & PW_NODE_CHANGE_MASK_PROPS) || !info->props)
        return;
    w->source = describe(w->id, info->props);
    const char* client = prop(info->props, PW_KEY_CLIENT_ID);
    w->clientID = client ? uint32_t(strtoul(client, nullptr, 10)) : 0;
    w->described = true;
    w->impl->relist();
}

void onClientInfo(void* data, const pw_client_info* info)
{
    auto* w = static_cast<PLPipeWire::Impl::NodeWatch*>(data);
    if (!info || !(info->change_mask & PW_CLIENT_CHANGE_MASK_PROPS) || !info->props)
        return;
    const char* app = prop(info->props, PW_KEY_APP_NAME);
    w->appName = QString::fromUtf8(app ? app : "");
    w->impl->relist();
}

const pw_node_events nodeEvents = [] {
    pw_node_events e{};
    e.version = PW_VERSION_NODE_EVENTS;
    e.info = onNodeInfo;
    return e;
}();

const pw_client_events clientEvents = [] {
    pw_client_events e{};
    e.version = PW_VERSION_CLIENT_EVENTS;
    e.info = onClientInfo;
    return e;
}();

// The registry's own properties lack the program's name: the full ones come with each node's
// and client's info (again whenever they change, as on a rename), so those are bound.
void onGlobal(void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict* props)
{
    auto* impl = static_cast<PLPipeWire::Impl*>(data);
    const bool client = strcmp(type, PW_TYPE_INTERFACE_Client) == 0;
    if (!client && (strcmp(type, PW_TYPE_INTERFACE_Node) != 0 || !isVideoSourceClass(prop(props, PW_KEY_MEDIA_CLASS))))
        return;
    auto w = std::make_unique<PLPipeWire::Impl::NodeWatch>();
    w->impl = impl;
    w->id = id;
    w->client = client;
    w->proxy = static_cast<pw_proxy*>(
        pw_registry_bind(impl->registry, id, type, client ? PW_VERSION_CLIENT : PW_VERSION_NODE, 0));
    if (!w->proxy)
        return;
    if (client)
        pw_client_add_listener(reinterpret_cast<pw_client*>(w->proxy), &w->listener, &clientEvents, w.get());
    else
        pw_node_add_listener(reinterpret_cast<pw_node*>(w->proxy), &w->listener, &nodeEvents, w.get());
    impl->watches[id] = std::move(w);
}

void onGlobalRemove(void* data, uint32_t id)
{
    auto* impl = static_cast<PLPipeWire::Impl*>(data);
    if (auto it = impl->watches.find(id); it != impl->watches.end()) {
        spa_hook_remove(&it->second->listener);
        pw_proxy_destroy(it->second->proxy);
        impl->watches.erase(it);
    }
    impl->relist();
}

const pw_registry_events registryEvents = [] {
    pw_registry_events e{};
    e.version = PW_VERSION_REGISTRY_EVENTS;
    e.global = onGlobal;
    e.global_remove = onGlobalRemove;
    return e;
}();

void onLost(void* data, uint64_t)
{
    static_cast<PLPipeWire::Impl*>(data)->lost();
}

void onRetry(void* data, uint64_t)
{
    static_cast<PLPipeWire::Impl*>(data)->connect();
}

void onPushed(void* data, uint64_t)
{
    static_cast<PLPipeWire::Impl*>(data)->pushed();
}

void onClose(void* data, uint64_t)
{
    auto* impl = static_cast<PLPipeWire::Impl*>(data);
    auto pending = std::move(impl->pendingClose);
    impl->pendingClose.clear();
    for (const auto& s : pending)
        PLPipeWire::Impl::closeStream(*s);
    // The handlers (and what they hold) go here, outside any stream callback.
}

} // namespace

void PLPipeWire::Impl::connect()
{
    if (core)
        return;
    core = pw_context_connect(context, nullptr, 0);
    if (!core) {
        if (!reportedMissing)
            PLLog("PipeWire is not available: video sharing with other programs waits for it");
        reportedMissing = true;
        armRetry();
        return;
    }
    if (reportedMissing)
        PLLog("PipeWire is available again");
    reportedMissing = false;
    pw_core_add_listener(core, &coreListener, &coreEvents, this);
    registry = pw_core_get_registry(core, PW_VERSION_REGISTRY, 0);
    pw_registry_add_listener(registry, &registryListener, &registryEvents, this);
    owner->connected_ = true;
}

void PLPipeWire::Impl::lost()
{
    if (!core)
        return;
    // Streams and links die with the connection. A consumer's source does not outlive it: node
    // ids start again in a new daemon, so an old id could name another program's node. Its
    // owner makes a new consumer when the source is listed again.
    for (const auto& s : consumers) {
        s->closed = true;
        closeStream(*s);
    }
    consumers.clear();
    // Those whose close was put off to the loop's next turn: their proxies go with the core.
    for (const auto& s : std::exchange(pendingClose, {}))
        closeStream(*s);
    for (const auto& p : producers)
        closeProducer(*p);
    disconnect();
    nodes.clear();
    publish();
    PLLog("PipeWire is not available: the daemon went away");
    reportedMissing = true;
    armRetry();
}

void PLPipeWire::Impl::disconnect()
{
    for (auto& [id, w] : watches) {
        spa_hook_remove(&w->listener);
        pw_proxy_destroy(w->proxy);
    }
    watches.clear();
    spa_hook_remove(&registryListener);
    pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
    registry = nullptr;
    spa_hook_remove(&coreListener);
    pw_core_disconnect(core);
    core = nullptr;
    owner->connected_ = false;
}

void PLPipeWire::Impl::relist()
{
    std::map<uint32_t, PLPWVideoSource> now;
    for (const auto& [id, w] : watches) {
        if (w->client || !w->described)
            continue;
        PLPWVideoSource s = w->source;
        if (s.appName.isEmpty())
            if (auto c = watches.find(w->clientID); c != watches.end() && c->second->client)
                s.appName = c->second->appName;
        now[id] = s;
    }
    if (now == nodes)
        return;
    nodes = now;
    publish();
}

void PLPipeWire::Impl::armRetry()
{
    timespec value{1, 0};
    pw_loop_update_timer(pw_thread_loop_get_loop(loop), retryTimer, &value, nullptr, false);
}

void PLPipeWire::Impl::publish()
{
    QList<PLPWVideoSource> list;
    for (const auto& [id, s] : nodes)
        list.append(s);
    {
        std::lock_guard g(sourcesLock);
        published = list;
    }
    for (const auto& [id, observer] : observers)
        observer(list);
}

// ---------------------------------------------------------------- streams

namespace {

void onParamChanged(void* data, uint32_t id, const spa_pod* param)
{
    auto* s = static_cast<PLPWVideoConsumer::State*>(data);
    if (id != SPA_PARAM_Format || !param)
        return;
    spa_video_info_raw info{};
    uint32_t mediaType = 0, mediaSubtype = 0;
    if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 || mediaType != SPA_MEDIA_TYPE_video
        || mediaSubtype != SPA_MEDIA_SUBTYPE_raw || spa_format_video_raw_parse(param, &info) < 0)
        return;
    s->info = info;
    s->haveFormat = true;
    // Buffers big enough for the whole frame. Left unsaid, the link falls back to two buffers of
    // 8 KiB whenever the source states no size of its own in time (a GStreamer sink whose pool
    // is not up yet does not): the source then writes past their end or sends nothing. Every
    // format taken here is four bytes a pixel; a source with padded rows asks for more.
    const int frameBytes = int(std::min<int64_t>(int64_t(info.size.width) * 4 * info.size.height, INT32_MAX));
    uint8_t buffer[512];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    const spa_pod* params[1];
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers, SPA_POD_CHOICE_RANGE_Int(4, 2, 16),
        SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size,
        SPA_POD_CHOICE_RANGE_Int(frameBytes, frameBytes, INT32_MAX), SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
    pw_stream_update_params(s->stream, params, 1);
}

void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char*)
{
    auto* s = static_cast<PLPWVideoConsumer::State*>(data);
    // Once the stream is down (in error, or no longer connected) a timer still set only lets a
    // failed link go: makeLink asks for none.
    if (state == PW_STREAM_STATE_PAUSED || state == PW_STREAM_STATE_STREAMING)
        s->impl->scheduleLink(*s);
}

void onProcess(void* data)
{
    auto* s = static_cast<PLPWVideoConsumer::State*>(data);
    pw_buffer* newest = nullptr;
    while (pw_buffer* b = pw_stream_dequeue_buffer(s->stream)) {
        if (newest)
            pw_stream_queue_buffer(s->stream, newest);
        newest = b;
    }
    if (!newest)
        return;
    const spa_buffer* buf = newest->buffer;
    if (!s->closed.load() && s->haveFormat && s->handler && buf->n_datas > 0 && buf->datas[0].data) {
        const spa_data& d = buf->datas[0];
        PLPWFrame f;
        f.width = int(s->info.size.width);
        f.height = int(s->info.size.height);
        f.stride = d.chunk && d.chunk->stride > 0 ? d.chunk->stride : f.width * 4;
        const uint32_t offset = d.chunk ? std::min(d.chunk->offset, d.maxsize) : 0;
        f.data = static_cast<const uint8_t*>(d.data) + offset;
        switch (s->info.format) {
        case SPA_VIDEO_FORMAT_BGRA: f.format = PLPWFrame::BGRA; break;
        case SPA_VIDEO_FORMAT_RGBA: f.format = PLPWFrame::RGBA; break;
        case SPA_VIDEO_FORMAT_RGBx: f.format = PLPWFrame::RGBx; break;
        default: f.format = PLPWFrame::BGRx; break;
        }
        // Only whole frames: a short chunk would be read past its end.
        if (f.width > 0 && f.height > 0 && f.stride >= f.width * 4
            && uint64_t(offset) + uint64_t(f.stride) * uint64_t(f.height - 1) + uint64_t(f.width) * 4 <= d.maxsize) {
            s->handler(f);
            ++s->frames;
        }
    }
    pw_stream_queue_buffer(s->stream, newest);
}

const pw_stream_events streamEvents = [] {
    pw_stream_events e{};
    e.version = PW_VERSION_STREAM_EVENTS;
    e.state_changed = onStateChanged;
    e.param_changed = onParamChanged;
    e.process = onProcess;
    return e;
}();

void onLinkInfo(void* data, const pw_link_info* info)
{
    auto* s = static_cast<PLPWVideoConsumer::State*>(data);
    if (!info)
        return;
    if (info->state == PW_LINK_STATE_PAUSED || info->state == PW_LINK_STATE_ACTIVE) {
        // Also a failed link the daemon mended itself (it negotiates again when a port's
        // formats change): it is kept, not made again.
        s->linked = true;
        s->linkFailed = false;
        // Only a link that carries frames starts the tries and the log again: one that pauses
        // and fails over and over stays on its backoff and is told once. A timer left from the
        // last round goes too, so that losing this link starts the next round from its first
        // try (a spent round's timer would only drop it).
        if (info->state == PW_LINK_STATE_ACTIVE) {
            s->linkRetries = 0;
            s->refusalLogged = false;
            s->impl->disarmLinkTimer(*s);
        }
    } else if (info->state == PW_LINK_STATE_ERROR && !s->linkFailed) {   // no format both ends take, say
        s->impl->linkFailed(*s, info->error && *info->error ? info->error : "error");
    } else if (info->state == PW_LINK_STATE_UNLINKED && !s->linkFailed) {   // a port of it went
        s->impl->linkFailed(*s, s->linked ? nullptr : "unlinked");
    }
}

const pw_link_events linkEvents = [] {
    pw_link_events e{};
    e.version = PW_VERSION_LINK_EVENTS;
    e.info = onLinkInfo;
    return e;
}();

// The link factory's refusal comes as an error on the link's own id, not the core's.
void onLinkError(void* data, int, int res, const char* message)
{
    auto* s = static_cast<PLPWVideoConsumer::State*>(data);
    if (!s->linkFailed)
        s->impl->linkFailed(*s, message && *message ? message : strerror(-res));
}

// Gone from the daemon: refused (after its error), or its source went away.
void onLinkRemoved(void* data)
{
    auto* s = static_cast<PLPWVideoConsumer::State*>(data);
    if (!s->linkFailed)
        s->impl->linkFailed(*s, s->linked ? nullptr : "removed by the daemon");
}

const pw_proxy_events linkProxyEvents = [] {
    pw_proxy_events e{};
    e.version = PW_VERSION_PROXY_EVENTS;
    e.error = onLinkError;
    e.removed = onLinkRemoved;
    return e;
}();

} // namespace

void PLPipeWire::Impl::openStream(PLPWVideoConsumer::State& s)
{
    if (!core || s.stream || s.closed.load())
        return;
    pw_properties* props = pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                             PW_KEY_MEDIA_ROLE, "Camera", nullptr);
    pw_properties_set(props, PW_KEY_TARGET_OBJECT, s.source.uuid.toUtf8().constData());
    s.stream = pw_stream_new(core, (appName + QStringLiteral(" receiver")).toUtf8().constData(), props);
    if (!s.stream)
        return;
    pw_stream_add_listener(s.stream, &s.streamListener, &streamEvents, &s);
    uint8_t buffer[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    spa_rectangle defSize{320, 240}, minSize{1, 1}, maxSize{16384, 16384};
    spa_fraction defRate{30, 1}, minRate{0, 1}, maxRate{1000, 1};
    const spa_pod* params[1];
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                               SPA_VIDEO_FORMAT_RGBA, SPA_VIDEO_FORMAT_RGBx),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&defSize, &minSize, &maxSize),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&defRate, &minRate, &maxRate)));
    // No autoconnect: without a session manager nobody would link it, with one it could pick
    // another source. The link is ours (makeLink).
    pw_stream_connect(s.stream, PW_DIRECTION_INPUT, PW_ID_ANY, PW_STREAM_FLAG_MAP_BUFFERS, params, 1);
}

namespace {

// Timer retries of a failed link: 0.2 s, 0.4 s, ... up to 5 s apart, some twenty seconds in all;
// after that only the stream's next state tries again. A link that carried frames and then went
// (cut, or its source's port gone) starts a round of its own.
constexpr int kLinkRetries = 8;
constexpr int kFirstRetryMs = 200;
constexpr int kLongestRetryMs = 5000;

void onLinkDue(void* data, uint64_t)
{
    auto* s = static_cast<PLPWVideoConsumer::State*>(data);
    s->linkDue = false;   // a link that cannot be made yet is tried again at the stream's next state
    // Dropped here, outside the link's own events.
    if (s->linkFailed)
        PLPipeWire::Impl::dropLink(*s);
    if (!std::exchange(s->dropOnly, false))
        s->impl->makeLink(*s);
}

} // namespace

void PLPipeWire::Impl::scheduleLink(PLPWVideoConsumer::State& s)
{
    if (s.link && !s.linkFailed)
        return;
    if (s.linkDue) {
        s.dropOnly = false;   // the timer set makes the link too
        return;
    }
    // Not at once: a GStreamer sink (of PipeWire 0.3.65) hangs for good when the format reaches
    // it while it is still starting its buffer pool, which it does just after its node appears.
    if (armLinkTimer(s, kFirstRetryMs))
        return;
    // No timer to be had: at once, also when a link failed (it can only be let go here, outside
    // its own events); each state of the stream tries once more.
    if (s.linkFailed)
        dropLink(s);
    makeLink(s);
}

bool PLPipeWire::Impl::armLinkTimer(PLPWVideoConsumer::State& s, int ms)
{
    pw_loop* l = pw_thread_loop_get_loop(loop);
    if (!s.linkTimer)
        s.linkTimer = pw_loop_add_timer(l, onLinkDue, &s);
    if (!s.linkTimer)
        return false;
    s.linkDue = true;
    timespec value{ms / 1000, long(ms % 1000) * 1000 * 1000};
    pw_loop_update_timer(l, s.linkTimer, &value, nullptr, false);
    return true;
}

void PLPipeWire::Impl::disarmLinkTimer(PLPWVideoConsumer::State& s)
{
    if (!s.linkDue)
        return;
    timespec never{0, 0};
    pw_loop_update_timer(pw_thread_loop_get_loop(loop), s.linkTimer, &never, nullptr, false);
    s.linkDue = false;
    s.dropOnly = false;
}

void PLPipeWire::Impl::makeLink(PLPWVideoConsumer::State& s)
{
    if (!core || !s.stream || s.link || s.closed.load())
        return;
    // Only while the stream is up (paused or streaming), the state it has just told.
    if (const pw_stream_state st = pw_stream_get_state(s.stream, nullptr);
        st != PW_STREAM_STATE_PAUSED && st != PW_STREAM_STATE_STREAMING)
        return;
    // Only while the daemon still lists the source: it gives a removed node's id to the next one.
    if (auto it = nodes.find(s.source.nodeID); it == nodes.end() || it->second.uuid != s.source.uuid)
        return;
    const uint32_t own = pw_stream_get_node_id(s.stream);
    if (own == SPA_ID_INVALID)
        return;
    s.ownNode = own;
    pw_properties* props = pw_properties_new(PW_KEY_OBJECT_LINGER, "false", nullptr);
    pw_properties_setf(props, PW_KEY_LINK_OUTPUT_NODE, "%u", s.source.nodeID);
    pw_properties_setf(props, PW_KEY_LINK_INPUT_NODE, "%u", own);
    s.link = static_cast<pw_proxy*>(
        pw_core_create_object(core, "link-factory", PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, &props->dict, 0));
    const int made = errno;
    pw_properties_free(props);
    if (!s.link) {
        linkFailed(s, strerror(made));
        return;
    }
    pw_link_add_listener(reinterpret_cast<pw_link*>(s.link), &s.linkListener, &linkEvents, &s);
    pw_proxy_add_listener(s.link, &s.linkProxyListener, &linkProxyEvents, &s);
}

// `error` null: a link that held went, most likely with its source (makeLink then asks for none).
void PLPipeWire::Impl::linkFailed(PLPWVideoConsumer::State& s, const char* error)
{
    if (error && !s.refusalLogged) {
        PLLog("PipeWire: the link from node %u to our node %u was refused (%s); trying again", s.source.nodeID,
              s.ownNode, error);
        s.refusalLogged = true;
    }
    s.linkFailed = true;
    s.linked = false;
    if (s.linkDue)
        return;
    // Past the last try the failed link is still let go, on the timer; the stream's next state
    // asks for one again.
    s.dropOnly = s.linkRetries >= kLinkRetries;
    armLinkTimer(s, s.dropOnly ? kFirstRetryMs : std::min(kFirstRetryMs << s.linkRetries++, kLongestRetryMs));
}

void PLPipeWire::Impl::dropLink(PLPWVideoConsumer::State& s)
{
    if (s.link) {
        spa_hook_remove(&s.linkProxyListener);
        spa_hook_remove(&s.linkListener);
        pw_proxy_destroy(s.link);
        s.link = nullptr;
    }
    s.linkFailed = false;
    s.linked = false;
}

void PLPipeWire::Impl::closeStream(PLPWVideoConsumer::State& s)
{
    if (s.linkTimer) {
        pw_loop_destroy_source(pw_thread_loop_get_loop(s.impl->loop), s.linkTimer);
        s.linkTimer = nullptr;
        s.linkDue = false;
    }
    dropLink(s);
    if (s.stream) {
        spa_hook_remove(&s.streamListener);
        pw_stream_destroy(s.stream);
        s.stream = nullptr;
    }
    s.linked = false;
    s.haveFormat = false;
}

// ---------------------------------------------------------------- producers

namespace {

void onProducerState(void* data, pw_stream_state, pw_stream_state state, const char*)
{
    static_cast<PLPWVideoProducer::State*>(data)->streaming = state == PW_STREAM_STATE_STREAMING;
}

void onProducerParam(void* data, uint32_t id, const spa_pod* param)
{
    auto* p = static_cast<PLPWVideoProducer::State*>(data);
    if (id != SPA_PARAM_Format || !param || !p->stream)
        return;
    uint8_t buffer[512];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    const int stride = p->width * 4;
    const spa_pod* params[1];
    // Memory the daemon shares by file descriptor (memfd), mapped here.
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers, SPA_POD_CHOICE_RANGE_Int(4, 2, 8),
        SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size, SPA_POD_Int(stride * p->height),
        SPA_PARAM_BUFFERS_stride, SPA_POD_Int(stride), SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int(1 << SPA_DATA_MemFd)));
    pw_stream_update_params(p->stream, params, 1);
}

void onProducerProcess(void* data)
{
    auto* p = static_cast<PLPWVideoProducer::State*>(data);
    if (p->ready.isNull())
        return;
    const QImage frame = std::exchange(p->ready, QImage());
    pw_buffer* b = pw_stream_dequeue_buffer(p->stream);
    if (!b)
        return;   // none free: this frame is dropped
    spa_buffer* buf = b->buffer;
    spa_data& d = buf->datas[0];
    const int stride = frame.width() * 4;
    if (d.data && d.maxsize >= uint32_t(stride * frame.height()) && frame.width() == p->width && frame.height() == p->height) {
        for (int y = 0; y < frame.height(); ++y)
            memcpy(static_cast<uint8_t*>(d.data) + size_t(y) * size_t(stride), frame.constScanLine(y), size_t(stride));
        d.chunk->offset = 0;
        d.chunk->stride = stride;
        d.chunk->size = uint32_t(stride * frame.height());
        ++p->sent;
    } else if (d.chunk) {
        d.chunk->size = 0;
    }
    pw_stream_queue_buffer(p->stream, b);
}

const pw_stream_events producerEvents = [] {
    pw_stream_events e{};
    e.version = PW_VERSION_STREAM_EVENTS;
    e.state_changed = onProducerState;
    e.param_changed = onProducerParam;
    e.process = onProducerProcess;
    return e;
}();

} // namespace

void PLPipeWire::Impl::openProducer(PLPWVideoProducer::State& p, int width, int height)
{
    closeProducer(p);
    if (!core)
        return;
    const QByteArray name = p.name.toUtf8();
    pw_properties* props = pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_MEDIA_TYPE, "Video",
                                             PW_KEY_MEDIA_CATEGORY, "Source", PW_KEY_MEDIA_ROLE, "Production", nullptr);
    pw_properties_set(props, PW_KEY_NODE_NAME, name.constData());
    pw_properties_set(props, PW_KEY_NODE_DESCRIPTION, name.constData());
    p.stream = pw_stream_new(core, name.constData(), props);
    if (!p.stream)
        return;
    p.width = width, p.height = height;
    pw_stream_add_listener(p.stream, &p.streamListener, &producerEvents, &p);
    uint8_t buffer[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    spa_rectangle size{uint32_t(width), uint32_t(height)};
    spa_fraction rate{0, 1}, maxRate{240, 1}, defMax{60, 1};
    const spa_pod* params[1];
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format, SPA_POD_Id(SPA_VIDEO_FORMAT_BGRA),
        SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size), SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate),
        SPA_FORMAT_VIDEO_maxFramerate, SPA_POD_CHOICE_RANGE_Fraction(&defMax, &rate, &maxRate)));
    // The driver: frames are sent when they come, not on another node's clock.
    pw_stream_connect(p.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                      pw_stream_flags(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
}

void PLPipeWire::Impl::closeProducer(PLPWVideoProducer::State& p)
{
    if (p.stream) {
        spa_hook_remove(&p.streamListener);
        pw_stream_destroy(p.stream);
        p.stream = nullptr;
    }
    p.streaming = false;
    p.ready = QImage();
}

void PLPipeWire::Impl::pushed()
{
    for (const auto& p : producers) {
        QImage frame;
        {
            std::lock_guard g(p->slotLock);
            frame = std::move(p->slot);
            p->slot = QImage();
        }
        if (frame.isNull())
            continue;
        if (!p->stream || frame.width() != p->width || frame.height() != p->height) {
            openProducer(*p, frame.width(), frame.height());
            continue;   // sent once the node is linked and running
        }
        if (!p->streaming)
            continue;
        p->ready = std::move(frame);
        pw_stream_trigger_process(p->stream);
    }
}

// ---------------------------------------------------------------- PLPipeWire

std::shared_ptr<PLPipeWire> PLPipeWire::shared()
{
    static const std::shared_ptr<PLPipeWire> connection = create(QStringLiteral("Mirx6"));
    return connection;
}

std::shared_ptr<PLPipeWire> PLPipeWire::create(const QString& appName)
{
    std::shared_ptr<PLPipeWire> p(new PLPipeWire(appName));
    p->start();
    return p;
}

PLPipeWire::PLPipeWire(const QString& appName) : impl_(std::make_unique<Impl>())
{
    impl_->owner = this;
    impl_->appName = appName;
}

void PLPipeWire::start()
{
    initOnce();
    Impl& i = *impl_;
    i.loop = pw_thread_loop_new("mirx-pipewire", nullptr);
    pw_loop* loop = pw_thread_loop_get_loop(i.loop);
    pw_properties* props = pw_properties_new(PW_KEY_APP_NAME, i.appName.toUtf8().constData(), nullptr);
    i.context = pw_context_new(loop, props, 0);
    i.retryTimer = pw_loop_add_timer(loop, onRetry, &i);
    i.lostEvent = pw_loop_add_event(loop, onLost, &i);
    i.closeEvent = pw_loop_add_event(loop, onClose, &i);
    i.pushEvent = pw_loop_add_event(loop, onPushed, &i);
    pw_thread_loop_lock(i.loop);
    i.connect();
    pw_thread_loop_unlock(i.loop);
    pw_thread_loop_start(i.loop);
}

PLPipeWire::~PLPipeWire()
{
    Impl& i = *impl_;
    if (pw_thread_loop_in_thread(i.loop)) {
        // The loop cannot join itself: its last owner let go in a frame handler. Left running.
        (void)impl_.release();
        return;
    }
    pw_thread_loop_stop(i.loop);
    for (const auto& s : i.consumers)
        Impl::closeStream(*s);
    for (const auto& s : i.pendingClose)
        Impl::closeStream(*s);
    for (const auto& p : i.producers)
        Impl::closeProducer(*p);
    if (i.core)
        i.disconnect();
    pw_context_destroy(i.context);
    pw_thread_loop_destroy(i.loop);
}

QList<PLPWVideoSource> PLPipeWire::sources() const
{
    std::lock_guard g(impl_->sourcesLock);
    return impl_->published;
}

int PLPipeWire::addSourcesObserver(SourcesObserver observer)
{
    pw_thread_loop_lock(impl_->loop);
    const int id = impl_->nextObserver++;
    // Under the loop's lock, so no newer list can reach it before this one.
    observer(sources());
    impl_->observers[id] = std::move(observer);
    pw_thread_loop_unlock(impl_->loop);
    return id;
}

void PLPipeWire::removeSourcesObserver(int id)
{
    SourcesObserver dropped;
    pw_thread_loop_lock(impl_->loop);
    if (auto it = impl_->observers.find(id); it != impl_->observers.end()) {
        dropped = std::move(it->second);
        impl_->observers.erase(it);
    }
    pw_thread_loop_unlock(impl_->loop);
}

std::unique_ptr<PLPWVideoConsumer> PLPipeWire::consume(const PLPWVideoSource& source, FrameHandler handler)
{
    auto s = std::make_shared<PLPWVideoConsumer::State>();
    s->impl = impl_.get();
    s->source = source;
    s->handler = std::move(handler);
    pw_thread_loop_lock(impl_->loop);
    const bool up = impl_->core != nullptr;
    if (up) {
        impl_->consumers.push_back(s);
        impl_->openStream(*s);
    }
    pw_thread_loop_unlock(impl_->loop);
    if (!up)
        return nullptr;
    return std::unique_ptr<PLPWVideoConsumer>(new PLPWVideoConsumer(shared_from_this(), s));
}

// ---------------------------------------------------------------- PLPWVideoConsumer

PLPWVideoConsumer::PLPWVideoConsumer(std::shared_ptr<PLPipeWire> owner, std::shared_ptr<State> state)
    : owner_(std::move(owner)), state_(std::move(state))
{
}

PLPWVideoConsumer::~PLPWVideoConsumer()
{
    PLPipeWire::Impl& i = *owner_->impl_;
    state_->closed = true;
    PLPipeWire::FrameHandler handler;
    pw_thread_loop_lock(i.loop);
    std::erase(i.consumers, state_);
    if (pw_thread_loop_in_thread(i.loop)) {
        // Perhaps inside this stream's own frame handler: closed on the loop's next turn.
        i.pendingClose.push_back(state_);
        pw_loop_signal_event(pw_thread_loop_get_loop(i.loop), i.closeEvent);
    } else {
        PLPipeWire::Impl::closeStream(*state_);
        handler = std::move(state_->handler);
    }
    pw_thread_loop_unlock(i.loop);
}

int PLPWVideoConsumer::framesReceived() const
{
    return state_->frames.load();
}

bool PLPWVideoConsumer::linked() const
{
    return state_->linked.load();
}

// ---------------------------------------------------------------- PLPWVideoProducer

std::unique_ptr<PLPWVideoProducer> PLPipeWire::produce(const QString& name)
{
    auto p = std::make_shared<PLPWVideoProducer::State>();
    p->impl = impl_.get();
    p->name = name;
    pw_thread_loop_lock(impl_->loop);
    impl_->producers.push_back(p);
    pw_thread_loop_unlock(impl_->loop);
    return std::unique_ptr<PLPWVideoProducer>(new PLPWVideoProducer(shared_from_this(), p));
}

PLPWVideoProducer::PLPWVideoProducer(std::shared_ptr<PLPipeWire> owner, std::shared_ptr<State> state)
    : owner_(std::move(owner)), state_(std::move(state))
{
}

PLPWVideoProducer::~PLPWVideoProducer()
{
    PLPipeWire::Impl& i = *owner_->impl_;
    pw_thread_loop_lock(i.loop);
    std::erase(i.producers, state_);
    PLPipeWire::Impl::closeProducer(*state_);
    pw_thread_loop_unlock(i.loop);
}

void PLPWVideoProducer::push(const QImage& frame)
{
    if (frame.isNull())
        return;
    QImage bgra = frame.convertToFormat(QImage::Format_ARGB32);   // B, G, R, A in memory
    {
        std::lock_guard g(state_->slotLock);
        state_->slot = std::move(bgra);
    }
    pw_loop_signal_event(pw_thread_loop_get_loop(owner_->impl_->loop), owner_->impl_->pushEvent);
}

int PLPWVideoProducer::framesSent() const
{
    return state_->sent.load();
}
