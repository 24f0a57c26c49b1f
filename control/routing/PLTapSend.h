#pragma once
// A video tap: a named, process-wide publication point for the current frame of one producer
// (the canvas, a layer or group before or after its effects, a live input, a plugin, a hosted
// composition's image output, an audio waveform or spectrum image). Consumers find it by name
// through PLTapReceive and either pull the current frame or are called for every new frame.
//
// Every live tap sits in one class-wide list, kept sorted: layer taps in canvas order (the main
// output first, each layer's pre-FX tap before its main tap), then the other taps by type value,
// priority, group title and name. Names are unique among the live taps for the general and layer
// factories; the producer factories take the name as given (their producers keep it unique).
//
// Threads: any thread. setBuffer runs on the producer's thread (render, capture, GPU completion
// threads) and neither locks, allocates nor frees there: the frame slot is atomic, the frame it
// replaces is released on a shared worker, the rate is kept in a fixed ring and every-frame
// receivers are called, on that thread, from a list published on each change of it. Fetching the
// frame takes no lock either. No lock of a tap is held while a receiver, the delegate or a
// notification observer is called. Creation, deletion, rename and sortTaps post
// "PLTapSendArrayChangedNotification" on the calling thread; a group-title or priority change
// posts it on the main thread; thumbnail and tool-tip changes post one coalesced
// "PLTapSendMenuInfoChangedNotification" on the main thread. Lock order: the tap list, then a
// tap's name or producer lock (leaf locks).
//
// Teardown: prepareToBeDeleted drops the frame and producers, leaves the list, tells the
// receivers and posts; afterwards frames are nothing, setBuffer does nothing and the name is free.
// A tap released without it runs it from its destructor.
#include "control/routing/PLTapMenuEntry.h"
#include "control/routing/PLTapSendList.h"
#include "control/routing/PLTapType.h"
#include "platform/basics/MutNRLockArray.h"
#include "platform/basics/PLPublished.h"
#include "platform/foundation/MirxObject.h"

#include <QImage>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class PLAssociatedAudioSource;
class PLAudioDevice;
class PLMTLTextureImage;
class PLTapReceive;
class PLTapSendDelegate;
class PLTapServer;

inline const QString PLTapSendArrayChangedNotification = QStringLiteral("PLTapSendArrayChangedNotification");
inline const QString PLTapSendMenuInfoChangedNotification = QStringLiteral("PLTapSendMenuInfoChangedNotification");

class PLTapSend : public MirxObject, public std::enable_shared_from_this<PLTapSend> {
    struct Key {
        explicit Key() = default;
    };

public:
    // ---- Creation: nothing when refused.
    // A general tap; refused for a null name or one a live tap has. Its group title is the
    // default of the type.
    static std::shared_ptr<PLTapSend> create(const QString& name, qint64 type);
    // The same with an explicit group title (trimmed; a blank title means no group), a priority,
    // a menu image (a 16-pixel-wide copy is kept) and a tool tip.
    static std::shared_ptr<PLTapSend> create(const QString& name, qint64 type, const QString& subgroupTitle,
                                             qint64 priority, const QImage& thumbnail,
                                             const QString& toolTipString);
    // A layer's tap: type 1 for a canvas (the flag is then ignored), else 8 / 16 for a group and
    // 2 / 4 for a plain layer, the second with preFXFlag. Refused for no layer or a taken name.
    static std::shared_ptr<PLTapSend> createWithLayerPtr(const QString& name,
                                                         const std::shared_ptr<MirxObject>& layerPtr,
                                                         bool preFXFlag);
    // Producer taps (2048, 64, 192, 320, 4096, 576); refused only for no producer.
    static std::shared_ptr<PLTapSend> createWithPluginPtr(const QString& name, const std::shared_ptr<MirxObject>& plugin);
    static std::shared_ptr<PLTapSend> createWithVidInPtr(const QString& name, const std::shared_ptr<MirxObject>& vidIn);
    static std::shared_ptr<PLTapSend> createWithBmVidInPtr(const QString& name, const std::shared_ptr<MirxObject>& bmVidIn);
    static std::shared_ptr<PLTapSend> createWithDisplayVidInPtr(const QString& name,
                                                                const std::shared_ptr<MirxObject>& displayVidIn);
    static std::shared_ptr<PLTapSend> createWithWindowPtr(const QString& name, const std::shared_ptr<MirxObject>& window);
    static std::shared_ptr<PLTapSend> createWithNdiVidInPtr(const QString& name, const std::shared_ptr<MirxObject>& ndiVidIn);

    PLTapSend(Key, qint64 type);
    ~PLTapSend() override;
    PLTapSend(const PLTapSend&) = delete;
    PLTapSend& operator=(const PLTapSend&) = delete;

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }
    QString description() const override;   // "<PLTapSend name>"

    // ---- Frames
    // Publishes the producer's current frame (nothing clears the tap). A frame whose time equals
    // the last counted one (unstamped times equal each other) is stored but counts as a repeat:
    // no rate count and no every-frame callback.
    void setBuffer(const std::shared_ptr<PLMTLTextureImage>& frame);
    // Whether a reader wants every frame (a recorder, a tracker): a producer that shows an
    // unchanged picture again then stamps it as a frame of its own. Render threads: no lock.
    bool hasEveryFrameReaders() const;
    std::shared_ptr<PLMTLTextureImage> allocAndSafelyGetBuffer() const;
    std::shared_ptr<PLMTLTextureImage> allocAndSafelyGetBufferCopy() const;   // the frame's own copy()
    QSizeF safelyGetSize() const;   // the frame's srcRect size; 640 x 480 without a frame
    double tapFPS() const;          // mean rate of new frames; 0 when deleted or not measurable
    // Replaced frames not yet released by the release worker (a moment's view; for tests).
    static std::size_t framesAwaitingRelease();

    // ---- Receivers (called by PLTapReceive)
    void addReceiver(const std::shared_ptr<PLTapReceive>& receiver);
    void removeReceiver(const PLTapReceive* receiver);
    void addEveryFrameReceiver(const std::shared_ptr<PLTapReceive>& receiver);
    void removeEveryFrameReceiver(const PLTapReceive* receiver);
    void notifyDelegateReceiverCountChanged();
    qsizetype receiverCount() const;   // live receivers of both kinds

    // ---- Name, type and menu data
    qint64 type() const { return type_; }
    QString name() const;
    // Refused silently for null or a name a live tap (this one included) has, and once deleted;
    // callers compare name() afterwards.
    void setName(const QString& name);
    QString subgroupTitle() const;   // the explicit title once set, else the default of the type
    void setSubgroupTitle(const QString& title);
    qint64 subgroupPriority() const;
    void setSubgroupPriority(qint64 priority);   // layer taps store it but never re-sort
    QImage tapThumbnail() const;     // the stored thumbnail, else the shared one of the type
    void setTapThumbnail(const QImage& image);
    QString toolTipString() const;
    void setToolTipString(const QString& string);
    // -1 when this tap sorts first, 1 when the other does (or there is none), 0 when equal.
    int tapTypeCompare(const PLTapSend* other) const { return PLTapSendList::compare(*this, other); }

    // ---- Producers (zeroing weak; null when not set or gone)
    std::shared_ptr<MirxObject> layerPtr() const;
    std::shared_ptr<MirxObject> pluginPtr() const;
    std::shared_ptr<MirxObject> vidInPtr() const;
    std::shared_ptr<MirxObject> bmVidInPtr() const;
    std::shared_ptr<MirxObject> displayVidInPtr() const;
    std::shared_ptr<MirxObject> windowPtr() const;
    std::shared_ptr<MirxObject> ndiVidInPtr() const;

    // ---- Audio of the producer
    std::shared_ptr<PLAssociatedAudioSource> _associatedAudioSource() const;
    std::shared_ptr<PLAudioDevice> associatedAudioDevice() const;
    std::shared_ptr<PLAudioDevice> associatedPreFaderAudioDevice() const;
    std::shared_ptr<PLAudioDevice> associatedAudioDeviceForMonitor() const;
    // Pre-FX taps: the pre-fader device when there is one; otherwise the associated device.
    std::shared_ptr<PLAudioDevice> suggestedAudioDevice() const;
    static std::shared_ptr<PLAudioDevice> suggestedAudioDeviceForTapNamed(const QString& name);

    // ---- Shared with other programs: while enabled, the tap is published over PipeWire as a
    // video source named after the tap (PLTapServer); off again, and on deletion, it stops.
    void setEnableSyphon(bool flag);
    int syphonFramesSent() const;   // frames the server read back and handed on; 0 without one
    bool enableSyphon() const { return enableSyphon_.load(); }
    static void disableSyphon();

    // ---- Delegate (weak)
    std::shared_ptr<PLTapSendDelegate> delegate() const;
    void setDelegate(const std::shared_ptr<PLTapSendDelegate>& delegate);

    // ---- The class-wide list (PLTapSendList)
    static MutNRLockArray<PLTapSend>& tapList() { return PLTapSendList::taps(); }
    static void sortTaps() { PLTapSendList::sort(); }
    static std::shared_ptr<PLTapSend> findTapNamed(const QString& name) { return PLTapSendList::findNamed(name); }
    static QStringList tapNamesMatchingType(qint64 mask) { return PLTapSendList::namesMatchingType(mask); }
    static QString uniqueTapNameBasedOnString(const QString& string) { return PLTapSendList::uniqueNameBasedOnString(string); }
    static std::optional<PLTapMenuEntries> menuEntriesOfAllTaps()
    {
        return PLTapSendList::menuEntriesOfTapsMatchingMask(PLTapType::AllTypes);
    }
    static std::optional<PLTapMenuEntries> menuEntriesOfTapsMatchingMask(qint64 mask)
    {
        return PLTapSendList::menuEntriesOfTapsMatchingMask(mask);
    }
    // What the list orders taps of one type by, read together under the tap's name lock.
    struct OrderFields {
        qint64 priority = 0;
        QString group;
        QString name;
    };
    OrderFields orderFields() const;
    // While set, no list-changed or menu-info notification is posted.
    static void setTapSendNotificationsSuppressed(bool flag);
    static bool tapSendNotificationsSuppressed();

private:
    using KeepAlive = PLTapSendList::KeepAlive;
    static std::shared_ptr<PLTapSend> makeTap(const QString& name, qint64 type, bool checkName,
                                              const std::function<void(PLTapSend&)>& setUp);
    static std::shared_ptr<PLTapSend> makeProducerTap(const QString& name, qint64 type,
                                                      std::weak_ptr<MirxObject> PLTapSend::*holder,
                                                      const std::shared_ptr<MirxObject>& producer);
    bool initCleanup(bool checkName);
    void _resortAndPostListChanged();
    void menuInfoChanged();
    void postListChanged();
    QString subgroupTitleLocked() const;   // under nameLock_
    std::shared_ptr<MirxObject> holderObject(std::weak_ptr<MirxObject> PLTapSend::*holder) const;

    const qint64 type_;
    bool initialized_ = false;   // set once the tap joined the list
    std::atomic<bool> deleted_{false};
    std::atomic<bool> enableSyphon_{false};
    mutable std::mutex syphonLock_;   // syphonServer_; taken after no other lock of the tap
    std::unique_ptr<PLTapServer> syphonServer_;
    void stopSyphonServer();

    mutable std::mutex nameLock_;   // the name and menu data below
    QString name_;
    QString subgroupTitle_;
    bool subgroupTitleSet_ = false;
    qint64 subgroupPriority_ = 0;
    QImage tapThumbnail_;
    QImage tapThumbnailSource_;
    QString toolTipString_;

    // Hands a replaced frame to the release worker, so a producer never frees one.
    static void releaseLater(std::shared_ptr<PLMTLTextureImage> frame);
    void publishEveryFrameReceivers(QList<std::shared_ptr<PLTapReceive>>& keep);

    std::atomic<std::shared_ptr<PLMTLTextureImage>> buffer_;
    std::atomic<double> lastSentBufferTimestamp_;   // time of the last new frame

    MutNRLockArray<PLTapReceive> receivers_;
    MutNRLockArray<PLTapReceive> everyFrameReceivers_;
    // What setBuffer walks: a copy of everyFrameReceivers_, published after each change of it.
    using ReceiverList = std::vector<std::weak_ptr<PLTapReceive>>;
    PLPublished<const ReceiverList> everyFramePublished_;
    std::mutex everyFramePublishLock_;   // one change and its publish at a time

    // Host times of the last new frames (nanoseconds), written by the producer without a lock.
    static constexpr int kFrameTimes = 60;
    std::array<std::atomic<qint64>, kFrameTimes> frameTimes_{};
    std::atomic<quint64> frameTimeCount_{0};

    mutable std::mutex holderLock_;   // the producer holders; at most one is set
    std::weak_ptr<MirxObject> layerPtrHolder_;
    std::weak_ptr<MirxObject> pluginPtrHolder_;
    std::weak_ptr<MirxObject> vidInPtrHolder_;
    std::weak_ptr<MirxObject> bmVidInPtrHolder_;
    std::weak_ptr<MirxObject> displayVidInPtrHolder_;
    std::weak_ptr<MirxObject> windowPtrHolder_;
    std::weak_ptr<MirxObject> ndiVidInPtrHolder_;

    mutable std::mutex delegateLock_;
    std::weak_ptr<PLTapSendDelegate> delegate_;
};
