#pragma once
// The consumer end of a video tap. It wants a tap by name (desiredName), connects to the live tap
// of that name, follows it when it is renamed, lets go of it when it is deleted and connects
// again as soon as a tap of the wanted name exists. The consumer either pulls the current frame
// (allocAndSafelyGetBuffer) or, with wantsEveryFrame, is called for every new frame through its
// delegate, on the producer's thread.
//
// Threads: any thread. setName, setWantsEveryFrame and the tap's calls (newTapCreated,
// tapRenamed, tapDeleted) may come from any thread; the delegate hears tapReceiveChanged on the
// thread of the change. No lock of the receiver is held while a tap's receiver list, the delegate
// or an observer is called: the receiver's place in the tap's lists is brought in line with its
// connection after the lock is released, by one thread at a time. Frame accessors and
// pushNewFramesToDelegates are safe on render threads: they find the tap and the every-frame
// delegate through values published on each change, without a lock or an allocation.
//
// The tap pop-up: a pop-up item attached with setPopUpButton (held weakly) lists the taps of the
// pop-up mode; choosing one sets the desired name, and the pop-up always shows the desired name
// (after a refill, a setName or a snapshot load).
// updatePopUpButton is what the tap-list notifications call; it does nothing while no pop-up is
// attached.
#include "control/routing/TapReceiveDelegateProtocol.h"
#include "platform/basics/MutNRLockArray.h"
#include "platform/basics/PLPublished.h"
#include "platform/foundation/MirxObject.h"
#include "platform/foundation/PLObserverToken.h"

#include <QSizeF>
#include <QString>
#include <QVariantMap>
#include <atomic>
#include <memory>
#include <mutex>

struct PLNotification;
class PLMTLTextureImage;
class PLTapSend;
class PopUpButtonUIObjectProtocol;
struct PLUISender;

class PLTapReceive : public MirxObject, public std::enable_shared_from_this<PLTapReceive> {
    struct Key {
        explicit Key() = default;
    };

public:
    // Joins the class-wide receiver list, wants `tapName` (connects at once when that tap
    // exists) and follows the tap-list notifications.
    static std::shared_ptr<PLTapReceive> create(const QString& tapName = QString());

    explicit PLTapReceive(Key);
    ~PLTapReceive() override;
    PLTapReceive(const PLTapReceive&) = delete;
    PLTapReceive& operator=(const PLTapReceive&) = delete;

    // Leaves the tap and the class-wide list; frames are then nothing, the size 640 x 480 and
    // the rate 0. Once only.
    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }
    QString description() const override;   // "<PLTapReceive name>"

    // {"name": the desired name, when set; "pop": the attached pop-up's snapshot}. Loading calls
    // setName with "name" when it is a string, then loads "pop" into the pop-up without output.
    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot);
    // A tap name stored by an older project format, as a snapshot; empty for null.
    static QVariantMap _convertB7TapName(const QString& name);

    // ---- The connection
    // Sets the desired name and connects to the tap of that name now or when it appears. The
    // current desired name again only connects an unconnected receiver whose tap exists now.
    void setName(const QString& name);
    QString name() const;          // the connected tap's name; null while unconnected
    QString desiredName() const;   // the wanted name; survives the tap's deletion
    std::shared_ptr<PLTapSend> sender() const;
    bool wantsEveryFrame() const;
    // Moves the receiver between the tap's pulling and every-frame lists; the connection stays.
    void setWantsEveryFrame(bool flag);

    // ---- Frames
    std::shared_ptr<PLMTLTextureImage> allocAndSafelyGetBuffer() const;
    std::shared_ptr<PLMTLTextureImage> allocAndSafelyGetBufferCopy() const;
    QSizeF safelyGetSize() const;   // 640 x 480 when deleted or unconnected
    double tapFPS() const;          // 0 when deleted or unconnected

    // ---- Delegate (weak). Objects that do not adopt TapReceiveDelegateProtocol are refused
    // with a log line. An every-frame receiver's delegate adopts
    // TapReceiveEveryFrameDelegateProtocol to hear of each new frame.
    void setDelegate(const std::shared_ptr<MirxObject>& object);
    std::shared_ptr<TapReceiveDelegateProtocol> delegate() const;

    // ---- Pop-up settings (kept for the tap pop-up; it lists the types matching the mode)
    qint64 popUpButtonMode() const { return popUpButtonMode_.load(); }
    void setPopUpButtonMode(qint64 mask);   // 0 lists every type; default 0x9FFF
    bool allowSubmenus() const;
    void setAllowSubmenus(bool flag);
    quint64 useSubgroupsMinCount() const;
    void setUseSubgroupsMinCount(quint64 count);
    // Refills the attached pop-up with the taps of the mode and shows the desired name.
    void updatePopUpButton();
    // Leaves the previous pop-up (its target and action cleared), keeps this one weakly, becomes
    // its target and fills it. Null only detaches.
    void setPopUpButton(const std::shared_ptr<PopUpButtonUIObjectProtocol>& popUp);
    std::shared_ptr<PopUpButtonUIObjectProtocol> popUpButton() const;

    // ---- Called by the taps
    void newTapCreated(const std::shared_ptr<PLTapSend>& tap);
    void tapRenamed();
    void tapDeleted(const PLTapSend* tap);   // the tap may be in its destructor: identity only
    void pushNewFramesToDelegates();

    // ---- Class-wide
    static MutNRLockArray<PLTapReceive>& tapArray();
    // While set, updatePopUpButton does nothing.
    static void setTapReceivePopUpUpdatesSuppressed(bool flag);
    static bool tapReceivePopUpUpdatesSuppressed();

private:
    void connectLocked(const std::shared_ptr<PLTapSend>& tap);   // under propLock_
    void setSenderLocked(const std::shared_ptr<PLTapSend>& tap);   // under propLock_
    std::shared_ptr<PLTapSend> publishedSender() const;
    void syncMembership();
    void tellDelegateChanged();
    void tapSendChangeNotification(const PLNotification& note);
    void popUpButtonUsed(const PLUISender& sender);
    void showDesiredNameInPopUp(const std::shared_ptr<PopUpButtonUIObjectProtocol>& popUp) const;

    std::atomic<bool> deleted_{false};
    std::atomic<qint64> popUpButtonMode_{0x9FFF};

    mutable std::mutex propLock_;   // everything below up to the delegate
    QString name_;
    QString desiredName_;
    std::weak_ptr<PLTapSend> sender_;
    const void* senderId_ = nullptr;   // identity of the connected tap, never dereferenced
    bool wantsEveryFrame_ = false;
    bool allowSubmenus_ = false;
    quint64 useSubgroupsMinCount_ = 5;
    // The tap list this receiver sits in, and whether a thread is bringing it in line.
    std::weak_ptr<PLTapSend> joinedTap_;
    const void* joinedId_ = nullptr;
    bool joinedEveryFrame_ = false;
    bool syncing_ = false;
    bool syncAgain_ = false;
    std::weak_ptr<PopUpButtonUIObjectProtocol> popUp_;

    mutable std::mutex delegateLock_;
    std::weak_ptr<TapReceiveDelegateProtocol> delegate_;
    std::weak_ptr<TapReceiveEveryFrameDelegateProtocol> everyFrameDelegate_;
    // Copies of sender_ and everyFrameDelegate_ for the frame paths, republished with them.
    PLPublished<const std::weak_ptr<PLTapSend>> senderPublished_;
    PLPublished<const std::weak_ptr<TapReceiveEveryFrameDelegateProtocol>> everyFrameDelegatePublished_;

    PLObserverToken listChangedToken_;
    PLObserverToken menuInfoToken_;
};
