/*
 * Grabs a screen through an X11 stream and publishes the result as textures on a tap. The stream's
 * thread asks frameWanted, then either delivers pixels to frameArrived or has repeatLastFrame hand
 * on the previous texture, and both ways end in publish. Control calls stop the stream, change the
 * settings and start it again, so name and format stay fixed while frames flow. controlLock_
 * guards what the grab thread shares with them, and streamLock_ guards the stream pointer; where
 * both are held, controlLock_ is taken first. The controller at the end matches the registered
 * inputs to the screens now present.
 */
#include "io/video-in/DisplayInput.h"

#include "app/canvas/Canvas.h"
#include "app/pacing/PLFPSAdapt.h"
#include "control/routing/PLTapSend.h"
#include "io/video-in/ProjVideoInputs.h"
#include "platform/basics/PLFPSCalc.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/gpu/PLGL.h"
#include "platform/gpu/PLGLContextGuard.h"
#include "platform/gpu/PLGLFence.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTexture.h"
#include "platform/gpu/PLMTLTextureImage.h"

#include <QOpenGLFunctions_4_5_Core>

#include <algorithm>
#include <cmath>

namespace {

// A screen's rows are converted and uploaded in strips of about this many bytes.
constexpr size_t kScreenStripBytes = 256 * 1024;

// Finds a screen by its X number and not by its place in the list. When it is missing the result
// has number -1 and position is left untouched, so callers set it to -1 beforehand.
PLX11ScreenInfo screenInfo(const std::shared_ptr<PLX11Capture>& capture, int id, int* position = nullptr)
{
    if (!capture || id < 0)
        return {-1, {}, 0};
    const auto screens = capture->screens();
    for (int i = 0; i < screens.size(); ++i)
        if (screens[i].number == id) {
            if (position)
                *position = i;
            return screens[i];
        }
    return {-1, {}, 0};
}

} // namespace

// start needs shared_from_this, so an input has to be owned by a shared_ptr, as it is when made
// here.
std::shared_ptr<DisplayInput> DisplayInput::create(int displayID, std::shared_ptr<PLX11Capture> capture)
{
    return std::make_shared<DisplayInput>(displayID, capture ? std::move(capture) : PLX11Capture::shared());
}

DisplayInput::DisplayInput(int displayID, std::shared_ptr<PLX11Capture> capture)
    : capture_(std::move(capture)), throttler_(PLFPSAdapt::create())
{
    displayID_ = displayID;
    int position = -1;
    screenInfo(capture_, displayID, &position);
    deviceName_ = position >= 0 ? QStringLiteral("Screen %1").arg(position) : QStringLiteral("Screen");
    name_ = ProjVideoInputs::createUniqueNameForDeviceName(deviceName_);
    // A new controller chooses the second entry: full size at the lower rate.
    const auto entries = formats();
    // Safe to call from the constructor because no stream exists yet: selectFormat then stores the
    // choice without restarting anything.
    if (entries.size() > 1)
        selectFormat(entries[1].title);
}

// The weak pointers held by the stream's callbacks have expired by now, so a late frame is ignored
// while stop waits for the thread.
DisplayInput::~DisplayInput()
{
    prepareToBeDeleted();
}

// Each factor s halves the previous one and yields two rates. For 1920 x 1080 points at backing
// scale 2 there are two steps, 3840 x 2160 and 1920 x 1080, so four entries. A scale of 1.5 floors
// to a single step of 2880 x 1620.
QList<DisplayFormatEntry> DisplayInput::formatEntries(double rate, QSizeF points, double backingScale, double nominalNonDropFPS)
{
    QList<DisplayFormatEntry> out;
    // Written as a negation so that NaN is caught too; a plain rate <= 0 would let it through.
    if (!(rate > 0) || !std::isfinite(rate))
        rate = nominalNonDropFPS;
    if (!(backingScale >= 1) || !std::isfinite(backingScale) || points.isEmpty())
        return out;
    const double fullW = points.width() * backingScale, fullH = points.height() * backingScale;
    const double base = rate > 0 && std::isfinite(rate) ? rate : 60.0;
    // Capped at 16 before the conversion, which keeps the list short and the value within int for
    // a huge scale.
    const int steps = int(std::floor(std::min(backingScale, 16.0)));
    double s = 1.0;
    for (int i = 0; i < steps; ++i, s *= 0.5) {
        const double r1 = NearestCommonFPS(base);
        const double r2 = NearestCommonFPS(r1 * 0.5);
        for (double r : {r1, r2}) {
            const int w = int(std::floor(fullW * s)), h = int(std::floor(fullH * s));
            out.append({QString::asprintf("%d x %d (%0.2f fps)", w, h, r), r, s});
        }
    }
    return out;
}

QString DisplayInput::description() const
{
    return QStringLiteral("<DisplayInput %1>").arg(MirxName());
}

// Follows the screen's present position, not its number. With screens numbered 0 and 2, number 2
// is "Display 1"; once screen 0 is gone it becomes "Display 0".
QString DisplayInput::uniqueID() const
{
    int position = -1;
    screenInfo(capture_, videoDisplayID(), &position);
    return position >= 0 ? QStringLiteral("Display %1").arg(position) : QString();
}

QString DisplayInput::MirxName() const
{
    std::lock_guard g(controlLock_);
    return name_;
}

// The tap gets its name when start creates it, so a running input has to be stopped and started
// for the new name to reach it.
void DisplayInput::setMirxName(const QString& name)
{
    if (deleted() || name == MirxName())
        return;
    const bool running = isRunning();
    if (running)
        stop();
    {
        std::lock_guard g(controlLock_);
        name_ = name;
    }
    if (running)
        start();
}

// A null name sorts before any other and two nulls are equal; a null other counts as a null name.
// Case is ignored, so names that differ in case alone compare as 0.
int DisplayInput::MirxNameCompare(const DisplayInput* other) const
{
    const QString a = MirxName(), b = other ? other->MirxName() : QString();
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    return a.compare(b, Qt::CaseInsensitive);
}

double DisplayInput::videoDisplayRefreshRate() const
{
    std::lock_guard g(controlLock_);
    return rate_;
}

// rate_ and the throttler change under one lock, so frameWanted can't see one without the other.
// The stream itself keeps ticking at the display's rate; this limits how many ticks lead to a
// frame.
void DisplayInput::setVideoDisplayRefreshRate(double rate)
{
    std::lock_guard g(controlLock_);
    rate_ = rate;
    throttler_->setFPS(rate);
}

double DisplayInput::videoDisplayScale() const
{
    std::lock_guard g(controlLock_);
    return scale_;
}

// Takes factors above 0 up to 1. Others, NaN included, leave the old factor in place.
void DisplayInput::setVideoDisplayScale(double scale)
{
    std::lock_guard g(controlLock_);
    if (scale > 0 && scale <= 1)
        scale_ = scale;
}

// Reads the published copy instead of tap_, so the render pass doesn't wait on controlLock_.
std::shared_ptr<PLTapSend> DisplayInput::sTap() const
{
    return liveTap_.load();
}

bool DisplayInput::isRunning() const
{
    std::lock_guard g(streamLock_);
    return stream_ != nullptr;
}

void DisplayInput::start()
{
    if (deleted())
        return;
    bool started = false;
    {
        std::lock_guard g(controlLock_);
        // The tap is made even when the screen isn't listed. In that case no stream follows,
        // isRunning stays false and no notification is sent; stop still removes the tap.
        if (!tap_) {
            tap_ = PLTapSend::createWithDisplayVidInPtr(name_, shared_from_this());
            liveTap_.publish(tap_);
        }
        std::lock_guard s(streamLock_);
        const PLX11ScreenInfo screen = screenInfo(capture_, videoDisplayID());
        if (!stream_ && screen.number >= 0) {
            // A strong pointer in the callbacks would make a cycle, the input owning the stream
            // and the stream the input, and neither would be freed.
            std::weak_ptr<DisplayInput> weak = weak_from_this();
            const double displayRate = screen.refreshRate > 0 ? screen.refreshRate : 60.0;
            stream_ = std::make_unique<PLX11ScreenStream>(
                capture_, screen.number, displayRate,
                [weak](const PLX11Pixels& pixels) {
                    if (auto self = weak.lock(); self && !self->deleted())
                        self->frameArrived(pixels);
                },
                [weak] {
                    auto self = weak.lock();
                    return self && !self->deleted() && self->frameWanted();
                },
                [weak] {
                    auto self = weak.lock();
                    return self && !self->deleted() && self->repeatLastFrame();
                });
            started = true;
        }
    }
    // Posted with both locks released: an observer that calls isRunning on this thread would
    // otherwise wait for streamLock_, which the thread already holds and can't take twice.
    if (started)
        postRunningChanged();
}

void DisplayInput::stop()
{
    std::unique_ptr<PLX11ScreenStream> stream;
    {
        std::lock_guard s(streamLock_);
        // Taking the pointer out under the lock makes isRunning false at once and leaves a second
        // stop with nothing to end or announce.
        stream = std::move(stream_);
    }
    // Waits for the grab thread, outside the locks its frames take.
    if (stream)
        stream->stop();
    {
        std::lock_guard g(controlLock_);
        // Cleared once the grab thread has ended, since a frame still under way could put a
        // texture back into last_.
        last_.reset();
        if (tap_) {
            tap_->prepareToBeDeleted();
            tap_.reset();
            liveTap_.publish(nullptr);
        }
    }
    if (stream)
        postRunningChanged();
}

// The flag is set after stop and blocks later calls to start, selectFormat and setMirxName. A
// second call returns at once, so the destructor may repeat it.
void DisplayInput::prepareToBeDeleted()
{
    if (deleted())
        return;
    stop();
    deleted_ = true;
}

// Without a tap the throttler isn't asked at all. The tolerance of 0.25 accepts ticks a little
// early; otherwise small timing jitter could cost a whole tick.
bool DisplayInput::frameWanted()
{
    std::lock_guard g(controlLock_);
    return tap_ && throttler_->timeForAnotherFrameWithTolerance(0.25);
}

std::shared_ptr<PLMTLTextureImage> DisplayInput::uploadScreen(const PLX11Pixels& p)
{
    auto pool = PLMTLPool::global();
    PLGLContextGuard guard;
    if (!pool || !guard)
        return nullptr;
    // A pool texture: taking it waits, in this context, for the reads a pass that let it go
    // may still have queued.
    auto image = pool->bgra8TexSized(QSizeF(p.width, p.height));
    const std::shared_ptr<PLMTLTexture> texture = image ? image->texture() : nullptr;
    if (!texture)
        return nullptr;
    QOpenGLFunctions_4_5_Core* gl = guard.gl();
    // X's B, G, R, pad made RGBA (the pool's BGRA textures are RGBA8 storage, so the upload is a
    // plain copy) a strip at a time, each still in cache when the upload reads it.
    // Not X's rows as they are into storage without alpha (GL_RGB8 given GL_BGRA): Mesa copies rows
    // only into storage that matches their format and type exactly, which none without alpha does,
    // so llvmpipe converts them a byte at a time, at about twice this pass and its copy together.
    const int stripRows = std::max(1, int(kScreenStripBytes / (size_t(p.width) * 4)));
    strip_.resize(size_t(stripRows) * size_t(p.width) * 4);
    // Errors left by earlier calls are discarded first, so the check after the loop judges this
    // upload alone.
    PLGL::clearErrors(gl);
    texture->waitForWrites();
    // Strip rows are packed at 4 bytes a pixel with no padding, and both settings have to say so,
    // because the context may carry other values.
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    for (int y = 0; y < p.height; y += stripRows) {
        const int rows = std::min(stripRows, p.height - y);
        PLX11PixelsToRGBA(p, y, rows, strip_.data());
        gl->glTextureSubImage2D(texture->name(), 0, 0, y, p.width, rows, GL_RGBA, GL_UNSIGNED_BYTE, strip_.data());
    }
    if (!PLGL::checkErrors(gl, "DisplayInput::uploadScreen"))
        return nullptr;
    // Lets readers in other contexts wait until the upload is complete.
    texture->setWriteFence(PLGLFence::create());
    return image;
}

// The lock is held just to read the settings, so control calls don't wait for the scaling or
// upload. publish looks at tap_ again for that reason.
void DisplayInput::frameArrived(const PLX11Pixels& pixels)
{
    double scale;
    {
        std::lock_guard g(controlLock_);
        if (!tap_)
            return;
        scale = scale_;
    }
    std::shared_ptr<PLMTLTextureImage> texture;
    if (scale < 1) {
        // Wraps the grabbed pixels without copying them, so they have to stay valid until scaled
        // has made its own image. At factor 0.5 a 1366 x 768 screen becomes 683 x 384.
        const QImage image(pixels.bits, pixels.width, pixels.height, pixels.bytesPerRow, QImage::Format_RGB32);
        texture = CreateTextureFromCGImage(image.scaled(QSize(int(pixels.width * scale), int(pixels.height * scale)),
                                                        Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    } else {
        texture = uploadScreen(pixels);
    }
    if (!texture) {
        // The tap keeps its previous frame, but it is not repeated: the next tick grabs again.
        std::lock_guard g(controlLock_);
        last_.reset();
        return;
    }
    publish(texture);
}

// A false result tells the stream there is nothing to hand on. That is so before the first frame,
// after a failed one and after stop.
bool DisplayInput::repeatLastFrame()
{
    std::shared_ptr<PLMTLTextureImage> last;
    {
        std::lock_guard g(controlLock_);
        last = last_;
    }
    if (!last)
        return false;
    // The screen as it was, in a new image (its own time) on the same texture: that already
    // holds the picture and nobody writes a published one.
    publish(last->copy());
    return true;
}

void DisplayInput::publish(const std::shared_ptr<PLMTLTextureImage>& texture)
{
    // Each tick is a new frame: without a time of its own the tap would count it as a repeat.
    PLMTLPool::global()->timestampThis(texture);
    std::lock_guard g(controlLock_);
    if (tap_) {
        tap_->setBuffer(texture);
        last_ = texture;
        // Counts repeats as well as fresh grabs, but nothing that arrives without a tap.
        ++published_;
    }
}

void DisplayInput::postRunningChanged()
{
    NotificationCenter::defaultCenter().post(kDisplayInputRunningChangedNotification, this);
}

// A backing scale of 1 gives a single size factor, so a listed screen offers two entries that
// differ in rate. A screen that isn't listed offers none.
QList<DisplayFormatEntry> DisplayInput::formats() const
{
    const PLX11ScreenInfo screen = screenInfo(capture_, videoDisplayID());
    if (screen.number < 0)
        return {};
    const Canvas* canvas = Canvas::mainCanvas();
    // X screens have no backing scale: their points are pixels.
    return formatEntries(screen.refreshRate, QSizeF(screen.size), 1.0, canvas ? canvas->nominalNonDropRenderingFPS() : 0.0);
}

QString DisplayInput::selectedFormatTitle() const
{
    std::lock_guard g(controlLock_);
    return format_;
}

// The first entry with the title wins when both rates round to the same text. The stream is
// stopped before rate and scale change, so no frame is made from a mix of old and new settings.
void DisplayInput::selectFormat(const QString& title)
{
    if (deleted())
        return;
    for (const auto& e : formats()) {
        if (e.title != title)
            continue;
        const bool running = isRunning();
        if (running)
            stop();
        {
            std::lock_guard g(controlLock_);
            format_ = title;
        }
        setVideoDisplayRefreshRate(e.r);
        setVideoDisplayScale(e.s);
        if (running)
            start();
        return;
    }
}

// Choosing the same title again still restarts a running input, which reopens the stream on the
// screen as it is now. With no entries the old choice stays.
void DisplayInput::screensChanged()
{
    const auto entries = formats();
    const QString current = selectedFormatTitle();
    if (std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return e.title == current; }))
        selectFormat(current);
    else if (!entries.isEmpty())
        selectFormat(entries.first().title);
}

// Leaves the key out when no format was chosen, so loading the snapshot later changes nothing.
QVariantMap DisplayInput::createControllerSnapshot() const
{
    const QString t = selectedFormatTitle();
    if (t.isEmpty())
        return {};
    return {{QStringLiteral("formatPUB"), t}};
}

void DisplayInput::loadControllerSnapshot(const QVariantMap& snapshot)
{
    const QVariant t = snapshot.value(QStringLiteral("formatPUB"));
    if (t.typeId() == QMetaType::QString)
        selectFormat(t.toString());
}

DisplayVidInputsCtrlr::DisplayVidInputsCtrlr(std::shared_ptr<PLX11Capture> capture)
    : capture_(capture ? std::move(capture) : PLX11Capture::shared())
{
}

// Matching goes by position. If screens 0 and 2 become just 2, the input for number 2 now answers
// "Display 0" and is kept, while the input for number 0 has a null ID and is removed.
void DisplayVidInputsCtrlr::reloadDisplayDevices()
{
    const auto screens = capture_ ? capture_->screens() : QList<PLX11ScreenInfo>{};
    QStringList expected;
    for (int n = 0; n < screens.size(); ++n) {
        const QString uid = QStringLiteral("Display %1").arg(n);
        expected.append(uid);
        if (!ProjVideoInputs::displayInputWithUniqueID(uid))
            ProjVideoInputs::addDisplayInput(DisplayInput::create(screens[n].number, capture_));
    }
    const auto removed = ProjVideoInputs::removeDisplayInputsIf(
        [&](const std::shared_ptr<DisplayInput>& d) { return !expected.contains(d->uniqueID()); });
    // Stopped after leaving the registry, so observers told of the stop no longer find the input
    // listed.
    for (const auto& d : removed)
        d->stop();
    ProjVideoInputs::sortDisplayInputs();
    // Sent last, when the list is complete and sorted, because observers read it in response.
    NotificationCenter::defaultCenter().post(DisplayInputDevicesReloaded, this);
}

void DisplayVidInputsCtrlr::newProject()
{
    for (const auto& d : ProjVideoInputs::displayInputs())
        d->stop();
}
