/*
 * Captures windows and screens over one xcb connection: requests name a drawable, the server
 * writes its pixels into a shared memory segment, and callers get either a copied QImage or the
 * segment itself. The segment is reused by each grab, so grabs hold grabLock_ from the read until
 * the pixels are copied or used. Damage notices tell a screen stream whether a new grab is needed.
 * The stream's thread paces the grabs, and free functions turn the pixels into RGBA.
 */
#include "platform/x11capture/PLX11Capture.h"

#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// These values index both kAtomNames and atoms_, so the enum and the names must keep the same
// order: NetWmPid is 3 and so is "_NET_WM_PID". A new entry also needs the size 6 raised in atoms_
// and in the loops of open.
enum Atom { NetClientList, NetWmName, Utf8String, NetWmPid, WmClass, WmName };
const char* const kAtomNames[] = {"_NET_CLIENT_LIST", "_NET_WM_NAME", "UTF8_STRING", "_NET_WM_PID", "WM_CLASS", "WM_NAME"};

// Replies freed on scope exit.
template <typename T>
struct Reply {
    T* r = nullptr;
    explicit Reply(T* p) : r(p) {}
    ~Reply() { std::free(r); }
    // xcb hands replies over as malloc'd blocks the caller must free; a copy of this holder would
    // free the same block twice.
    Reply(const Reply&) = delete;
    T* operator->() const { return r; }
    explicit operator bool() const { return r != nullptr; }
};

// A reply's error is freed here so it never reaches anyone.
template <typename T>
T* take(T* reply, xcb_generic_error_t* error)
{
    std::free(error);
    return reply;
}

// Walks the roots in the setup data xcb received at connect, so it costs no round trip. The
// pointer belongs to the connection and lives as long as it does; a number past the last screen
// gives null.
xcb_screen_t* screenAt(xcb_connection_t* c, int number)
{
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; it.rem; ++i, xcb_screen_next(&it))
        if (i == number)
            return it.data;
    return nullptr;
}

// The current mode rate of the screen's primary output's CRTC, else of its first lit CRTC; 0
// without RandR 1.3 or without timing.
double randrRate(xcb_connection_t* c, xcb_window_t root)
{
    const auto* ext = xcb_get_extension_data(c, &xcb_randr_id);
    if (!ext || !ext->present)
        return 0;
    Reply<xcb_randr_query_version_reply_t> v(take(
        xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 3), nullptr), nullptr));
    // The two requests below, current resources and primary output, came with RandR 1.3, so an
    // older server is not asked.
    if (!v || (v->major_version == 1 && v->minor_version < 3))
        return 0;
    // The "current" form returns what the server already knows, where the plain one may probe the
    // outputs and stall.
    Reply<xcb_randr_get_screen_resources_current_reply_t> res(take(
        xcb_randr_get_screen_resources_current_reply(c, xcb_randr_get_screen_resources_current(c, root), nullptr), nullptr));
    if (!res)
        return 0;
    Reply<xcb_randr_get_output_primary_reply_t> primary(take(
        xcb_randr_get_output_primary_reply(c, xcb_randr_get_output_primary(c, root), nullptr), nullptr));
    // These arrays lie inside the reply, so res must outlive each use of them.
    const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(res.r);
    const int crtcCount = xcb_randr_get_screen_resources_current_crtcs_length(res.r);
    const xcb_randr_mode_info_t* modes = xcb_randr_get_screen_resources_current_modes(res.r);
    const int modeCount = xcb_randr_get_screen_resources_current_modes_length(res.r);
    auto rateOfMode = [&](xcb_randr_mode_t id) {
        for (int m = 0; m < modeCount; ++m)
            if (modes[m].id == id)
                return PLX11ModeRate(modes[m].dot_clock, modes[m].htotal, modes[m].vtotal, modes[m].mode_flags);
        return 0.0;
    };
    double first = 0;
    for (int i = 0; i < crtcCount; ++i) {
        Reply<xcb_randr_get_crtc_info_reply_t> crtc(take(
            xcb_randr_get_crtc_info_reply(c, xcb_randr_get_crtc_info(c, crtcs[i], res->config_timestamp), nullptr), nullptr));
        // A CRTC without a mode drives nothing and has no rate.
        if (!crtc || crtc->mode == XCB_NONE)
            continue;
        const double rate = rateOfMode(crtc->mode);
        // The primary output wins wherever its CRTC stands in the list. With CRTCs at 144 and 60
        // Hz and the primary on the second, the answer is 60; with no primary set it is 144.
        if (primary && primary->output != XCB_NONE) {
            const xcb_randr_output_t* outs = xcb_randr_get_crtc_info_outputs(crtc.r);
            for (int o = 0; o < xcb_randr_get_crtc_info_outputs_length(crtc.r); ++o)
                if (outs[o] == primary->output && rate > 0)
                    return rate;
        }
        // Replaced while it is still 0, so a CRTC whose mode has no timing does not hide a later
        // one that has.
        if (first <= 0)
            first = rate;
    }
    return first;
}

// Takes a null reply. A property the window lacks comes back with format 0, so it too gives an
// empty string, which windowList uses to fall back from one title to the other.
QString propertyText(xcb_get_property_reply_t* p)
{
    if (!p || p->format != 8)
        return {};
    // The value is not zero-terminated; its length in bytes has to be passed along.
    const int len = xcb_get_property_value_length(p);
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(p)), len);
}

} // namespace

// Pixels per second over pixels per refresh: 148500000 / (2200 * 1125) is 60 Hz. Double scan sends
// each line twice, which halves the rate. Interlace sends half the lines per field, so 74250000
// with the same totals gives 60 fields a second.
double PLX11ModeRate(uint32_t dotClock, uint32_t hTotal, uint32_t vTotal, uint32_t flags)
{
    if (dotClock == 0 || hTotal == 0 || vTotal == 0)
        return 0;
    // A double because halving an odd total must keep its fraction: 1125 interlaced lines are
    // 562.5 a field.
    double lines = vTotal;
    if (flags & XCB_RANDR_MODE_FLAG_DOUBLE_SCAN)
        lines *= 2;
    if (flags & XCB_RANDR_MODE_FLAG_INTERLACE)
        lines /= 2;
    return double(dotClock) / (double(hTotal) * lines);
}

std::shared_ptr<PLX11Capture> PLX11Capture::open(const QString& display, QString* why)
{
    auto fail = [&](const char* reason) {
        if (why)
            *why = QString::fromUtf8(reason);
        return std::shared_ptr<PLX11Capture>();
    };
    // Held from the start, so each failing return below drops cap and its destructor disconnects.
    // xcb wants that even for a connection that came back in error.
    std::shared_ptr<PLX11Capture> cap(new PLX11Capture);
    const QByteArray name = display.toUtf8();
    // A null name makes xcb read $DISPLAY.
    cap->c_ = xcb_connect(display.isEmpty() ? nullptr : name.constData(), nullptr);
    if (!cap->c_ || xcb_connection_has_error(cap->c_))
        return fail("no X display");
    const auto* comp = xcb_get_extension_data(cap->c_, &xcb_composite_id);
    const auto* shm = xcb_get_extension_data(cap->c_, &xcb_shm_id);
    if (!comp || !comp->present)
        return fail("the X server has no Composite extension");
    if (!shm || !shm->present)
        return fail("the X server has no MIT-SHM extension");
    // Composite needs its version asked before any other request.
    Reply<xcb_composite_query_version_reply_t> cv(take(
        xcb_composite_query_version_reply(cap->c_, xcb_composite_query_version(cap->c_, 0, 2), nullptr), nullptr));
    Reply<xcb_shm_query_version_reply_t> sv(xcb_shm_query_version_reply(cap->c_, xcb_shm_query_version(cap->c_), nullptr));
    if (!cv || (cv->major_version == 0 && cv->minor_version < 2))
        return fail("the X server's Composite is older than 0.2");
    if (!sv)
        return fail("MIT-SHM did not answer");
    // Damage is optional: without it every tick grabs.
    if (const auto* damage = xcb_get_extension_data(cap->c_, &xcb_damage_id); damage && damage->present) {
        // The Damage protocol also wants its version negotiated first. Without an answer
        // damageEvent_ stays 0, which is what makes watchScreen return 0.
        Reply<xcb_damage_query_version_reply_t> dv(take(
            xcb_damage_query_version_reply(cap->c_, xcb_damage_query_version(cap->c_, 1, 1), nullptr), nullptr));
        if (dv)
            cap->damageEvent_ = damage->first_event;
    }
    // The six requests go out before the first reply is awaited, so the names cost one round trip,
    // not six.
    xcb_intern_atom_cookie_t cookies[6];
    for (int i = 0; i < 6; ++i)
        cookies[i] = xcb_intern_atom(cap->c_, 0, uint16_t(std::strlen(kAtomNames[i])), kAtomNames[i]);
    for (int i = 0; i < 6; ++i) {
        Reply<xcb_intern_atom_reply_t> a(xcb_intern_atom_reply(cap->c_, cookies[i], nullptr));
        cap->atoms_[i] = a ? a->atom : 0;
    }
    return cap;
}

// The first call's result is kept for the whole process, null included: later calls do not try
// again. Initialisation of the static is thread-safe, so callers that arrive together share one
// connection.
std::shared_ptr<PLX11Capture> PLX11Capture::shared()
{
    static const std::shared_ptr<PLX11Capture> cap = [] {
        QString why;
        auto c = open({}, &why);
        return c;
    }();
    return cap;
}

PLX11Capture::~PLX11Capture()
{
    // Before the disconnect, because detaching the server's side of the segment needs the
    // connection.
    releaseSegment();
    if (c_)
        xcb_disconnect(c_);
}

// xcb never recovers a connection once it is in error, so true is final.
bool PLX11Capture::connectionLost() const
{
    return !c_ || xcb_connection_has_error(c_);
}

QList<PLX11WindowInfo> PLX11Capture::windowList()
{
    QList<PLX11WindowInfo> out;
    if (connectionLost())
        return out;
    xcb_screen_t* scr = screenAt(c_, 0);
    if (!scr)
        return out;
    const xcb_window_t root = scr->root;
    QList<xcb_window_t> windows;
    {
        // The length limit counts 32-bit units, so up to 65536 windows are read. The value length
        // comes back in bytes, hence the division by 4 below: 12 bytes are 3 windows.
        Reply<xcb_get_property_reply_t> list(take(xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, root, atoms_[NetClientList], XCB_ATOM_WINDOW, 0, 1 << 16), nullptr), nullptr));
        if (list && list->type == XCB_ATOM_WINDOW && list->format == 32) {
            const auto* w = static_cast<const xcb_window_t*>(xcb_get_property_value(list.r));
            windows = QList<xcb_window_t>(w, w + xcb_get_property_value_length(list.r) / 4);
        } else {
            xcb_generic_error_t* e = nullptr;
            Reply<xcb_query_tree_reply_t> tree(take(xcb_query_tree_reply(c_, xcb_query_tree(c_, root), &e), e));
            if (!tree)
                return out;
            // The children lie inside the reply, so they are copied out before the reply is freed
            // at the end of this block.
            const auto* w = xcb_query_tree_children(tree.r);
            windows = QList<xcb_window_t>(w, w + xcb_query_tree_children_length(tree.r));
        }
    }
    // All requests first, then the replies: one round trip for the whole list.
    struct Pending {
        xcb_get_window_attributes_cookie_t attr;
        xcb_get_geometry_cookie_t geom;
        xcb_translate_coordinates_cookie_t pos;
        xcb_get_property_cookie_t netName, name, cls, pid;
    };
    QList<Pending> pending;
    pending.reserve(windows.size());
    for (xcb_window_t w : windows)
        pending.append({xcb_get_window_attributes(c_, w), xcb_get_geometry(c_, w), xcb_translate_coordinates(c_, w, root, 0, 0),
                        xcb_get_property(c_, 0, w, atoms_[NetWmName], atoms_[Utf8String], 0, 1024),
                        xcb_get_property(c_, 0, w, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 1024),
                        xcb_get_property(c_, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 1024),
                        xcb_get_property(c_, 0, w, atoms_[NetWmPid], XCB_ATOM_CARDINAL, 0, 1)});
    for (qsizetype i = 0; i < windows.size(); ++i) {
        const Pending& p = pending[i];
        // One slot for each of the seven requests. Replies are collected in full before a vanished
        // window is skipped, since xcb would keep an uncollected reply in memory.
        xcb_generic_error_t* e[7] = {};
        Reply<xcb_get_window_attributes_reply_t> attr(xcb_get_window_attributes_reply(c_, p.attr, &e[0]));
        Reply<xcb_get_geometry_reply_t> geom(xcb_get_geometry_reply(c_, p.geom, &e[1]));
        Reply<xcb_translate_coordinates_reply_t> pos(xcb_translate_coordinates_reply(c_, p.pos, &e[2]));
        Reply<xcb_get_property_reply_t> netName(xcb_get_property_reply(c_, p.netName, &e[3]));
        Reply<xcb_get_property_reply_t> name(xcb_get_property_reply(c_, p.name, &e[4]));
        Reply<xcb_get_property_reply_t> cls(xcb_get_property_reply(c_, p.cls, &e[5]));
        Reply<xcb_get_property_reply_t> pid(xcb_get_property_reply(c_, p.pid, &e[6]));
        for (auto* err : e)
            std::free(err);
        if (!attr || !geom || !pos)
            continue;   // gone while listed
        PLX11WindowInfo info;
        info.window = windows[i];
        info.title = propertyText(netName.r);
        if (info.title.isEmpty())
            info.title = propertyText(name.r);
        if (cls && cls->format == 8) {
            // WM_CLASS is "instance\0class\0".
            const auto* s = static_cast<const char*>(xcb_get_property_value(cls.r));
            // "xterm\0XTerm\0" splits into "xterm", "XTerm" and an empty part, giving XTerm. With
            // no second part, or an empty one, the instance is used.
            const QList<QByteArray> parts = QByteArray(s, xcb_get_property_value_length(cls.r)).split('\0');
            info.appName = parts.size() > 1 && !parts[1].isEmpty() ? QString::fromUtf8(parts[1]) : QString::fromUtf8(parts.value(0));
        }
        if (pid && pid->format == 32 && xcb_get_property_value_length(pid.r) >= 4)
            info.pid = int(*static_cast<const uint32_t*>(xcb_get_property_value(pid.r)));
        // A window manager may put the window inside a frame, and geometry then counts x and y
        // from that frame. Translating the window's own 0,0 to the root gives the real place: at
        // 4,24 in a frame at 100,100 it is 104,124.
        info.bounds = QRect(pos->dst_x, pos->dst_y, geom->width, geom->height);
        info.onscreen = attr->map_state == XCB_MAP_STATE_VIEWABLE;
        out.append(info);
    }
    return out;
}

// Waits on the server for each screen's rate, with one more round trip for each CRTC looked at, so
// it is not a call for each frame.
QList<PLX11ScreenInfo> PLX11Capture::screens() const
{
    QList<PLX11ScreenInfo> out;
    if (connectionLost())
        return out;
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c_));
    for (int i = 0; it.rem; ++i, xcb_screen_next(&it))
        out.append({i, QSize(it.data->width_in_pixels, it.data->height_in_pixels), randrRate(c_, it.data->root)});
    return out;
}

// Leaves the fields as they are on a new object, so it may be called repeatedly or with nothing
// attached, and ensureSegment starts afresh after it. The server is told only while the connection
// works; our own mapping is dropped in either case.
void PLX11Capture::releaseSegment()
{
    if (seg_ && c_ && !xcb_connection_has_error(c_))
        std::free(xcb_request_check(c_, xcb_shm_detach_checked(c_, seg_)));
    if (shmAddr_)
        shmdt(shmAddr_);
    seg_ = 0;
    shmAddr_ = nullptr;
    shmSize_ = 0;
    shmId_ = -1;
}

// Call with grabLock_ held, as this may unmap the memory another grab is reading. The segment only
// grows: a smaller grab after a large one reuses it. On failure no segment is kept, and the next
// grab tries again.
bool PLX11Capture::ensureSegment(size_t bytes)
{
    if (shmAddr_ && shmSize_ >= bytes)
        return true;
    releaseSegment();
    // Rounded up to a multiple of 64 KiB, so slightly larger grabs still fit: 1920x1080 needs
    // 8294400 bytes and gets 8323072.
    const size_t size = (bytes + 0xFFFF) & ~size_t(0xFFFF);
    const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0)
        return false;
    void* addr = shmat(id, nullptr, 0);
    // shmat reports failure as -1, not null.
    if (addr == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    // The checked attach waits for the server, so both sides hold the segment before its id is
    // marked for removal. The final 0 leaves it writable for the server, which has to put the
    // pixels there.
    const xcb_shm_seg_t seg = xcb_generate_id(c_);
    xcb_generic_error_t* e = xcb_request_check(c_, xcb_shm_attach_checked(c_, seg, uint32_t(id), 0));
    // Marked for removal now: it goes when both sides have detached, whatever happens to us.
    shmctl(id, IPC_RMID, nullptr);
    if (e) {
        std::free(e);
        shmdt(addr);
        return false;
    }
    seg_ = seg;
    shmId_ = id;
    shmAddr_ = static_cast<uint8_t*>(addr);
    shmSize_ = size;
    return true;
}

// Call with grabLock_ held; the pixels stay valid until the next read or release of the segment.
// They start at offset 0 with rows of width * 4 bytes and no padding, the layout readDrawable and
// readScreenLocked count on.
bool PLX11Capture::readIntoSegment(uint32_t drawable, int width, int height)
{
    // The limit keeps both sides within the protocol's 16-bit fields and the buffer at 1 GiB at
    // most (16384 * 16384 * 4).
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return false;
    const size_t bytes = size_t(width) * size_t(height) * 4;
    if (!ensureSegment(bytes))
        return false;
    xcb_generic_error_t* e = nullptr;
    Reply<xcb_shm_get_image_reply_t> img(take(xcb_shm_get_image_reply(
        c_, xcb_shm_get_image(c_, drawable, 0, 0, uint16_t(width), uint16_t(height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, seg_, 0),
        &e), e));
    // Only 32-bit pixels (depth 24 or 32) are read; a short answer means the drawable changed.
    return img && img->size == bytes && (img->depth == 24 || img->depth == 32);
}

QImage PLX11Capture::readDrawable(uint32_t drawable, int width, int height)
{
    if (!readIntoSegment(drawable, width, height))
        return {};
    // The image has memory of its own, so it stays good after the lock is released and the segment
    // is overwritten.
    QImage out(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        std::memcpy(out.scanLine(y), shmAddr_ + size_t(y) * width * 4, size_t(width) * 4);
    return out;
}

QImage PLX11Capture::grabWindow(uint32_t window)
{
    if (connectionLost() || !window)
        return {};
    // Held to the end: the list of redirected windows and the segment are both shared with other
    // grabs.
    std::lock_guard g(grabLock_);
    if (!redirected_.contains(window)) {
        // Automatic redirection keeps the window's contents in a pixmap of its own, so covered
        // parts read right; the server still draws it on screen.
        xcb_generic_error_t* e =
            xcb_request_check(c_, xcb_composite_redirect_window_checked(c_, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC));
        if (e && e->error_code != XCB_ACCESS) {   // Access: someone else redirected it already, which serves too
            std::free(e);
            return {};
        }
        std::free(e);
        if (redirected_.size() > 4096)
            redirected_.clear();
        redirected_.append(window);
    }
    // Named anew for each grab, because the server gives a window a new pixmap when it is resized
    // or mapped again; a kept name would go on showing the old contents.
    const xcb_pixmap_t pixmap = xcb_generate_id(c_);
    xcb_generic_error_t* e = xcb_request_check(c_, xcb_composite_name_window_pixmap_checked(c_, window, pixmap));
    if (e) {   // unmapped or gone
        std::free(e);
        redirected_.removeAll(window);
        return {};
    }
    // The size is asked of the pixmap, not the window: if the window is resized meanwhile, this
    // pixmap keeps its old size and the read still matches it.
    Reply<xcb_get_geometry_reply_t> geom(take(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, pixmap), nullptr), nullptr));
    QImage out = geom ? readDrawable(pixmap, geom->width, geom->height) : QImage();
    // Frees our name for the pixmap, not the window's contents. The checked form waits, so an
    // error is picked up here and does not land in the event queue that drawnOn empties.
    std::free(xcb_request_check(c_, xcb_free_pixmap_checked(c_, pixmap)));
    return out;
}

void PLX11Capture::releaseWindow(uint32_t window)
{
    if (connectionLost())
        return;
    std::lock_guard g(grabLock_);
    // Only a window still on the list is unredirected, so a second release, or one for a window
    // never grabbed, sends nothing.
    if (!redirected_.removeAll(window))
        return;
    // A window already gone answers with an error, freed here.
    std::free(xcb_request_check(c_, xcb_composite_unredirect_window_checked(c_, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC)));
}

uint32_t PLX11Capture::watchScreen(int number)
{
    if (connectionLost() || !damageEvent_)
        return 0;
    xcb_screen_t* scr = screenAt(c_, number);
    if (!scr)
        return 0;
    std::lock_guard g(grabLock_);
    const xcb_damage_damage_t damage = xcb_generate_id(c_);
    // One notice each time the damage goes from empty to not: drawnOn empties it again.
    xcb_generic_error_t* e =
        xcb_request_check(c_, xcb_damage_create_checked(c_, damage, scr->root, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY));
    if (e) {
        std::free(e);
        return 0;
    }
    return damage;
}

// True also means "can't tell": without a watch or a connection the caller goes on to grab. A
// notice is used up by the call that reports it, so each watch should have one reader.
bool PLX11Capture::drawnOn(uint32_t watch)
{
    if (!watch || connectionLost())
        return true;
    std::lock_guard g(grabLock_);
    // Only this class reads the connection's events; those of other watches are kept for them.
    while (xcb_generic_event_t* ev = xcb_poll_for_event(c_)) {
        // The top bit of the type only marks events sent by another client, so it is masked off
        // before comparing.
        if ((ev->response_type & 0x7f) == damageEvent_ + XCB_DAMAGE_NOTIFY) {
            const auto damage = reinterpret_cast<xcb_damage_notify_event_t*>(ev)->damage;
            // Noted once per watch: if the call for watch A reads B's notice, B's next call finds
            // it here although the event itself is gone.
            if (!drawn_.contains(damage))
                drawn_.append(damage);
        }
        std::free(ev);
    }
    if (!drawn_.removeOne(watch))
        return false;
    // Emptied before the grab that follows: whatever is drawn from now on is noticed again.
    xcb_damage_subtract(c_, watch, XCB_NONE, XCB_NONE);
    // The subtract has no reply to wait for, so without a flush it could sit in xcb's buffer, and
    // the server would send no new notice until it arrived.
    xcb_flush(c_);
    return true;
}

void PLX11Capture::unwatchScreen(uint32_t watch)
{
    if (!watch || connectionLost())
        return;
    std::lock_guard g(grabLock_);
    drawn_.removeAll(watch);
    std::free(xcb_request_check(c_, xcb_damage_destroy_checked(c_, watch)));
}

QImage PLX11Capture::grabScreen(int number)
{
    if (connectionLost())
        return {};
    xcb_screen_t* scr = screenAt(c_, number);
    if (!scr)
        return {};
    std::lock_guard g(grabLock_);
    return readDrawable(scr->root, scr->width_in_pixels, scr->height_in_pixels);
}

// The caller, readScreen, holds grabLock_ and keeps it while the pixels are in use, since *out
// points straight into the segment. On failure *out is left alone.
bool PLX11Capture::readScreenLocked(int number, PLX11Pixels* out)
{
    if (connectionLost())
        return false;
    xcb_screen_t* scr = screenAt(c_, number);
    if (!scr || !readIntoSegment(scr->root, scr->width_in_pixels, scr->height_in_pixels))
        return false;
    *out = {shmAddr_, scr->width_in_pixels, scr->height_in_pixels, qsizetype(scr->width_in_pixels) * 4};
    return true;
}

PLX11ScreenStream::PLX11ScreenStream(std::shared_ptr<PLX11Capture> capture, int screen, double fps, FrameHandler handler,
                                     WantedTest wanted, RepeatHandler repeat)
    : capture_(std::move(capture)), screen_(screen), fps_(fps > 0 && fps < 1000 ? fps : 60), handler_(std::move(handler)),
      wanted_(std::move(wanted)), repeat_(std::move(repeat))
{
    // Only a stream that can repeat a frame has use for damage. The watch is set before the thread
    // starts, so the first tick already sees it.
    if (capture_ && repeat_)
        watch_ = capture_->watchScreen(screen_);
    thread_ = std::thread([this] { run(); });
}

PLX11ScreenStream::~PLX11ScreenStream()
{
    stop();
}

void PLX11ScreenStream::stop()
{
    std::lock_guard g(stopLock_);
    {
        // Setting stop_ under the wait's own lock closes the gap between the thread's test of
        // stop_ and its going to sleep; a wake-up sent in that gap would be lost and the stop
        // delayed by a frame.
        std::lock_guard w(waitLock_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
    else if (thread_.joinable())
        thread_.detach();
    // After the join, so no tick still asks about the watch while it is destroyed. It is zeroed
    // below, so the destructor's stop after an explicit one does not destroy it twice.
    if (watch_ && capture_)
        capture_->unwatchScreen(watch_);
    watch_ = 0;
}

// Each turn decides whether to grab, hands the pixels on, then sleeps until the next due time. Due
// times follow one another, not the end of the work: at 60 fps a 5 ms grab leaves a sleep of about
// 11.7 ms.
void PLX11ScreenStream::run()
{
    using clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / fps_));
    auto due = clock::now();
    while (!stop_) {
        // Nothing drawn since the last grab: the last frame again, when the handler has it.
        const bool grab = capture_ && (!wanted_ || wanted_()) && (!repeat_ || capture_->drawnOn(watch_) || !repeat_());
        if (grab) {
            capture_->readScreen(screen_, [this](const PLX11Pixels& p) {
                // The grab may have waited for the lock or the server; a stop made meanwhile keeps
                // this frame from the handler. The handler runs under the capture's grab lock, so
                // grabbing from the same capture inside it would wait on itself.
                if (stop_)
                    return;
                ++grabbed_;
                handler_(p);
            });
        }
        due += period;
        const auto now = clock::now();
        // At 60 fps a 40 ms grab ends well after its due time of 16.7 ms. The next tick then runs
        // at once and the rhythm restarts from there, instead of catching up on the missed ones.
        if (due < now)
            due = now;   // behind: skip, never burst
        // One wake-up a frame; stop wakes it at once.
        std::unique_lock w(waitLock_);
        wake_.wait_until(w, due, [this] { return stop_.load(); });
    }
}

namespace {

// Blue and red trade places, the pad becomes 255.
void bgrxRowToRGBA(const uint8_t* in, uint8_t* out, int width, int x)
{
    for (; x < width; ++x) {
        out[x * 4 + 0] = in[x * 4 + 2];
        out[x * 4 + 1] = in[x * 4 + 1];
        out[x * 4 + 2] = in[x * 4 + 0];
        out[x * 4 + 3] = 255;
    }
}

#if defined(__x86_64__) || defined(__i386__)
// The target attribute lets this one function use AVX2 in a build for older CPUs, so it may be
// called only after the CPU check in PLX11PixelsToRGBA.
__attribute__((target("avx2"))) void bgrxRowsToRGBAAVX2(const PLX11Pixels& p, int firstRow, int rows, uint8_t* out)
{
    // The shuffle works on each 16-byte half separately, with indexes counted within that half, so
    // the same 16 entries stand here twice.
    const __m256i order = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 2, 1, 0, 3, 6, 5, 4, 7, 10,
                                           9, 8, 11, 14, 13, 12, 15);
    const __m256i opaque = _mm256_set1_epi32(int(0xff000000u));
    for (int y = firstRow; y < firstRow + rows; ++y) {
        const uint8_t* in = p.bits + size_t(y) * size_t(p.bytesPerRow);
        int x = 0;
        // Stops while a full eight pixels remain, so it neither reads nor writes past the row: at
        // width 10 it does pixels 0 to 7, and the call below does 8 and 9.
        for (; x + 8 <= p.width; x += 8) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x * 4));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x * 4),
                                _mm256_or_si256(_mm256_shuffle_epi8(v, order), opaque));
        }
        bgrxRowToRGBA(in, out, p.width, x);
        out += size_t(p.width) * 4;
    }
}
#endif

void bgrxRowsToRGBA(const PLX11Pixels& p, int firstRow, int rows, uint8_t* out)
{
    for (int y = firstRow; y < firstRow + rows; ++y) {
        bgrxRowToRGBA(p.bits + size_t(y) * size_t(p.bytesPerRow), out, p.width, 0);
        // The output is packed and begins with firstRow, while the input steps by bytesPerRow, so
        // bands of a frame can be converted into separate buffers.
        out += size_t(p.width) * 4;
    }
}

} // namespace

void PLX11PixelsToRGBA(const PLX11Pixels& p, int firstRow, int rows, uint8_t* out)
{
#if defined(__x86_64__) || defined(__i386__)
    // Where the CPU has it, one byte shuffle does eight pixels' work.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        return bgrxRowsToRGBAAVX2(p, firstRow, rows, out);
#endif
    bgrxRowsToRGBA(p, firstRow, rows, out);
}
