/*
 * Loads either a named image filter or a generated picture and renders one of them per pass. A
 * picture wins over the filter in the render pass, so each load that succeeds also removes the
 * other kind. Loads change the holder on the main thread and publish the picture with an atomic
 * redraw flag, which the render thread lowers when it draws. Once the player is retiring, loads
 * report cancelled and passes give no frame.
 */
#include "media/players/MediaPlayerCI.h"

#include "app/canvas/PLFrame.h"
#include "hosts/GeneratorHolder.h"
#include "media/library/PLFile.h"
#include "media/players/PLGeneratedPictureFile.h"
#include "platform/basics/PLTime.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLTextureImage.h"

const GeneratorSourceTraits& MediaPlayerCI::kindTraits()
{
    // Built on first use and kept for the life of the program, so the reference handed to the base
    // constructor stays valid.
    static const GeneratorSourceTraits traits{MediaSourceType::coreImage,
                                              QStringLiteral("MediaPlayerCI"),
                                              QStringLiteral("FPCI"),
                                              QStringLiteral("kPLMediaPlayerCILocalPresetItemAttribute"),
                                              QStringLiteral("uiBuilderCI"),
                                              QStringLiteral("CIUIBuilder"),
                                              false};
    return traits;
}

// The holder exists from the start, without a filter and at the default size, so a pass before the
// first load has something to ask and gives an empty frame.
MediaPlayerCI::MediaPlayerCI()
    : MediaPlayerGeneratorSource(kindTraits(), CIFilterHolder::createWithCIFilter(
                                                   nullptr, QSizeF(GeneratorHolder::kDefaultWidth, GeneratorHolder::kDefaultHeight)))
{
}

void MediaPlayerCI::loadFile(const std::shared_ptr<PLFile>& file, const std::optional<QVariantMap>& attributes)
{
    const auto holder = filterHolder();
    if (retiring() || !holder) {
        reportLoadOutcome(LoadOutcome::cancelled);
        return;
    }
    qint64 outcome = LoadOutcome::cancelled;
    if (!file) {
        PLLog("\t\terr: ci file was nil");
    } else if (auto picture = std::dynamic_pointer_cast<PLGeneratedPictureFile>(file)) {
        // A picture takes the filter's place, and its controls go with it.
        _setPicture(picture);
        std::weak_ptr<MediaPlayer> weak = weak_from_this();
        runOnMain(
            [weak] {
                const auto self = std::static_pointer_cast<MediaPlayerCI>(weak.lock());
                // The picture is checked again because a filter load may have replaced it before
                // this runs; clearing then would remove the new filter.
                if (self && !self->retiring() && self->picture())
                    self->filterHolder()->setFilter(nullptr);
            },
            true);
        outcome = LoadOutcome::loaded;
    } else {
        // For this kind the path is the filter's name.
        const QString name = file->filePath();
        // An empty or unknown name leaves the holder's filter and the picture as they were, and
        // the outcome stays cancelled.
        const auto filter = name.isEmpty() ? nullptr : CIFilter::filterWithName(name);
        if (filter) {
            std::weak_ptr<MediaPlayer> weak = weak_from_this();
            runOnMain(
                [weak, filter, attributes] {
                    const auto self = std::static_pointer_cast<MediaPlayerCI>(weak.lock());
                    if (!self || self->retiring())
                        return;
                    // The picture goes first, as it would hide the filter. The attributes come
                    // last because they hold values for the new filter's controls.
                    self->_setPicture(nullptr);
                    self->filterHolder()->setFilter(filter);
                    GeneratorSourceLoad::applyAttributes(*self, attributes);
                },
                true);
            outcome = LoadOutcome::loaded;
        }
    }
    // Also done for a nil file and an unknown filter, and before the outcome is reported, so a
    // completion finds the frame settings already reset.
    GeneratorSourceLoad::resetFilePlayerFrame(*this);
    reportLoadOutcome(outcome);
}

void MediaPlayerCI::unloadHolder()
{
    // Clearing only the filter would leave a picture on screen, since the pass looks at the
    // picture first.
    _setPicture(nullptr);
    filterHolder()->setFilter(nullptr);
}

bool MediaPlayerCI::listsUIBuilderGroup() const
{
    return filterHolder() && filterHolder()->filter() != nullptr;
}

void MediaPlayerCI::setPlayerSize(const QSizeF& size)
{
    if (size != size_.load().size()) {
        size_.store(QRectF(QPointF(0, 0), size));
        redraw_.store(true);
    }
    // The base is told even when the size is unchanged; only the redraw of the picture depends on
    // a difference.
    MediaPlayerGeneratorSource::setPlayerSize(size);
}

std::shared_ptr<PLGeneratedPictureFile> MediaPlayerCI::picture() const
{
    return picture_.load();
}

void MediaPlayerCI::_setPicture(const std::shared_ptr<PLGeneratedPictureFile>& picture)
{
    // Takes the size from the file player because a picture may be loaded before setPlayerSize was
    // called, while size_ is still empty. An empty size does not replace the stored one.
    const QSizeF size = GeneratorSourceLoad::filePlayerSize(*this);
    if (picture && !size.isEmpty())
        size_.store(QRectF(QPointF(0, 0), size));
    // The old picture is kept while a pass may still draw it, and let go by a later sweep, never
    // on the pass.
    picture_.publish(picture);
    // Raised after the picture is published, so a pass that sees the flag also finds the new
    // picture.
    redraw_.store(true);
}

std::shared_ptr<PLFrame> MediaPlayerCI::allocAndRenderFrameInCommandBuffer(const std::shared_ptr<PLMTLCommandBuffer>& commandBuffer)
{
    const auto holder = filterHolder();
    if (retiring() || !holder)
        return nullptr;
    // The flag before the picture: a picture set between the two is drawn now or next pass,
    // never left behind a lowered flag.
    const bool redraw = redraw_.exchange(false);
    if (const auto shown = picture())
        return _renderPicture(shown, redraw);
    // Without a picture the cached texture is stale; dropping it makes the next picture draw
    // afresh.
    pictureTexture_.reset();
    auto frame = PLFrame::createWithTexture(nullptr);
    const QSizeF size = GeneratorSourceLoad::filePlayerSize(*this);
    // While the file player has no size, the holder keeps the one it had.
    if (!size.isEmpty())
        holder->setSize(size);
    holder->applyFilterToFrame(frame, commandBuffer);
    return frame;
}

std::shared_ptr<PLFrame> MediaPlayerCI::_renderPicture(const std::shared_ptr<PLGeneratedPictureFile>& picture, bool redraw)
{
    if (redraw || !pictureTexture_) {
        // Read after the flag was lowered, so a size stored later raises the flag again for the
        // next pass. Fractions are cut off: 1919.6 becomes 1919.
        const QSizeF size = size_.load().size();
        pictureTexture_ = CreateTextureFromCGImage(picture->render(QSize(int(size.width()), int(size.height()))));
        if (!pictureTexture_) {
            // Keeps the request alive, so the next pass tries again.
            redraw_.store(true);
            return nullptr;
        }
    }
    // The same picture, stamped as a new frame.
    auto copy = pictureTexture_->copy();
    // The time goes on the copy, so frames handed out earlier keep their own stamp.
    copy->setTime(PLHostTimeSecondsNow());
    return PLFrame::createWithTexture(std::move(copy));
}

void MediaPlayerCI::prepareToBeDeleted()
{
    // The base goes first: once the player is retiring, a pass returns before it looks at the
    // picture, and a new load is refused.
    MediaPlayerGeneratorSource::prepareToBeDeleted();
    picture_.publish(nullptr);
}
