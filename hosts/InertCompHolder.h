#pragma once
// The shared part of the holders whose runtime does not exist on this platform (Quartz Composer,
// Vuo, TouchDesigner). Such a holder never opens, compiles or runs its file: available() and
// readyToRender() answer false and a render gives no frame. It keeps what its users hand it (the
// file, the render size, the type, its own snapshot, exactly as given) so that stored settings
// survive a save and load unchanged, and it has an empty UI builder for the panel to show.
// Any thread; the fields sit behind one small lock, the flags are atomic. Retired with
// prepareToBeDeleted (also run by the destructor when nobody did).
#include "platform/foundation/MainThread.h"
#include "platform/foundation/MirxObject.h"

#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class FilePlayer;
class PLFrame;
class PLMTLCommandBuffer;
class UIBuilder;

class InertCompHolder : public MirxObject {
public:
    ~InertCompHolder() override;
    InertCompHolder(const InertCompHolder&) = delete;
    InertCompHolder& operator=(const InertCompHolder&) = delete;

    static bool available() { return false; }
    bool readyToRender() const { return false; }

    qint64 type() const { return type_.load(); }
    void setType(qint64 type) { type_.store(type); }

    // Nothing once deleted; else remembers the path (empty for none) and, as a new file's panel
    // starts empty, forgets the builder's stored values. The file is not opened.
    void useFile(const QString& path);
    QString filePath() const;

    QSizeF size() const;
    void setSize(const QSizeF& size);   // nothing once deleted or for an unusable size
    void setUIItemDescription(const QString& description);
    QString uiItemDescription() const;

    // The panel's builder: made on first use, never filled.
    std::shared_ptr<UIBuilder> uiBuilder() const;

    // The holder's own snapshot as it was last given (empty once deleted or when none was).
    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot);   // kept as given; nothing once deleted
    // The builder's values as last given, which the empty builder could not hold: kept as given.
    QVariantMap createUISnapshot() const;
    void loadUISnapshot(const QVariantMap& snapshot);

    // No frame: there is nothing to render with.
    std::shared_ptr<PLFrame> allocAndRenderFrameSized(const QSizeF& size, const std::shared_ptr<PLMTLCommandBuffer>& commandBuffer);

    std::shared_ptr<FilePlayer> filePlayer() const;
    void setFilePlayer(const std::weak_ptr<FilePlayer>& filePlayer);
    bool layerMode() const { return layerMode_.load(); }
    void setLayerMode(bool on) { layerMode_.store(on); }

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    QString description() const override;

protected:
    InertCompHolder(const QString& className, const QString& path, qint64 type, const QSizeF& size);
    // The initialisers: null after the BAIL line with `method` for an unusable size.
    template <class H>
    static std::shared_ptr<H> create(const QString& path, qint64 type, const QSizeF& size, const char* method)
    {
        return checkSize(size, method) ? std::make_shared<H>(path, type, size) : nullptr;
    }
    static bool checkSize(const QSizeF& size, const char* method);
    // A post-load block of a holder whose loads end at once: run on main with the holder, unless
    // it was deleted meanwhile.
    template <class H>
    static void runPostLoadBlock(H& holder, std::function<void(H&)> block)
    {
        if (!block || holder.deleted())
            return;
        if (isMainThread()) {
            block(holder);
            return;
        }
        runOnMain([weak = holder.weak_from_this(), block = std::move(block)] {
            if (auto h = weak.lock(); h && !h->deleted())
                block(*h);
        });
    }

private:
    const QString className_;
    std::atomic<bool> deleted_{false};
    std::atomic<qint64> type_;
    std::atomic<bool> layerMode_{false};
    mutable std::mutex lock_;   // everything below
    QString path_;
    QSizeF size_;
    QString description_;
    QVariantMap snapshot_;
    QVariantMap uiSnapshot_;
    std::weak_ptr<FilePlayer> filePlayer_;
    mutable std::shared_ptr<UIBuilder> uiBuilder_;
};
