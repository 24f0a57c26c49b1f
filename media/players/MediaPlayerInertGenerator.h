#pragma once
// What the players of runtimes that do not exist on this platform (Quartz Composer, Vuo,
// TouchDesigner) share, on top of the generator players' shared part. A load checks what can be
// checked without the runtime (a file is there, its kind is one the player plays), hands the path
// and the holder type to the inert holder and reports at once; the layer then holds the file but
// every render gives no frame, so it shows nothing and the pass never waits. Everything stored
// for the file is kept as given and written back unchanged: the player's snapshot (unknown keys
// too), the load's attributes and later attribute writes, the holder's own snapshot and its
// builder values. eject and a new load forget them.
// Threads: loads on the work queue or inline on main (the holder change moves to main, the
// outcome is reported at once); rendering on the render thread; snapshots and teardown on main.
// The kept state sits behind keptLock_.
#include "hosts/InertCompHolder.h"
#include "media/library/PLFile.h"
#include "media/players/MediaPlayerGeneratorSource.h"
#include "platform/foundation/MainThread.h"

#include <QFileInfo>

#include <mutex>
#include <optional>

// How a panel reaches an inert player without knowing its holder's class.
class InertGeneratorPlayerProtocol {
public:
    virtual ~InertGeneratorPlayerProtocol() = default;
    // The sentence the panel shows: this runtime cannot run here.
    virtual QString notice() const = 0;
    virtual std::shared_ptr<InertCompHolder> inertHolder() const = 0;
    virtual std::shared_ptr<ButtonUIObject> inspectButton() const = 0;
    virtual std::shared_ptr<LocalPresetUIObject> presetItem() const = 0;
    // The keys of the settings kept for the current file (snapshot and attributes), sorted.
    virtual QStringList keptSettingKeys() const = 0;

protected:
    // The kinds' line for a file type they do not play, and the line of a load that took its file.
    static void logRefusal(const char* operation);
    static void logTaken(const QString& className, const QString& notice, const QString& path);
};

template <class Holder>
class MediaPlayerInertGenerator : public MediaPlayerGeneratorSource<Holder>, public InertGeneratorPlayerProtocol {
    using Base = MediaPlayerGeneratorSource<Holder>;

public:
    MediaPlayerInertGenerator(GeneratorSourceTraits traits, std::shared_ptr<Holder> holder)
        : Base(std::move(traits), std::move(holder))
    {
    }

    bool isLoading() const override { return isLoading_.load(); }
    bool applyingAttributes() const { return applyingAttributes_.load(); }

    void loadFile(const std::shared_ptr<PLFile>& file, const std::optional<QVariantMap>& attributes) override
    {
        _loadFile(file, attributes, this->loadInProgress());
    }

    void eject() override
    {
        if (this->retiring())
            return;
        Base::eject();
        forgetKept();
        applyingAttributes_.store(false);
        isLoading_.store(false);
    }

    // Nothing to render with: no frame, at once.
    std::shared_ptr<PLFrame> allocAndRenderFrameInCommandBuffer(const std::shared_ptr<PLMTLCommandBuffer>& commandBuffer) override
    {
        (void)commandBuffer;
        return nullptr;
    }

    QVariantMap createSnapshot() const override
    {
        QVariantMap snap = Base::createSnapshot();
        std::lock_guard g(keptLock_);
        if (keptSnapshot_)
            for (auto it = keptSnapshot_->cbegin(); it != keptSnapshot_->cend(); ++it)
                snap.insert(it.key(), it.value());
        return snap;
    }

    void loadSnapshot(const QVariantMap& snapshot) override
    {
        if (this->retiring())
            return;
        Base::loadSnapshot(snapshot);
        std::lock_guard g(keptLock_);
        keptSnapshot_ = snapshot;
    }

    QVariant valueForAttributeKey(const QString& key) const override
    {
        {
            std::lock_guard g(keptLock_);
            if (keptAttributes_.contains(key))
                return keptAttributes_.value(key);
        }
        return Base::valueForAttributeKey(key);
    }

    void setValue(const QVariant& value, const QString& forAttributeKey) override
    {
        if (this->retiring() || forAttributeKey.isNull())
            return;
        // The style of a load was taken from its attributes already; applying them must not
        // choose it again.
        if (applyingAttributes_.load() && refusedWhileApplying().contains(forAttributeKey))
            return;
        {
            std::lock_guard g(keptLock_);
            keptAttributes_.insert(forAttributeKey, value);
        }
        Base::setValue(value, forAttributeKey);
    }

    // ---- InertGeneratorPlayerProtocol
    std::shared_ptr<InertCompHolder> inertHolder() const override { return this->filterHolder(); }
    std::shared_ptr<ButtonUIObject> inspectButton() const override { return this->inspectUIButton(); }
    std::shared_ptr<LocalPresetUIObject> presetItem() const override { return this->localPresetItem(); }
    QStringList keptSettingKeys() const override
    {
        std::lock_guard g(keptLock_);
        QStringList keys = keptAttributes_.keys();
        if (keptSnapshot_)
            keys << keptSnapshot_->keys();
        keys.removeDuplicates();
        keys.sort();
        return keys;
    }

protected:
    // What a kind decides for one file (null: none given): the holder type to play it as, or
    // the outcome that ends the load (the kind logs why).
    struct Decision {
        std::optional<qint64> holderType;
        qint64 outcome = LoadOutcome::failed;
    };
    virtual Decision decide(const PLFile* file) = 0;
    // The kinds' line for a file type they do not play.
    Decision refuseType(const char* operation) const
    {
        logRefusal(operation);
        return Decision{};
    }
    // The kept value of an attribute, if any.
    QVariant keptAttribute(const QString& key) const
    {
        std::lock_guard g(keptLock_);
        return keptAttributes_.value(key);
    }
    // The attribute keys refused while a load applies its attributes.
    virtual QStringList refusedWhileApplying() const { return {QStringLiteral("TXTStyleControl")}; }
    // File types that are compositions (their path must name a file that exists).
    virtual bool isCompositionType(qint64 fileType) const = 0;

private:
    void forgetKept()
    {
        std::lock_guard g(keptLock_);
        keptSnapshot_.reset();
        keptAttributes_.clear();
    }

    void _loadFile(const std::shared_ptr<PLFile>& file, const std::optional<QVariantMap>& attributes,
                   const std::shared_ptr<MediaLoad>& load)
    {
        const auto holder = this->filterHolder();
        if (this->retiring() || !holder) {
            this->reportLoadOutcome(LoadOutcome::cancelled, load);
            return;
        }
        isLoading_.store(true);
        Decision d = decide(file.get());
        const QString path = file ? file->filePath() : QString();
        if (d.holderType && isCompositionType(file->type()) && (path.isEmpty() || !QFileInfo(path).isFile()))
            d = Decision{std::nullopt, LoadOutcome::missing};
        if (!d.holderType) {
            isLoading_.store(false);
            this->reportLoadOutcome(d.outcome, load);
            return;
        }
        forgetKept();
        {
            std::lock_guard g(keptLock_);
            keptAttributes_ = attributes.value_or(QVariantMap());
        }
        applyingAttributes_.store(true);
        std::weak_ptr<MediaPlayer> weak = this->weak_from_this();
        const qint64 type = *d.holderType;
        const QString holderPath = isCompositionType(file->type()) ? path : QString();
        runOnMain(
            [weak, type, holderPath, attributes, load] {
                const auto self = std::dynamic_pointer_cast<MediaPlayerInertGenerator>(weak.lock());
                if (!self || self->retiring() || (load && load->disposed())) {
                    if (self)
                        self->applyingAttributes_.store(false);
                    return;
                }
                const auto h = self->filterHolder();
                h->setType(type);
                h->useFile(holderPath);
                GeneratorSourceLoad::applyAttributes(*self, attributes);
                self->applyingAttributes_.store(false);
            },
            true);
        GeneratorSourceLoad::resetFilePlayerFrame(*this);
        logTaken(this->className(), notice(), path);
        isLoading_.store(false);
        this->reportLoadOutcome(LoadOutcome::loaded, load);
    }

    std::atomic<bool> isLoading_{false};
    std::atomic<bool> applyingAttributes_{false};
    mutable std::mutex keptLock_;   // the two below
    std::optional<QVariantMap> keptSnapshot_;
    QVariantMap keptAttributes_;
};
