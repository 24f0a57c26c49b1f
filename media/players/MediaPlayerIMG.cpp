/*
 * Decodes a still, wraps its texture in a frame source and gives render passes copies of that
 * texture. loadFile swaps the frame source in and then restores or resets the playback method
 * pop-up, while rendering picks up whichever source is current at the start of its pass. A click
 * travels from the button's action through popUpUsed to imgSrcElementUsed; create() makes those
 * links and prepareToBeDeleted cuts them.
 */
#include "media/players/MediaPlayerIMG.h"

#include "app/canvas/Canvas.h"
#include "app/canvas/PLFrame.h"
#include "media/library/PLFile.h"
#include "media/library/PLImageFile.h"
#include "media/players/FilePlayer.h"
#include "platform/basics/PLTime.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gpu/PLMTLImageFunctions.h"
#include "platform/gpu/PLMTLPool.h"
#include "platform/gpu/PLMTLTextureImage.h"
#include "ui/items/popup/PopUpButtonUIObject.h"

#include <QFile>
#include <QImageReader>
#include <QSignalBlocker>

#include <algorithm>
#include <limits>

namespace {

// A still larger than this, or than the largest texture, is refused before it is decoded.
constexpr int kMaxStillSide = 16384;

// Returns a null image when the still can't be read or is refused; prepareBufferForFile then
// leaves the current frame source alone.
QImage readStill(const std::shared_ptr<PLFile>& file)
{
    if (auto image = std::dynamic_pointer_cast<PLImageFile>(file)) {
        QImage rep = image->imageRep();
        if (!rep.isNull())
            return rep;
    }
    // Declared before the reader, so it is destroyed after it and a reader using it as its device
    // never outlives it.
    QFile opened;
    QImageReader reader;
    PLImageFile::setUpReader(reader, opened, file->filePath());
    const QSize size = reader.size();
    // Sizes are checked before decoding, so a hostile header cannot make us allocate.
    const int maxSide = std::min(kMaxStillSide, int(Canvas::max2DTextureSize()));
    // An image whose header gives no size is refused too. The limit itself passes: with a 16384
    // texture limit, 16384 x 100 is decoded and 16385 x 100 is not.
    if (!size.isValid() || size.width() > maxSide || size.height() > maxSide)
        return {};
    return reader.read();
}

} // namespace

// ---------------------------------------------------------------- the frame source

MediaPlayerIMGFrameSource::MediaPlayerIMGFrameSource(std::shared_ptr<PLMTLTextureImage> texture)
    : frameTime_(PLHostTimeSecondsNow()), texture_(std::move(texture)), made_(true)
{
}

// made_ stays false here, which sends texture() down the locked path until a texture exists.
MediaPlayerIMGFrameSource::MediaPlayerIMGFrameSource(QImage pending)
    : frameTime_(PLHostTimeSecondsNow()), pending_(std::move(pending))
{
}

std::shared_ptr<PLMTLTextureImage> MediaPlayerIMGFrameSource::texture() const
{
    // Pairs with the release store below: a thread that sees made_ set also sees the finished
    // texture_, which no longer changes.
    if (made_.load(std::memory_order_acquire))
        return texture_;
    std::lock_guard g(lock_);
    // Checked again under the lock, since another thread may have made the texture meanwhile. If
    // creation fails, pending_ is kept and the next call tries again.
    if (!texture_ && !pending_.isNull()) {
        texture_ = CreateTextureFromCGImage(pending_);
        if (texture_) {
            // The decoded picture is dropped once the texture replaces it, so the pixels aren't
            // held twice.
            pending_ = QImage();
            made_.store(true, std::memory_order_release);
        }
    }
    return texture_;
}

QSize MediaPlayerIMGFrameSource::pixelSize() const
{
    // The lock is needed because texture() may be moving the content from pending_ to texture_;
    // one of the two gives the size.
    std::lock_guard g(lock_);
    return texture_ ? texture_->srcRect().size().toSize() : pending_.size();
}

// ---------------------------------------------------------------- the element

MediaPlayerIMGSrcElement::MediaPlayerIMGSrcElement() : popUp_(PopUpButtonUIObject::create())
{
    // Added before selectIndex(0), so that item 0 exists when it is selected.
    popUp_->addItemWithTitle(QStringLiteral("Plain"));
    popUp_->setTriggerOnMain(true);
    selectIndex(0);
}

QVariant MediaPlayerIMGSrcElement::attributeSnapshot() const
{
    // Reads the atomic rather than the pop-up, so a snapshot doesn't touch the UI item. With plain
    // playback it is {"PUB": {"selectedIndex": 0}}.
    return QVariantMap{{QStringLiteral("PUB"), QVariantMap{{QStringLiteral("selectedIndex"), selectedIndex()}}}};
}

void MediaPlayerIMGSrcElement::loadAttributeSnapshot(const QVariant& snapshot)
{
    // A missing key or a value that is no map gives an invalid variant at the end of the chain,
    // which selects item 0.
    const QVariant index = snapshot.toMap().value(QStringLiteral("PUB")).toMap().value(QStringLiteral("selectedIndex"));
    selectIndex(index.isValid() ? index.toInt() : 0);
}

void MediaPlayerIMGSrcElement::selectIndex(int index)
{
    // Only plain playback exists until the asset libraries offer styles.
    const qint64 count = popUp_->numberOfItems();
    // Out-of-range indexes fall back to 0: with one item, a stored 3 or -1 becomes 0. The pop-up
    // is then set from the stored value, so both agree.
    selectedIndex_.store(index >= 0 && index < count ? index : 0);
    popUp_->selectItemAtIndex(selectedIndex_.load(), false);
}

void MediaPlayerIMGSrcElement::popUpUsed()
{
    if (popUp_->deleted())
        return;
    const qint64 index = popUp_->indexOfSelectedItem();
    // Both "nothing selected" values are caught before the cast, as the largest qint64 doesn't fit
    // an int.
    if (index < 0 || index == std::numeric_limits<qint64>::max())
        selectIndex(0);
    else
        selectedIndex_.store(int(index));
    if (used_)
        used_();
}

void MediaPlayerIMGSrcElement::setUIItemDescription(const QString& description)
{
    popUp_->setUIItemDescription(description);
}

void MediaPlayerIMGSrcElement::prepareToBeDeleted()
{
    // The action goes first, so the pop-up can't call popUpUsed while it is being torn down.
    popUp_->setAction(nullptr);
    popUp_->prepareToBeDeleted();
    used_ = nullptr;
}

// ---------------------------------------------------------------- the player

MediaPlayerIMG::MediaPlayerIMG() : element_(std::make_shared<MediaPlayerIMGSrcElement>())
{
    // The still player keeps source type 0, as the kinds' table has it.
}

MediaPlayerIMG::~MediaPlayerIMG()
{
    // For a player released without an explicit teardown. Inside a destructor the call resolves to
    // this class's own version.
    if (!deleted())
        prepareToBeDeleted();
    frameSource_.store(nullptr);
}

std::shared_ptr<MediaPlayerIMG> MediaPlayerIMG::create()
{
    auto player = std::make_shared<MediaPlayerIMG>();
    const std::weak_ptr<MediaPlayerIMG> weak = player;
    // A strong capture would form a cycle, player to element to callback and back, and the player
    // would never be destroyed. The constructor can't set this up, because no shared owner exists
    // yet.
    player->element_->setUsed([weak] {
        if (const auto self = weak.lock())
            self->imgSrcElementUsed();
    });
    // The item's action may still run while the player goes: hold the element weakly.
    const std::weak_ptr<MediaPlayerIMGSrcElement> weakElement = player->element_;
    player->element_->popUpButton()->setAction([weakElement](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        if (const auto element = weakElement.lock())
            element->popUpUsed();
    });
    return player;
}

void MediaPlayerIMG::prepareToBeDeleted()
{
    element_->prepareToBeDeleted();
    MediaPlayer::prepareToBeDeleted();
}

void MediaPlayerIMG::loadFile(const std::shared_ptr<PLFile>& file, const std::optional<QVariantMap>& attributes)
{
    if (deleted()) {
        reportLoadOutcome(LoadOutcome::cancelled);
        return;
    }
    const bool isImage = file && file->type() == PLFile::typeImage;
    if (isImage) {
        prepareBufferForFile(file);
        // Attributes are applied only when they carry a non-empty "IMGStyleControl" map; otherwise
        // the pop-up returns to item 0, so a choice made for the previous file doesn't carry over.
        if (attributes && !attributes->value(QStringLiteral("IMGStyleControl")).toMap().isEmpty())
            loadAttributesFromDictionary(*attributes);
        else
            resetImgSrcMenuToNil();
        imgSrcElementUsed();
    }
    // Done for non-image files as well.
    if (auto fp = filePlayer()) {
        fp->setCleanApertureSettings(QRectF(0, 0, 1, 1));
        fp->setRenderedNewFileFirstFrame(false);
    }
    reportLoadOutcome(isImage && frameSource() ? LoadOutcome::loaded : LoadOutcome::failed);
}

void MediaPlayerIMG::prepareBufferForFile(const std::shared_ptr<PLFile>& file)
{
    if (!file) {
        PLLog("\t\terr: file was nil");
        return;
    }
    const QImage rep = readStill(file);
    if (rep.isNull()) {
        PLLog("\t\terr: rep was nil in %s (%s)", "-[MediaPlayerIMG prepareBufferForFile:]", qPrintable(file->filePath()));
        return;
    }
    const QImage picture = rep.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Without a GPU pool the picture itself is kept and texture() converts it later. If a pool
    // exists but creation fails, the current frame source stays.
    if (auto texture = CreateTextureFromCGImage(picture))
        setFrameSource(std::make_shared<MediaPlayerIMGFrameSource>(std::move(texture)));
    else if (!PLMTLPool::global())
        setFrameSource(std::make_shared<MediaPlayerIMGFrameSource>(picture));
}

void MediaPlayerIMG::eject()
{
    // Only the reference is dropped; a render pass that already took the source keeps it alive
    // until it finishes.
    if (!deleted())
        setFrameSource(nullptr);
}

std::shared_ptr<PLFrame> MediaPlayerIMG::allocAndRenderFrameInCommandBuffer(const std::shared_ptr<PLMTLCommandBuffer>& commandBuffer)
{
    (void)commandBuffer;
    // Taken once per pass, so texture, size and time come from the same picture even if a load
    // swaps the source meanwhile.
    const auto source = frameSource();
    const auto texture = source ? source->texture() : nullptr;
    if (deleted() || !texture)
        return nullptr;
    // The time is set on the copy, leaving the shared texture untouched.
    auto copy = texture->copy();
    if (!copy)
        return nullptr;
    // Pushes the size once per frame source. It is recorded only after the push, so a player that
    // isn't the current source yet tries again on its next pass. This class ignores setPlayerSize,
    // so a size passed back has no effect.
    if (sizePushedForFrameSource_.lock() != source) {
        const auto fp = filePlayer();
        if (fp && fp->currentSource().get() == this) {
            fp->setPlayerSize(copy->srcRect().size());
            sizePushedForFrameSource_ = source;
        }
    }
    copy->setTime(source->frameTime());
    return PLFrame::createWithTexture(std::move(copy));
}

FileAttributeDescriptorList MediaPlayerIMG::fileAttributes() const
{
    // The key loadFile looks for. The key path is resolved to the element by
    // attributeTargetForKeyPath, so the two strings must match.
    auto control = FileAttributeDescriptor::attributeWithKey(QStringLiteral("IMGStyleControl"), QStringLiteral("imgSrcElement"),
                                                             QStringLiteral("Image Player - IMG"), MediaAttributeKind::snapshot, {});
    return {FileAttributeDescriptor::attributeWithKey(QStringLiteral("imgSrcElementGroup"), QStringLiteral("imgSrcElement"),
                                                      QStringLiteral("Image Player"), MediaAttributeKind::group, {control}, 0)};
}

void MediaPlayerIMG::setValue(const QVariant& value, const QString& forAttributeKey)
{
    if (switchingToQC_.load())
        return;
    MediaPlayer::setValue(value, forAttributeKey);
}

std::shared_ptr<MediaAttributeTarget> MediaPlayerIMG::attributeTargetForKeyPath(const QString& keyPath) const
{
    return keyPath == QLatin1String("imgSrcElement") ? element_ : nullptr;
}

void MediaPlayerIMG::resetImgSrcMenuToDefault()
{
    // A default style names an asset title; plain playback is the only item there is.
    const QString title = UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("FileDefaultImageStyle")).toString();
    // Any other stored title leaves the selection as it is, unlike resetImgSrcMenuToNil, which
    // selects item 0 regardless.
    if (title == QLatin1String("Plain"))
        element_->selectIndex(0);
}

void MediaPlayerIMG::resetImgSrcMenuToNil()
{
    element_->selectIndex(0);
}

void MediaPlayerIMG::setUIItemDescription(const QString& description)
{
    MediaPlayer::setUIItemDescription(description);
    element_->setUIItemDescription(description);
}

void MediaPlayerIMG::imgSrcElementUsed()
{
    // Reached from the pop-up and also directly from loadFile, on whichever thread runs the load.
    if (deleted() || switchingToQC_.load())
        return;
    const auto fp = filePlayer();
    if (!fp || fp->currentSource().get() != this)
        return;
    // Item 0 keeps plain playback; a style asset would hand the layer to the composition player.
    if (element_->selectedIndex() == 0)
        return;
}
