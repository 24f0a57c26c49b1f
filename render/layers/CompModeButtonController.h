#pragma once
// Keeps one composition-mode pop-up filled with the composition-mode library's menu (favourites,
// then "Metal", "CoreImage" and "Quartz Composer"), refilling it on
// "CompModeListChangedNotification". What a chosen item does is the pop-up owner's business.
// Threads: refills run on the thread that posts the notification or sets the pop-up; the pop-up
// item guards its own menu. The pop-up is held weakly: once it is gone, refills stop.
// Two-phase teardown: prepareToBeDeleted stops observing.
#include "platform/foundation/MirxObject.h"
#include "platform/foundation/PLObserverToken.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class PLMenuRep;
class PLUIObjectProtocol;
class PopUpButtonUIObjectProtocol;

class CompModeButtonController : public MirxObject, public std::enable_shared_from_this<CompModeButtonController> {
public:
    static constexpr const char* kCompModeListChangedNotification = "CompModeListChangedNotification";

    // Observes the notification.
    static std::shared_ptr<CompModeButtonController> create();
    CompModeButtonController();   // use create (observing needs the shared pointer)
    ~CompModeButtonController() override;
    CompModeButtonController(const CompModeButtonController&) = delete;
    CompModeButtonController& operator=(const CompModeButtonController&) = delete;

    QString description() const override;

    // Ignored once deleted and when it is the held pop-up; null clears; an item that is not a
    // pop-up is ignored (the old one stays); otherwise held weakly and filled at once.
    void setPopUpButton(const std::shared_ptr<PLUIObjectProtocol>& popUpButton);
    std::shared_ptr<PopUpButtonUIObjectProtocol> popUpButton() const;
    bool displayQuadDeform() const { return displayQuadDeform_.load(); }
    void setDisplayQuadDeform(bool flag) { displayQuadDeform_.store(flag); }   // no refill

    void compModeListChangedNotification();
    void updatePopUpButton();

    void prepareToBeDeleted();
    bool deleted() const { return deleted_.load(); }

    // ---- the composition-mode menu
    // The library's menu through CompModeSeams, else the built-in one.
    static std::shared_ptr<PLMenuRep> createMenuRepForAssets(bool includeMapping);
    // "Metal" with every blend recipe ("<name>.metal", type 11) and "CoreImage" with every
    // compositing filter (its display name, type 1). Quartz Composer offers none here.
    static std::shared_ptr<PLMenuRep> createBuiltInMenuRep();
    // An item's represented object read as an asset reference; none unless it is a map with a
    // known type.
    struct AssetRef {
        qint64 type = 0;   // 1 Core Image, 2 Quartz Composer, 11 blend recipe
        QString resourceName;
        QString name;
        std::optional<QVariantMap> assetSnapDict;
    };
    static std::optional<AssetRef> assetRefFromRepresentedObject(const QVariant& representedObject);
    static QVariant representedObjectForAssetRef(const AssetRef& ref);

private:
    std::atomic<bool> deleted_{false};
    std::atomic<bool> displayQuadDeform_{false};
    mutable std::mutex lock_;   // popUpButton_
    std::weak_ptr<PopUpButtonUIObjectProtocol> popUpButton_;
    PLObserverToken observer_;
};
