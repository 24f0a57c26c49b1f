/*
 * Drives a layer's FilePlayer and mirrors its state into the text, rate and enabled flags that the
 * panel reads. Edits and snapshot values go down to the player; size, rate, load and eject events
 * come back through the FilePlayerDelegate methods, which update the shown values and pass the
 * news to the layer. The player stays the authority: after an edit the fields are filled from what
 * it reports, not from what was typed. The shown values change under fieldLock_, which is released
 * before tabContentChanged is called. Create builds the object first and then runs generalInit,
 * which needs the finished shared pointer.
 */
#include "render/layers/LayerSrcController.h"

#include "app/canvas/PLFrame.h"
#include "control/routing/BoolNodeReceiver.h"
#include "media/library/PLFile.h"
#include "app/canvas/Canvas.h"
#include "media/players/FilePlayer.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/gpu/RenderProperties.h"
#include "platform/gpu/RenderThread.h"
#include "render/layers/Layer.h"
#include "render/layers/LayerFieldText.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

double maxTextureSide()
{
    return double(RenderProperties::global().max2DTextureSize());
}

// A whole-number text for a size side, safe for any double.
QString sideText(double v)
{
    // NaN and infinity have to be caught first, since std::clamp passes a NaN through and
    // converting one to an integer is undefined.
    if (!std::isfinite(v))
        return QStringLiteral("0");
    // The clamp keeps the value inside the qint64 range, where the conversion is defined. It cuts
    // the fraction off and does not round: 1080.9 gives "1080".
    return QString::number(qint64(std::clamp(v, -1e15, 1e15)));
}

// A side read from a snapshot: 0 when absent or unusable, a NaN side the largest one, else at
// most the largest.
double snapshotSide(const QVariant& v, double max)
{
    if (v.metaType().id() == QMetaType::Double && std::isnan(v.toDouble()))
        return max;
    const auto n = PLSnapshotValue::number(v);
    if (!n)
        return 0.0;
    // Only the upper end is limited: with a maximum of 16384, 20000 becomes 16384, but -5 stays
    // -5. The caller's tests for a side above 0 drop such values.
    return std::min(*n, max);
}

} // namespace

// ---- Life

std::shared_ptr<LayerSrcController> LayerSrcController::create(const std::shared_ptr<Layer>& layer)
{
    // The player needs a shared pointer to this tab as its delegate, and none exists while the
    // constructor runs, so the set-up is a second step.
    auto c = std::make_shared<LayerSrcController>(Key{}, layer);
    c->generalInit(c);
    return c;
}

LayerSrcController::LayerSrcController(Key, const std::shared_ptr<Layer>& layer)
    : LayerTabController(layer), shownFPS_(std::nan(""))
{
}

void LayerSrcController::generalInit(const std::shared_ptr<LayerSrcController>& self)
{
    self_ = self;
    filePlayer_ = FilePlayer::create();
    // A layer renders at the canvas's default size until its source says otherwise.
    filePlayer_->setPlayerSize(Canvas::canvasDefaultSize());
    filePlayer_->setDelegate(std::static_pointer_cast<FilePlayerDelegate>(self));

    const std::shared_ptr<Layer> l = layer();
    if (l && l->renderThread())
        _showFPS(LayerFieldText::rateForInterval(l->renderThread()->interval()));

    // The handlers are called by hand to bring the fields, the title and the layer in line with
    // the new player, which so far holds no file. The size handler gives the layer the canvas
    // default size set above.
    filePlayerLoadedNewFile(filePlayer_.get(), nullptr);
    filePlayerSizeChanged(filePlayer_.get(), QSizeF(0, 0), filePlayer_->playerSize());
    filePlayerFpsChanged(filePlayer_.get(), filePlayer_->playerFPS(), filePlayer_->playerFPS());

    // Set last, so the empty load reported above does not reach the layer as a load event.
    setDelegate(std::dynamic_pointer_cast<LayerSrcControllerDelegate>(l));
}

LayerSrcController::~LayerSrcController()
{
    if (!deleted())
        prepareToBeDeleted();
    filePlayer_.reset();
}

void LayerSrcController::prepareToBeDeleted()
{
    // Lets the destructor and an earlier explicit call share this path: once deleted, nothing is
    // torn down twice.
    if (deleted())
        return;
    if (inspected())
        uninspectThisObject(self_.lock());
    // The player goes before the base class, while this tab does not yet count as deleted through
    // that base call. filePlayer_ itself stays set until the destructor, so methods that check
    // only the pointer still reach the player.
    if (filePlayer_)
        filePlayer_->prepareToBeDeleted();
    LayerTabController::prepareToBeDeleted();
}

// ---- Player

std::shared_ptr<FilePlayer> LayerSrcController::filePlayer() const
{
    return filePlayer_;
}

void LayerSrcController::loadFile(const std::shared_ptr<PLFile>& file, bool retrigger)
{
    if (deleted() || !filePlayer_)
        return;
    if (file)
        filePlayer_->loadFile(file, retrigger);
    else
        filePlayer_->eject();
}

void LayerSrcController::eject()
{
    if (deleted() || !filePlayer_)
        return;
    filePlayer_->eject();
}

std::shared_ptr<PLFrame> LayerSrcController::allocAndRenderFrameInCommandBuffer(
    const std::shared_ptr<PLMTLCommandBuffer>& commandBuffer)
{
    if (deleted() || !filePlayer_)
        return nullptr;
    return filePlayer_->allocAndRenderFrameInCommandBuffer(commandBuffer);
}

void LayerSrcController::renderUpkeep()
{
    if (deleted() || !filePlayer_)
        return;
    std::lock_guard g(renderLock_);
    filePlayer_->renderUpkeep();
}

void LayerSrcController::setLayerMode(bool layerMode)
{
    if (deleted() || !filePlayer_)
        return;
    filePlayer_->setLayerMode(layerMode);
}

void LayerSrcController::resetToDefault()
{
    if (!filePlayer_)
        return;
    filePlayer_->resetToDefault();
    const auto fps = PLSnapshotValue::number(UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("defaultCanvasFPS")));
    // Comes after the player's own reset, so that this rate is the one that stays.
    filePlayer_->setPlayerFPS(fps.value_or(0.0));
}

// ---- Size and rate

void LayerSrcController::_showFPS(double fps)
{
    // A rate that is not finite leaves the last one on show, so the NaN in shownFPS_ can only be
    // the initial "no rate yet".
    if (!std::isfinite(fps))
        return;
    {
        std::lock_guard g(fieldLock_);
        // Rounded to float precision, so shownFPS can differ slightly from the player's rate:
        // 29.97 is kept as about 29.9699993.
        shownFPS_ = double(float(fps));
    }
    // Called after the lock is released: the getters that the panel reads with take the same
    // mutex, which is not recursive.
    tabContentChanged();
}

void LayerSrcController::_setRenderInterval(double interval)
{
    if (deleted())
        return;
    // NaN, infinite and negative intervals are refused before anything changes, so the field and
    // the player keep their rate. Zero is accepted and stands for a rate of 0; 0.04 gives 25.
    if (!std::isfinite(interval) || interval < 0) {
        PLLog("\t\terr: render interval %g refused - %s", interval, "-[LayerSrcController _setRenderInterval:]");
        return;
    }
    const double fps = LayerFieldText::rateForInterval(interval);
    _showFPS(fps);
    if (filePlayer_)
        filePlayer_->setPlayerFPS(fps);
}

// Changes only the two texts. Unlike _setRenderInterval it does not touch the player, so the size
// handler can call it without starting another size change.
void LayerSrcController::_setRenderSize(const QSizeF& size)
{
    {
        std::lock_guard g(fieldLock_);
        widthText_ = sideText(size.width());
        heightText_ = sideText(size.height());
    }
    tabContentChanged();
}

// ---- Fields

void LayerSrcController::renderSizeTextEntered(const QString& width, const QString& height)
{
    if (deleted() || !filePlayer_)
        return;
    {
        std::lock_guard g(fieldLock_);
        widthText_ = width;
        heightText_ = height;
    }
    const double max = maxTextureSide();
    // Each side is evaluated and limited on its own, so the proportions are not kept when only one
    // side hits the maximum.
    filePlayer_->setPlayerSize(QSizeF(LayerFieldText::sizeSide(width, max), LayerFieldText::sizeSide(height, max)));
    // An unchanged size reports nothing back: the fields still show what was typed.
    _setRenderSize(filePlayer_->playerSize());
}

void LayerSrcController::renderRateTextEntered(const QString& rate)
{
    if (deleted() || !filePlayer_ || !layer())
        return;
    filePlayer_->setPlayerFPS(LayerFieldText::rate(rate));
    // Reads the rate back from the player, so the field shows what is in force even when the text
    // could not be read as a rate.
    _showFPS(filePlayer_->playerFPS());
}

QString LayerSrcController::widthText() const
{
    std::lock_guard g(fieldLock_);
    return widthText_;
}

QString LayerSrcController::heightText() const
{
    std::lock_guard g(fieldLock_);
    return heightText_;
}

double LayerSrcController::shownFPS() const
{
    std::lock_guard g(fieldLock_);
    return shownFPS_;
}

bool LayerSrcController::sizeFieldsEnabled() const
{
    std::lock_guard g(fieldLock_);
    return sizeFieldsEnabled_;
}

bool LayerSrcController::rateFieldEnabled() const
{
    std::lock_guard g(fieldLock_);
    return rateFieldEnabled_;
}

// Both flags are worked out first and then stored together under the lock, so a change of source
// never mixes one kind's size flag with another's rate flag within an update.
void LayerSrcController::_enableFieldsForSourceType(qint64 sourceType)
{
    bool size = false, rate = false;
    switch (sourceType) {
    case MediaSourceType::none:
    case MediaSourceType::movie:
    case MediaSourceType::receiver:
        break;
    case MediaSourceType::image:
        rate = true;
        break;
    case MediaSourceType::quartzComposer:
    case MediaSourceType::coreImage:
    case MediaSourceType::isf:
    case MediaSourceType::vuo:
    case MediaSourceType::touchDesigner:
        size = rate = true;
        break;
    default:
        // Returns before the lock and the refresh, so the panel is not asked to redraw either.
        return;   // an unknown kind leaves the fields as they are
    }
    {
        std::lock_guard g(fieldLock_);
        sizeFieldsEnabled_ = size;
        rateFieldEnabled_ = rate;
    }
    tabContentChanged();
}

// ---- Titles and descriptions

void LayerSrcController::updateControllerTabTitle()
{
    const QString name = layerName();
    // Asks for the settled file, so the title turns to the short form only once the player reports
    // one, not when a load begins.
    const bool settled = filePlayer_ && filePlayer_->settledFile();
    if (name.isEmpty())
        setControllerTabTitle(QStringLiteral("??? Source"));
    else
        setControllerTabTitle(settled ? QStringLiteral("%1 Src").arg(name) : QStringLiteral("%1 Source").arg(name));
}

QString LayerSrcController::controllerWindowTitle() const
{
    const QString tab = controllerTabTitle();
    const std::shared_ptr<PLFile> file = filePlayer_ ? filePlayer_->settledFile() : nullptr;
    if (!file)
        return tab;
    QString fileName = file->fileName();
    // A file without a name of its own is shown by the last part of its path.
    if (fileName.isEmpty())
        fileName = QFileInfo(file->filePath()).fileName();
    // Both values go into one arg call, which fills the markers in a single pass: a "%2" inside
    // the layer's name stays as text. completeBaseName drops only the last suffix, so
    // "clip.v2.mov" shows as "clip.v2".
    return QStringLiteral("%1: %2").arg(tab, QFileInfo(fileName).completeBaseName());
}

void LayerSrcController::setControllerTabTitle(const QString& title)
{
    LayerTabController::setControllerTabTitle(title);
    // The inspector is refreshed because controllerWindowTitle is built from this title.
    if (inspected())
        if (const auto i = inspectorInstance())
            i->setNeedsRefresh(true);
}

void LayerSrcController::updateUIItemDescriptionsWithLayerName(const QString& name)
{
    const QString description = QStringLiteral("Layer '%1' Src Controls").arg(name);
    if (filePlayer_)
        filePlayer_->setUIItemDescription(description);
    setTabReceiverDescription(description);
}

QString LayerSrcController::layerName() const
{
    const auto l = layer();
    return l ? l->layerName() : QString();
}

// ---- Delegate

std::shared_ptr<LayerSrcControllerDelegate> LayerSrcController::delegate() const
{
    std::lock_guard g(delegateLock_);
    // Hands out a strong pointer made under the lock. Callers use it after the lock is released,
    // so the delegate stays alive during the call and may itself call setDelegate without a
    // deadlock.
    return delegate_.lock();
}

void LayerSrcController::setDelegate(const std::weak_ptr<LayerSrcControllerDelegate>& delegate)
{
    std::lock_guard g(delegateLock_);
    delegate_ = delegate;
}

// ---- File attributes

FileAttributeDescriptorList LayerSrcController::fileAttributes() const
{
    return filePlayer_ ? filePlayer_->fileAttributes() : FileAttributeDescriptorList();
}

QVariant LayerSrcController::valueForAttributeKey(const QString& key) const
{
    return filePlayer_ ? filePlayer_->valueForAttributeKey(key) : QVariant();
}

void LayerSrcController::setValue(const QVariant& value, const QString& forAttributeKey)
{
    if (filePlayer_)
        filePlayer_->setValue(value, forAttributeKey);
}

void LayerSrcController::loadAttributesFromDictionary(const QVariantMap& dict)
{
    if (filePlayer_)
        filePlayer_->loadAttributesFromDictionary(dict);
}

// ---- Snapshot

QVariantMap LayerSrcController::createSnapshot()
{
    if (deleted() || !filePlayer_)
        return {};
    QVariantMap snap = LayerTabController::createSnapshot();
    // An empty base snapshot means there is nothing to save, so the player's state is not written
    // alone.
    if (snap.isEmpty())
        return {};
    const QVariantMap player = filePlayer_->createSnapshot();
    if (!player.isEmpty())
        snap.insert(QStringLiteral("filePlayerSnap"), player);
    const double fps = filePlayer_->playerFPS();
    // The division is skipped for a rate of 0, which is saved as interval 0 and loads as 0 again.
    // Otherwise the interval is kept at float precision: 25 gives about 0.04.
    const float interval = (fps == 0.0 || !std::isfinite(fps)) ? 0.0f : float(1.0 / fps);
    snap.insert(QStringLiteral("RndInt"), double(interval));
    const auto l = layer();
    // The layer's size is preferred; the player's is used only when the layer is gone.
    const QSizeF size = l ? l->layerSize() : filePlayer_->playerSize();
    // Cuts the fraction off with the same bounds as sideText; a side that is not finite is saved
    // as 0, which loading then takes as no size.
    auto whole = [](double v) { return std::isfinite(v) ? qint64(std::clamp(v, -1e15, 1e15)) : qint64(0); };
    snap.insert(QStringLiteral("wide"), whole(size.width()));
    snap.insert(QStringLiteral("high"), whole(size.height()));
    return snap;
}

void LayerSrcController::loadSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    if (inspected())
        uninspectThisObject(self_.lock());
    // The base has to load first, because restoreContent is asked right after it and decides
    // whether the rest is read at all.
    LayerTabController::loadSnapshot(snapshot);
    if (!restoreContent() || !filePlayer_)
        return;
    const QVariant player = snapshot.value(QStringLiteral("filePlayerSnap"));
    // Loaded before the size and rate, so the values saved by this tab are applied last and win
    // over any that come with the player's state.
    if (player.metaType().id() == QMetaType::QVariantMap)
        filePlayer_->loadSnapshot(player.toMap());
    const double max = maxTextureSide();
    const double w = snapshotSide(snapshot.value(QStringLiteral("wide")), max);
    // A size is applied only when both sides are above 0. "wide" 1920 with "high" missing leaves
    // the player's size alone instead of making a picture with no height.
    if (w > 0) {
        const double h = snapshotSide(snapshot.value(QStringLiteral("high")), max);
        if (h > 0)
            filePlayer_->setPlayerSize(QSizeF(w, h));
    }
    if (snapshot.contains(QStringLiteral("RndInt")))
        if (const auto interval = PLSnapshotValue::number(snapshot.value(QStringLiteral("RndInt"))))
            _setRenderInterval(*interval);
}

// ---- FilePlayerDelegate

void LayerSrcController::filePlayerSizeChanged(FilePlayer* player, const QSizeF& size, const QSizeF& changed)
{
    (void)size;
    if (deleted() || !player)
        return;
    // The last argument is the new size, and the layer receives it before the fields do. A layer
    // that is already gone does not stop the fields from following.
    if (const auto l = layer())
        l->setLayerSize(changed);
    _setRenderSize(changed);
}

void LayerSrcController::filePlayerFpsChanged(FilePlayer* player, double fps, double changed)
{
    (void)fps;
    if (deleted() || !player)
        return;
    _showFPS(changed);
}

void LayerSrcController::filePlayerCleanApertureSettingsChanged(FilePlayer* player, const QRectF& cleanApertureSettings,
                                                                const QRectF& changed)
{
    (void)player;
    (void)cleanApertureSettings;
    if (const auto l = layer())
        l->setCleanApertureSettings(changed);
}

void LayerSrcController::filePlayerWillLoadFile(FilePlayer* player, const std::shared_ptr<PLFile>& file)
{
    (void)player;
    if (const auto d = delegate())
        d->layerSrcWillLoadNewFile(file);
}

void LayerSrcController::filePlayerLoadedNewFile(FilePlayer* player, const std::shared_ptr<PLFile>& file)
{
    Q_ASSERT(isMainThread());
    // Q_ASSERT vanishes in release builds, so the check is repeated here to turn the call away
    // there as well.
    if (!isMainThread()) {
        PLLog("\t\terr: %s called off the main thread - BAIL", "-[LayerSrcController filePlayer:loadedNewFile:]");
        return;
    }
    if (!player || deleted())
        return;
    _enableFieldsForSourceType(player->currentMediaSourceType());
    updateControllerTabTitle();
    // The layer is told last, when the fields and the title already describe the new source.
    if (const auto d = delegate())
        d->layerSrcLoadedNewFile(file);
}

void LayerSrcController::filePlayerWillEjectFile(FilePlayer* player, const std::shared_ptr<PLFile>& file)
{
    (void)player;
    if (const auto d = delegate())
        d->layerSrcWillEjectFile(file);
}

void LayerSrcController::filePlayerDidEjectFile(FilePlayer* player, const std::shared_ptr<PLFile>& file)
{
    if (const auto d = delegate())
        d->layerSrcDidEjectFile(file);
    // Nothing plays any more: the fields and the title follow, as after an empty load. The player
    // selects no source only after this call, so its current kind is not asked.
    if (player && !deleted() && isMainThread() && !player->settledFile()) {
        _enableFieldsForSourceType(MediaSourceType::none);
        updateControllerTabTitle();
    }
}

void LayerSrcController::filePlayerUserEjectedFile(FilePlayer* player, const std::shared_ptr<PLFile>& file)
{
    (void)player;
    (void)file;
    if (const auto d = delegate())
        d->layerSrcDidEjectFile(nullptr);
    updateControllerTabTitle();
}

void LayerSrcController::filePlayerRenderingFirstFrameOfNewFile(FilePlayer* player)
{
    if (deleted() || !player)
        return;
    const auto l = layer();
    if (!l)
        return;
    // The layer is marked before the rate is shown, and without a layer neither happens. Both run
    // on the render thread; _showFPS guards its value with fieldLock_.
    l->setRenderingNewFileFirstFrame(true);
    _showFPS(player->playerFPS());
}
