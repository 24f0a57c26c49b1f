/*
 * Makes an effect from a shader path, passes its size, description and teardown on to an
 * ISFHolder, and has that holder filter each frame. Creation goes through createWithFile, whether
 * it starts from a stored snapshot, a library entry or copy; only the snapshot route first
 * searches for a moved file. Nearly every override calls the base and then the holder, and each
 * one tests holder_ first, because a default-constructed effect has none. The settings travel
 * through createSnapshot and loadSnapshot, which copy also uses to carry them to the new effect.
 */
#include "render/fx/ISFFXObject.h"

#include "hosts/ISFHolder.h"
#include "hosts/ISFShaderFolders.h"
#include "platform/foundation/PLLog.h"
#include "platform/foundation/PLSnapshotValue.h"
#include "render/fx/VidFXChainManager.h"
#include "platform/isf/ISFMSLScene.h"
#include "render/layers/LayerFXChain.h"

#include <QFileInfo>

#include <cmath>

namespace {

const QString kUIBuilderKey = QStringLiteral("uiBuilder");

// NaN and infinity fail the finite tests. 1 x 1 passes, which copy relies on, while 0.5 x 100 does
// not.
bool usable(const QSizeF& s)
{
    return std::isfinite(s.width()) && std::isfinite(s.height()) && s.width() >= 1.0 && s.height() >= 1.0;
}

// A stored shader that has moved is looked for by its file name among the ISF effects.
QString locate(const QString& path)
{
    // A path that still exists wins. Otherwise only its last part counts: "/old/Blur.fs" is
    // searched for as "Blur.fs", and the result may be empty.
    if (QFileInfo::exists(path))
        return path;
    return ISFShaderFolders::findShaderNamed(QFileInfo(path).fileName(), ISFShaderFolders::Filters);
}

} // namespace

std::shared_ptr<ISFFXObject> ISFFXObject::createWithFile(const QString& path, const QSizeF& size)
{
    if (path.isEmpty() || !usable(size)) {
        PLLog("\t\terr: %s - BAIL", "-[ISFFXObject initWithFile:sized:]");
        PLLog("\t\terr file was %s", qPrintable(path));
        return nullptr;
    }
    auto holder = ISFHolder::createWithFile(path, size);
    if (!holder)
        return nullptr;
    auto e = createEffect<ISFFXObject>();
    // The base's setSize is named outright because holder_ is still null here and the holder was
    // already made at this size.
    e->VidFXObject::setSize(size);
    e->setResourcePath(path);
    e->holder_ = std::move(holder);
    // Only the last extension is dropped, so "Soft.Blur.fs" gives the name "Soft.Blur".
    e->setName(QFileInfo(path).completeBaseName());
    return e;
}

ISFFXObject::ISFFXObject() = default;

ISFFXObject::~ISFFXObject()
{
    // holder_ stays set after prepareToBeDeleted, so a holder retired there gets this call a
    // second time.
    if (holder_)
        holder_->prepareToBeDeleted();
}

void ISFFXObject::registerClass()
{
    VidFXChainManager::registerEffectClass(QString::fromLatin1(kClassName), [](const QVariantMap& item, const QSizeF& size) {
        const auto path = PLSnapshotValue::string(item.value(QStringLiteral("resourcePath")));
        // A null effect is the answer for an item without a path string, and also for a file that
        // is not found under any name.
        if (!path)
            return VidFXObject::Ptr();
        const QString found = locate(*path);
        return found.isEmpty() ? VidFXObject::Ptr() : VidFXObject::Ptr(createWithFile(found, size));
    });
    // Here the resource is itself the file path and is used as it stands, without the search by
    // file name.
    VidFXChainManager::registerAssetType(kAssetType, [](const QString& resource, const QSizeF& size) {
        return VidFXObject::Ptr(createWithFile(resource, size));
    });
}

QString ISFFXObject::description() const
{
    return QStringLiteral("<ISFFXObject %1>").arg(resourcePath());
}

QVariantMap ISFFXObject::createSnapshot() const
{
    QVariantMap snap = VidFXObject::createSnapshot();
    if (holder_ && holder_->uiBuilder()) {
        // An empty map is left out, so loading such a snapshot takes the early return in
        // loadSnapshot and the panel keeps its values.
        const QVariantMap ui = holder_->createUISnapshot();
        if (!ui.isEmpty())
            snap.insert(kUIBuilderKey, ui);
    }
    return snap;
}

void ISFFXObject::loadSnapshot(const QVariantMap& snapshot)
{
    VidFXObject::loadSnapshot(snapshot);
    const QVariant ui = snapshot.value(kUIBuilderKey);
    // The base part is already loaded at this point; only the panel is left as it was.
    if (ui.typeId() != QMetaType::QVariantMap) {
        PLLog("\t\terr, uiBuilderSnap nil %s", "-[ISFFXObject loadSnapshot:]");
        return;
    }
    if (!holder_ || !holder_->uiBuilder()) {
        PLLog("\t\terr, uiBuilder nil %s", "-[ISFFXObject loadSnapshot:]");
        return;
    }
    holder_->loadUISnapshot(ui.toMap());
}

void ISFFXObject::processPassedPtr(ObjectChainMessage* message)
{
    // The cast serves purely as a type test, and a null message fails it too. The frame is then
    // left alone.
    if (!dynamic_cast<VidFXChainMsgPtr*>(message) || deleted() || !holder_) {
        PLLog("\t\terr- %s", "-[ISFFXObject processPassedPtr:]");
        return;
    }
    _processFrame(message, [this](VidFXChainMsgPtr& msg, const std::shared_ptr<PLMTLTextureImage>&) {
        // A broken shader leaves the frame as it came, so that it never blanks the picture.
        if (const auto scene = holder_->scene(); !scene || scene->compilerError())
            return;
        // Decided anew for each frame and before rendering, since the next enabled effect can
        // change between passes.
        holder_->setRenderToIOSurface(nextEnabledEffectUsesQC(msg));
        holder_->applyFilterToFrame(msg.frame(), msg.commandBuffer());
    });
}

bool ISFFXObject::kindWouldRedrawSameInput() const
{
    // Without a holder the answer is false, so no claim of an unchanged picture is made.
    return holder_ && holder_->wouldRedrawSameInput();
}

void ISFFXObject::setSize(const QSizeF& size)
{
    VidFXObject::setSize(size);
    if (holder_)
        holder_->setSize(size);
}

void ISFFXObject::setUIItemDescription(const QString& description)
{
    VidFXObject::setUIItemDescription(description);
    // Reads the description back from the base instead of passing the argument on, so the holder
    // gets what the base reports.
    if (holder_)
        holder_->setUIItemDescription(uiItemDescription());
}

VidFXObject::Ptr ISFFXObject::copy() const
{
    const QString path = resourcePath();
    if (deleted() || !holder_ || path.isEmpty())
        return nullptr;
    // 1 x 1 is the smallest size that usable accepts. The path is not searched for here, so a file
    // from which no holder can be made gives no copy.
    auto e = createWithFile(path, QSizeF(1, 1));
    if (!e)
        return nullptr;
    e->loadSnapshot(createSnapshot());
    // Set last, so that it replaces the name createWithFile took from the file.
    e->setName(name());
    return e;
}

void ISFFXObject::prepareToBeDeleted()
{
    // The holder is retired before the base, while the effect itself is not yet torn down.
    if (holder_)
        holder_->prepareToBeDeleted();
    VidFXObject::prepareToBeDeleted();
}
