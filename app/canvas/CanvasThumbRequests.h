#pragma once
// The thumbnail requests of the canvas passes. The thread running a pass adds its requests
// without a lock, into room reserved up front, reusing the request objects it made in earlier
// passes once nothing else holds them; other threads (a layer rendered outside a pass) add theirs
// apart, under a lock, and those are dropped once a pass has started since they came. At most
// kMax of each kind wait; beyond them the oldest goes.
#include <QList>
#include <QRectF>
#include <QString>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

class LayerThumbGenObj;
class PLMTLTextureImage;

class CanvasThumbRequests {
public:
    static constexpr qsizetype kMax = 512;

    CanvasThumbRequests();
    CanvasThumbRequests(const CanvasThumbRequests&) = delete;
    CanvasThumbRequests& operator=(const CanvasThumbRequests&) = delete;

    // Pass thread: the last pass's requests go, with the pictures they held.
    void startPass();
    // Null is ignored. `onPass`: the caller is the thread running the pass.
    void add(const std::shared_ptr<LayerThumbGenObj>& object, bool onPass);
    // A layer's name and picture; on the pass's thread the request is one of the pass's own.
    void addNamed(const QString& name, const std::shared_ptr<PLMTLTextureImage>& tex, bool onPass);
    // Copies of the pass's requests, then those waiting from other threads. The caller has made
    // the last pass's writes visible.
    QList<std::shared_ptr<LayerThumbGenObj>> copies() const;
    // Pass thread: the pass's requests as the list the atlas is handed, valid until
    // clearAtlasList.
    const QList<std::shared_ptr<LayerThumbGenObj>>& atlasList();
    void clearAtlasList() { atlasRequests_.clear(); }
    // Pass thread. Whether the pass asked for the very pictures, under the very names, of the
    // last atlas drawn (noteAtlasDrawn) in the same layer tree (`tree`, the canvas's count of tree
    // edits): its thumbnails are those the items already hold. Never for a picture without a
    // timestamp (it may hold anything by now) or a request made as an object of its own.
    bool atlasWouldRepeat(quint64 tree) const;
    void noteAtlasDrawn(quint64 tree);

private:
    void addOnPass(const std::shared_ptr<LayerThumbGenObj>& object);

    // What a request of the pass asked for, to tell an atlas that would repeat the last.
    struct Seen {
        const void* texture = nullptr;
        double time = 0;
        QRectF srcRect;
        size_t nameHash = 0;
        bool operator==(const Seen&) const = default;
    };

    // The pass's thread only.
    std::vector<std::shared_ptr<LayerThumbGenObj>> passRequests_;
    std::vector<std::shared_ptr<LayerThumbGenObj>> pool_;
    std::size_t poolUsed_ = 0;
    QList<std::shared_ptr<LayerThumbGenObj>> atlasRequests_;
    std::vector<Seen> passSeen_, atlasSeen_;   // reserved up front, as the requests are
    bool passKeyed_ = true;
    bool haveAtlasSeen_ = false;
    quint64 atlasTree_ = 0;
    // Requests from other threads: dropped once a pass has started since they came.
    std::atomic<quint64> passGeneration_{0};
    mutable std::mutex outsideLock_;
    QList<std::shared_ptr<LayerThumbGenObj>> outsideObjects_;
    quint64 outsideGeneration_ = 0;
};
