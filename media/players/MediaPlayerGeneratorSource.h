#pragma once
// What the generator source players (image filter, ISF, and the inert composition kinds) share:
// one holder made with the player and never replaced, the panel's local-preset item and inspect
// button, the "lclPrsts" / "uiBuilder" / "builtInUIItems" snapshot, the shared attribute
// descriptors, the eject and size guards and the teardown. A kind gives its constants
// (GeneratorSourceTraits), its holder, its load, its render and how its holder unloads.
//
// What the template calls on the holder (every holder spells these alike):
//   std::shared_ptr<UIBuilder> uiBuilder() const   (may be null)
//   void setSize(const QSizeF&)
//   void setUIItemDescription(const QString&)
//   void prepareToBeDeleted()
//   bool deleted() const
// and only where the holder has them (checked at compile time):
//   void useFile(const QString&)                      eject's unload (kinds may override unloadHolder)
//   QVariantMap createSnapshot() const,
//   void loadSnapshot(const QVariantMap&)            "builtInUIItems", when the traits store it
//   QVariantMap createUISnapshot() const,
//   void loadUISnapshot(const QVariantMap&)          the builder's snapshot through the holder (which
//                                                    also reads the holder's older stored forms);
//                                                    otherwise the builder's own snapshot is used
//
// The local-preset item and the inspect button are UI item models the player makes and owns (as
// the file player owns its eject button); a panel shows them and may come and go. The holder's
// builder is the item's preset target "uiBuilder".
//
// Threads: loads on the file player's work queue or inline on main; rendering on the render
// thread; snapshots, panel actions and teardown on main. deleted() is an atomic read.
// Retirement: prepareToBeDeleted, then release.
#include "hosts/GeneratorHolder.h"
#include "media/players/MediaPlayer.h"
#include "platform/foundation/NotificationCenterTypes.h"
#include "platform/foundation/PLObserverToken.h"
#include "ui/builder/models/UIBuilder.h"
#include "ui/items/button/ButtonUIObject.h"
#include "ui/items/localpreset/LocalPresetUIObject.h"

#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// One kind's constants.
struct GeneratorSourceTraits {
    qint64 sourceType = MediaSourceType::none;
    QString className;                  // "MediaPlayerCI"
    QString presetTypeString;           // "FPCI", the local-preset item's type tag
    QString localPresetAttributeKey;    // e.g. "kPLMediaPlayerCILocalPresetItemAttribute"
    QString uiBuilderAttributeKey;      // e.g. "uiBuilderCI"
    QString uiBuilderGroupKey;          // e.g. "CIUIBuilder"
    bool storesBuiltInUIItems = false;  // "builtInUIItems": the holder's own snapshot
};

namespace GeneratorSourceKeys {
inline const QString localPresets = QStringLiteral("lclPrsts");
inline const QString uiBuilder = QStringLiteral("uiBuilder");
inline const QString builtInUIItems = QStringLiteral("builtInUIItems");
inline const QString localPresetItemKeyPath = QStringLiteral("localPresetItem");
inline const QString uiBuilderKeyPath = QStringLiteral("filterHolder.uiBuilder");
inline const QString presetTargetKey = QStringLiteral("uiBuilder");
} // namespace GeneratorSourceKeys

namespace GeneratorSourceDetail {

// A snapshot attribute (descriptor type 3) read and written through two functions.
class SnapshotTarget : public MediaAttributeTarget {
public:
    SnapshotTarget(std::function<QVariant()> read, std::function<void(const QVariant&)> write)
        : read_(std::move(read)), write_(std::move(write)) {}
    QVariant attributeSnapshot() const override { return read_ ? read_() : QVariant(); }
    void loadAttributeSnapshot(const QVariant& snapshot) override
    {
        if (write_ && snapshot.typeId() == QMetaType::QVariantMap)
            write_(snapshot);
    }

private:
    std::function<QVariant()> read_;
    std::function<void(const QVariant&)> write_;
};

// The builder as a local-preset target; the item holds its targets weakly, so the player keeps it.
class BuilderPresetTarget : public LocalPresetTargetProtocol {
public:
    explicit BuilderPresetTarget(std::weak_ptr<UIBuilder> builder) : builder_(std::move(builder)) {}
    QVariant createLocalPresetSnapshot() override
    {
        const auto b = builder_.lock();
        return b && !b->deleted() ? QVariant(b->createLocalPresetSnapshot()) : QVariant();
    }
    void loadLocalPresetSnapshot(const QVariant& snapshot) override
    {
        if (const auto b = builder_.lock(); b && snapshot.typeId() == QMetaType::QVariantMap)
            b->loadLocalPresetSnapshot(snapshot.toMap());
    }

private:
    std::weak_ptr<UIBuilder> builder_;
};

} // namespace GeneratorSourceDetail

// The steps the kinds' loads share (MediaPlayerGeneratorSource.cpp).
namespace GeneratorSourceLoad {
// After the holder took the new content: the load's attributes, then, unless they carry a
// "playerSize", the file player's own size again (it passes it on to its current player).
void applyAttributes(MediaPlayer& player, const std::optional<QVariantMap>& attributes);
// The file player shows the full frame and announces the new file's first frame when it renders it.
void resetFilePlayerFrame(const MediaPlayer& player);
// The file player's render size; empty without one.
QSizeF filePlayerSize(const MediaPlayer& player);
} // namespace GeneratorSourceLoad

template <class Holder>
class MediaPlayerGeneratorSource : public MediaPlayer {
    static_assert(GeneratorHolderShape<Holder>, "a generator holder: setSize, setUIItemDescription, prepareToBeDeleted, deleted");
    static_assert(requires(const Holder& h) { { h.uiBuilder() } -> std::convertible_to<std::shared_ptr<UIBuilder>>; },
                  "a generator holder has a UI builder");

public:
    // `holder` may be null (no render device); such a player loads and renders nothing.
    MediaPlayerGeneratorSource(GeneratorSourceTraits traits, std::shared_ptr<Holder> holder)
        : traits_(std::move(traits)),
          holder_(std::move(holder)),
          localPresetItem_(LocalPresetUIObject::create()),
          inspectUIButton_(ButtonUIObject::create())
    {
        setSourceType(traits_.sourceType);
        if (const auto b = builder()) {
            b->setLPad(10);
            b->setTPad(10);
            b->setRPad(10);
            b->setBPad(10);
        }
        // The button inspects the builder, not itself.
        inspectUIButton_->setPreventClickInspect(true);
        inspectUIButton_->setButtonType(0);
        inspectUIButton_->setTitle(QStringLiteral("Inspect"));
        inspectUIButton_->setTriggerOnMain(true);
        std::weak_ptr<Holder> weakHolder = holder_;
        inspectUIButton_->setAction([weakHolder](const std::shared_ptr<MirxObject>&, const PLUISender&) {
            inspectHolderBuilder(weakHolder.lock());
        });
        if (const auto b = builder()) {
            presetTarget_ = std::make_shared<GeneratorSourceDetail::BuilderPresetTarget>(b);
            localPresetItem_->addPresetTarget(presetTarget_, GeneratorSourceKeys::presetTargetKey);
        }
        localPresetItem_->setPresetTypeString(traits_.presetTypeString);
    }

    ~MediaPlayerGeneratorSource() override
    {
        if (!retired_.load())
            MediaPlayerGeneratorSource::prepareToBeDeleted();
    }

    const GeneratorSourceTraits& traits() const { return traits_; }
    QString className() const override { return traits_.className; }

    const std::shared_ptr<Holder>& filterHolder() const { return holder_; }
    std::shared_ptr<UIBuilder> builder() const { return holder_ ? holder_->uiBuilder() : nullptr; }
    const std::shared_ptr<LocalPresetUIObject>& localPresetItem() const { return localPresetItem_; }
    const std::shared_ptr<ButtonUIObject>& inspectUIButton() const { return inspectUIButton_; }

    // True from the first step of the teardown on.
    bool retiring() const { return retired_.load() || deleted(); }

    // The panel's inspect button: shows the holder's builder in the builder inspector.
    void inspectUIButtonUsed()
    {
        if (!retiring())
            inspectHolderBuilder(holder_);
    }

    void setUIItemDescription(const QString& description) override
    {
        MediaPlayer::setUIItemDescription(description);
        localPresetItem_->setUIItemDescription(description);
        if (holder_)
            holder_->setUIItemDescription(description);
        inspectUIButton_->setUIItemDescription(description);
    }

    void eject() override
    {
        if (retiring())
            return;
        localPresetItem_->resetToDefault();
        if (holder_)
            unloadHolder();
    }

    void setPlayerSize(const QSizeF& size) override
    {
        if (retiring() || !holder_)
            return;
        holder_->setSize(size);
    }

    // ---- snapshot
    QVariantMap createSnapshot() const override
    {
        QVariantMap snap = MediaPlayer::createSnapshot();
        if (!localPresetItem_->defaultState())
            snap.insert(GeneratorSourceKeys::localPresets, localPresetItem_->createSnapshot());
        const QVariantMap ui = builderSnapshot();
        if (!ui.isEmpty())
            snap.insert(GeneratorSourceKeys::uiBuilder, ui);
        if constexpr (requires(const Holder& h) { { h.createSnapshot() } -> std::convertible_to<QVariantMap>; }) {
            if (traits_.storesBuiltInUIItems && holder_) {
                const QVariantMap own = holder_->createSnapshot();
                if (!own.isEmpty())
                    snap.insert(GeneratorSourceKeys::builtInUIItems, own);
            }
        }
        return snap;
    }

    void loadSnapshot(const QVariantMap& snapshot) override
    {
        MediaPlayer::loadSnapshot(snapshot);
        const QVariant presets = snapshot.value(GeneratorSourceKeys::localPresets);
        if (presets.typeId() == QMetaType::QVariantMap)
            localPresetItem_->loadSnapshot(presets.toMap());
        else
            localPresetItem_->resetToDefault(false);
        const QVariant ui = snapshot.value(GeneratorSourceKeys::uiBuilder);
        if (ui.typeId() == QMetaType::QVariantMap)
            loadBuilderSnapshot(ui.toMap());
        if constexpr (requires(Holder& h, const QVariantMap& m) { h.loadSnapshot(m); }) {
            const QVariant own = snapshot.value(GeneratorSourceKeys::builtInUIItems);
            if (traits_.storesBuiltInUIItems && holder_ && own.typeId() == QMetaType::QVariantMap)
                holder_->loadSnapshot(own.toMap());
        }
    }

    // ---- attributes: the local-preset group, the kind's own, then the builder group when listed
    FileAttributeDescriptorList fileAttributes() const override
    {
        const QString presetName = QStringLiteral("Source Control Section Preset Item");
        FileAttributeDescriptorList list;
        list << FileAttributeDescriptor::attributeWithKey(
            QStringLiteral("localPresetItemGroup"), GeneratorSourceKeys::localPresetItemKeyPath, presetName,
            MediaAttributeKind::group,
            {FileAttributeDescriptor::attributeWithKey(traits_.localPresetAttributeKey, GeneratorSourceKeys::localPresetItemKeyPath,
                                                       presetName, MediaAttributeKind::snapshot, {})},
            10);
        list << kindAttributeDescriptors();
        if (holder_ && listsUIBuilderGroup()) {
            const QString name = QStringLiteral("Source Controls");
            list << FileAttributeDescriptor::attributeWithKey(
                traits_.uiBuilderGroupKey, GeneratorSourceKeys::uiBuilderKeyPath, name, MediaAttributeKind::group,
                {FileAttributeDescriptor::attributeWithKey(traits_.uiBuilderAttributeKey, GeneratorSourceKeys::uiBuilderKeyPath,
                                                           name, MediaAttributeKind::snapshot, {})},
                9);
        }
        return list;
    }

    std::shared_ptr<MediaAttributeTarget> attributeTargetForKeyPath(const QString& keyPath) const override
    {
        if (keyPath == GeneratorSourceKeys::localPresetItemKeyPath)
            return localPresetTarget_;
        if (keyPath == GeneratorSourceKeys::uiBuilderKeyPath)
            return builderTarget_;
        return nullptr;
    }

    // ---- teardown, in this order: the flag, the preset item (target first), the inspect button,
    // the observers, the holder, then the base (which cancels the load in progress).
    void prepareToBeDeleted() override
    {
        if (retired_.exchange(true))
            return;
        localPresetItem_->removePresetTargetForKey(GeneratorSourceKeys::presetTargetKey);
        localPresetItem_->prepareToBeDeleted();
        inspectUIButton_->prepareToBeDeleted();
        observers_.clear();
        if (holder_)
            holder_->prepareToBeDeleted();
        MediaPlayer::prepareToBeDeleted();
    }

protected:
    // How eject empties the holder; the default loads no file.
    virtual void unloadHolder()
    {
        if constexpr (requires(Holder& h) { h.useFile(QString()); })
            holder_->useFile(QString());
    }
    // Whether the builder group is listed; the default: while the holder has a builder.
    virtual bool listsUIBuilderGroup() const { return builder() != nullptr; }
    // The kind's descriptors between the preset group and the builder group.
    virtual FileAttributeDescriptorList kindAttributeDescriptors() const { return {}; }
    // Notification observers that go with the teardown.
    void keepObserver(PLNotificationToken token) { observers_.emplace_back(token); }

    QVariantMap builderSnapshot() const { return snapshotOfBuilder(holder_); }
    void loadBuilderSnapshot(const QVariantMap& snapshot) { loadIntoBuilder(holder_, snapshot); }

private:
    static QVariantMap snapshotOfBuilder(const std::shared_ptr<Holder>& holder)
    {
        if (!holder)
            return {};
        if constexpr (requires(const Holder& h) { { h.createUISnapshot() } -> std::convertible_to<QVariantMap>; }) {
            return holder->createUISnapshot();
        } else {
            const auto b = holder->uiBuilder();
            return b ? b->createSnapshot() : QVariantMap();
        }
    }
    static void loadIntoBuilder(const std::shared_ptr<Holder>& holder, const QVariantMap& snapshot)
    {
        if (!holder)
            return;
        if constexpr (requires(Holder& h, const QVariantMap& m) { h.loadUISnapshot(m); }) {
            holder->loadUISnapshot(snapshot);
        } else if (const auto b = holder->uiBuilder()) {
            b->loadSnapshot(snapshot);
        }
    }
    static void inspectHolderBuilder(const std::shared_ptr<Holder>& holder)
    {
        if (!holder || holder->deleted())
            return;
        if (const auto b = holder->uiBuilder(); b && !b->deleted())
            UIBuilder::inspectThisObject(b);
    }

    const GeneratorSourceTraits traits_;
    const std::shared_ptr<Holder> holder_;
    const std::shared_ptr<LocalPresetUIObject> localPresetItem_;
    const std::shared_ptr<ButtonUIObject> inspectUIButton_;
    std::shared_ptr<LocalPresetTargetProtocol> presetTarget_;
    std::atomic<bool> retired_{false};
    std::vector<PLObserverToken> observers_;   // main thread

    // The two snapshot attributes.
    const std::shared_ptr<MediaAttributeTarget> localPresetTarget_ = std::make_shared<GeneratorSourceDetail::SnapshotTarget>(
        [item = std::weak_ptr<LocalPresetUIObject>(localPresetItem_)]() -> QVariant {
            const auto i = item.lock();
            return i ? QVariant(i->createSnapshot()) : QVariant();
        },
        [item = std::weak_ptr<LocalPresetUIObject>(localPresetItem_)](const QVariant& v) {
            if (const auto i = item.lock())
                i->loadSnapshot(v.toMap());
        });
    const std::shared_ptr<MediaAttributeTarget> builderTarget_ = std::make_shared<GeneratorSourceDetail::SnapshotTarget>(
        [holder = std::weak_ptr<Holder>(holder_)]() -> QVariant { return snapshotOfBuilder(holder.lock()); },
        [holder = std::weak_ptr<Holder>(holder_)](const QVariant& v) { loadIntoBuilder(holder.lock(), v.toMap()); });
};
