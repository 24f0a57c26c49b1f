#include "media/players/FilePlayer.h"

#include "app/canvas/Canvas.h"
#include "app/canvas/PLFrame.h"
#include "app/pacing/PLFPSAdapt.h"
#include "media/library/PLFile.h"
#include "media/players/PLGeneratedPictureFile.h"
#include "platform/basics/PLTime.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLTextureImage.h"

#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMaxFPS = 1000.0;
// A still larger than this, or than the largest texture, is refused before it is decoded.
constexpr int kMaxStillSide = 16384;

QString sizeString(const QSizeF& s)
{
    return QStringLiteral("{%1, %2}").arg(s.width()).arg(s.height());
}

} // namespace

struct FilePlayer::Source {
    std::shared_ptr<PLFile> file;    // as loaded (may be a clip)
    std::shared_ptr<PLFile> media;   // the clip's media file, else the file
    qint64 type = MediaSourceType::none;
    QImage still;
    std::shared_ptr<PLGeneratedPictureFile> generated;
};

std::shared_ptr<FilePlayer> FilePlayer::create()
{
    return std::make_shared<FilePlayer>();
}

FilePlayer::FilePlayer()
    : playerSize_(Canvas::canvasDefaultSize()),
      pacer_(PLFPSAdapt::create()),
      audioController_(MediaPlayerAudioController::create()),
      triggerQueue_(std::make_unique<SerialQueue>(QStringLiteral("com.palund.FilePlayerTriggers")))
{
    pacer_->setFPS(playerFPS_);
}

FilePlayer::~FilePlayer()
{
    if (!deleted_.load()) {
        PLLog("\t\tERR: %s- released without prepareToBeDeleted; tearing down from here", qPrintable(description()));
        prepareToBeDeleted();
    }
    triggerQueue_.reset();   // finishes what was queued; those steps find the player gone
    if (view_ && !view_->parent()) {
        if (isMainThread())
            delete view_.data();
        else
            view_->deleteLater();
    }
}

QString FilePlayer::description() const
{
    const auto file = settledFile();
    return QStringLiteral("<FilePlayer %1>").arg(file ? file->fileName() : QString());
}

std::shared_ptr<FilePlayerDelegate> FilePlayer::delegate() const
{
    std::lock_guard g(delegateLock_);
    return delegate_.lock();
}

void FilePlayer::setDelegate(const std::weak_ptr<FilePlayerDelegate>& delegate)
{
    std::lock_guard g(delegateLock_);
    delegate_ = delegate;
}

// ---------------------------------------------------------------- triggers

void FilePlayer::loadFile(const std::shared_ptr<PLFile>& file, bool retrigger)
{
    if (deleted_.load())
        return;
    if (!file) {
        eject();
        return;
    }
    busy_.fetch_add(1);
    std::weak_ptr<FilePlayer> weak = weak_from_this();
    triggerQueue_->async([weak, file, retrigger] {
        auto source = _readSource(file);
        runOnMain([weak, source, file, retrigger] {
            if (auto self = weak.lock())
                self->_settle(source->type == MediaSourceType::none ? nullptr : source, file, retrigger);
        });
    });
}

void FilePlayer::eject()
{
    _queueEject(false);
}

void FilePlayer::userEject()
{
    _queueEject(true);
}

void FilePlayer::_queueEject(bool byUser)
{
    if (deleted_.load())
        return;
    busy_.fetch_add(1);
    std::weak_ptr<FilePlayer> weak = weak_from_this();
    // Through the trigger queue so that an eject keeps its place among loads.
    triggerQueue_->async([weak, byUser] {
        runOnMain([weak, byUser] {
            if (auto self = weak.lock())
                self->_eject(byUser);
        });
    });
}

std::shared_ptr<FilePlayer::Source> FilePlayer::_readSource(const std::shared_ptr<PLFile>& file)
{
    auto source = std::make_shared<Source>();
    source->file = file;
    source->media = file;
    if (auto clip = std::dynamic_pointer_cast<PLFileClip>(file))
        if (auto media = clip->mediaFile())
            source->media = media;

    if (auto generated = std::dynamic_pointer_cast<PLGeneratedPictureFile>(source->media)) {
        source->generated = generated;
        source->type = MediaSourceType::coreImage;
    } else if (source->media->type() == PLFile::typeImage) {
        QImageReader reader(source->media->filePath());
        const QSize size = reader.size();
        // Sizes are checked before decoding, so a hostile header cannot make us allocate.
        const int maxSide = std::min(kMaxStillSide, int(Canvas::max2DTextureSize()));
        if (size.isValid() && size.width() <= maxSide && size.height() <= maxSide) {
            QImage image = reader.read();
            if (!image.isNull()) {
                source->still = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
                source->type = MediaSourceType::image;
            }
        }
        if (source->type == MediaSourceType::none)
            PLLog("ERR: %s - unable to read the image %s (%s)", "-[FilePlayer loadFile:]",
                  qPrintable(source->media->filePath()), qPrintable(reader.errorString()));
    } else {
        PLLog("ERR: %s - no player for %s of type %lld", "-[FilePlayer loadFile:]",
              qPrintable(source->media->filePath()), static_cast<long long>(source->media->type()));
    }

    return source;
}

void FilePlayer::_settle(const std::shared_ptr<Source>& source, const std::shared_ptr<PLFile>& file, bool retrigger)
{
    struct BusyDone {
        std::atomic<int>& busy;
        ~BusyDone() { busy.fetch_sub(1); }
    } done{busy_};
    if (deleted_.load())
        return;
    const auto old = settledFile();
    if (old && old == file && !retrigger)
        return;
    const auto d = delegate();
    if (old) {
        if (d)
            d->filePlayerWillEjectFile(this, old);
        if (d)
            d->filePlayerDidEjectFile(this, old);
    }
    if (d)
        d->filePlayerWillLoadFile(this, file);
    {
        std::lock_guard g(stateLock_);
        source_ = source;
        settledFile_ = source ? file : nullptr;
    }
    sourceType_.store(source ? source->type : MediaSourceType::none);
    // A still plays at its own size; a generated picture at the player's.
    if (source && source->type == MediaSourceType::image)
        setPlayerSize(QSizeF(source->still.size()));
    _updateView();
    if (d)
        d->filePlayerLoadedNewFile(this, source ? file : nullptr);
}

void FilePlayer::_eject(bool user)
{
    struct BusyDone {
        std::atomic<int>& busy;
        ~BusyDone() { busy.fetch_sub(1); }
    } done{busy_};
    if (deleted_.load())
        return;
    const auto old = settledFile();
    const auto d = delegate();
    if (old && d)
        d->filePlayerWillEjectFile(this, old);
    {
        std::lock_guard g(stateLock_);
        source_.reset();
        settledFile_.reset();
    }
    sourceType_.store(MediaSourceType::none);
    if (user)
        clearOnEject_.store(true);
    _updateView();
    if (!d)
        return;
    if (user)
        d->filePlayerUserEjectedFile(this, old);
    else if (old)
        d->filePlayerDidEjectFile(this, old);
}

// ---------------------------------------------------------------- render

std::shared_ptr<PLMTLTextureImage> FilePlayer::_renderSourceTexture(const std::shared_ptr<Source>& source, bool resized)
{
    const double now = PLHostTimeSecondsNow();
    std::shared_ptr<PLMTLTextureImage> image;
    if (source->type == MediaSourceType::coreImage && (resized || !lastTexture_)) {
        const QSizeF size = playerSize();
        image = CreateTextureFromCGImage(source->generated->render(QSize(int(size.width()), int(size.height()))));
    } else if (source->type == MediaSourceType::image && !lastTexture_) {
        image = CreateTextureFromCGImage(source->still);
    } else if (lastTexture_) {
        // The picture has not changed: the same texture, stamped as a new frame.
        image = lastTexture_->copy();
    }
    if (image)
        image->setTime(now);
    return image;
}

std::shared_ptr<PLFrame> FilePlayer::allocAndRenderFrameInCommandBuffer(const std::shared_ptr<PLMTLCommandBuffer>& commandBuffer)
{
    (void)commandBuffer;   // uploads go through the pool, which needs no command buffer
    if (deleted_.load())
        return nullptr;
    std::shared_ptr<Source> source;
    QSizeF size;
    {
        std::lock_guard g(stateLock_);
        source = source_;
        size = playerSize_;
    }
    if (clearOnEject_.exchange(false))
        lastTexture_.reset();
    bool first = false;
    if (source != renderedSource_) {
        renderedSource_ = source;
        if (source) {
            lastTexture_.reset();
            first = true;
        }
    }
    if (source && !busy()) {
        const bool resized = size != renderedSize_;
        // Asked every pass, so that a frame made for a new file or size counts against the rate.
        const bool paced = pacer_->timeForAnotherFrame();
        const bool due = first || resized || !lastTexture_ || paced;
        if (due) {
            if (auto image = _renderSourceTexture(source, resized || first)) {
                lastTexture_ = image;
                renderedSize_ = size;
            } else {
                first = false;   // nothing rendered: the first frame is still to come
                renderedSource_.reset();
            }
        }
    }
    if (!lastTexture_)
        return nullptr;
    if (first)
        if (auto d = delegate())
            d->filePlayerRenderingFirstFrameOfNewFile(this);
    return PLFrame::createWithTexture(lastTexture_);
}

void FilePlayer::renderUpkeep()
{
    // Stills and generated pictures keep no per-pass state beyond what the render step holds.
}

// ---------------------------------------------------------------- size and rate

QSizeF FilePlayer::playerSize() const
{
    std::lock_guard g(stateLock_);
    return playerSize_;
}

void FilePlayer::setPlayerSize(const QSizeF& size)
{
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()))
        return;
    const double maxSide = Canvas::max2DTextureSize();
    const QSizeF clamped(std::clamp(size.width(), 1.0, maxSide), std::clamp(size.height(), 1.0, maxSide));
    QSizeF old;
    {
        std::lock_guard g(stateLock_);
        old = playerSize_;
        if (old == clamped)
            return;
        playerSize_ = clamped;
    }
    if (auto d = delegate())
        d->filePlayerSizeChanged(this, old, clamped);
}

double FilePlayer::playerFPS() const
{
    std::lock_guard g(stateLock_);
    return playerFPS_;
}

void FilePlayer::setPlayerFPS(double fps)
{
    if (std::isnan(fps))
        return;
    const double clamped = std::clamp(fps, 0.0, kMaxFPS);
    double old;
    {
        std::lock_guard g(stateLock_);
        old = playerFPS_;
        if (old == clamped)
            return;
        playerFPS_ = clamped;
    }
    pacer_->setFPS(clamped);
    if (auto d = delegate())
        d->filePlayerFpsChanged(this, old, clamped);
}

std::shared_ptr<PLFile> FilePlayer::settledFile() const
{
    std::lock_guard g(stateLock_);
    return settledFile_;
}

// ---------------------------------------------------------------- interface

QWidget* FilePlayer::uiView()
{
    if (!view_) {
        auto* view = new QWidget();
        view->setObjectName(QStringLiteral("FilePlayerView"));
        auto* layout = new QVBoxLayout(view);
        layout->setContentsMargins(2, 2, 2, 2);
        auto* label = new QLabel(view);
        label->setObjectName(QStringLiteral("FilePlayerFileName"));
        layout->addWidget(label);
        view->setMinimumSize(minViewSize().toSize());
        view_ = view;
        _updateView();
    }
    return view_;
}

void FilePlayer::_updateView()
{
    if (!view_)
        return;
    if (auto* label = view_->findChild<QLabel*>(QStringLiteral("FilePlayerFileName"))) {
        const auto file = settledFile();
        label->setText(file ? file->fileName() : QStringLiteral("No file loaded"));
    }
}

// ---------------------------------------------------------------- snapshots and attributes

QVariantMap FilePlayer::createSnapshot() const
{
    if (deleted_.load())
        return {};
    QVariantMap snap;
    snap.insert(QStringLiteral("playerSize"), sizeString(playerSize()));
    snap.insert(QStringLiteral("fps"), playerFPS());
    return snap;
}

void FilePlayer::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted_.load())
        return;
    if (auto size = PLSnapshotValue::size(snapshot.value(QStringLiteral("playerSize"))))
        setPlayerSize(*size);
    if (auto fps = PLSnapshotValue::number(snapshot.value(QStringLiteral("fps"))))
        setPlayerFPS(*fps);
}

void FilePlayer::resetToDefault()
{
    setPlayerSize(Canvas::canvasDefaultSize());
    setPlayerFPS(30.0);
    audioController_->setVolume(1.0);
}

void FilePlayer::setUIItemDescription(const QString& description)
{
    std::lock_guard g(stateLock_);
    uiItemDescription_ = description;
}

QString FilePlayer::uiItemDescription() const
{
    std::lock_guard g(stateLock_);
    return uiItemDescription_;
}

FileAttributeDescriptorList FilePlayer::fileAttributes() const
{
    return {
        FileAttributeDescriptor::attributeWithKey(QStringLiteral("playerSize"), QStringLiteral("playerSize"),
                                                  QStringLiteral("Render Size"), FileAttributeDescriptor::value, {}),
        FileAttributeDescriptor::attributeWithKey(QStringLiteral("fps"), QStringLiteral("playerFPS"),
                                                  QStringLiteral("Render FPS"), FileAttributeDescriptor::value, {}),
    };
}

QVariant FilePlayer::valueForAttributeKey(const QString& key) const
{
    if (key == QLatin1String("playerSize"))
        return sizeString(playerSize());
    if (key == QLatin1String("fps"))
        return playerFPS();
    return {};
}

void FilePlayer::setValue(const QVariant& value, const QString& forAttributeKey)
{
    if (deleted_.load())
        return;
    if (forAttributeKey == QLatin1String("playerSize")) {
        if (auto size = PLSnapshotValue::size(value))
            setPlayerSize(*size);
    } else if (forAttributeKey == QLatin1String("fps")) {
        if (auto fps = PLSnapshotValue::number(value))
            setPlayerFPS(*fps);
    }
}

void FilePlayer::loadAttributesFromDictionary(const QVariantMap& dict)
{
    for (auto it = dict.cbegin(); it != dict.cend(); ++it)
        setValue(it.value(), it.key());
}

void FilePlayer::prepareToBeDeleted()
{
    if (deleted_.exchange(true))
        return;
    {
        std::lock_guard g(delegateLock_);
        delegate_.reset();
    }
    {
        std::lock_guard g(stateLock_);
        source_.reset();
        settledFile_.reset();
    }
    sourceType_.store(MediaSourceType::none);
    audioController_->prepareToBeDeleted();
}
