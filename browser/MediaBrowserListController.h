#pragma once
// Follows one media bin by name (the preview's target bin): it keeps the name its owner wants,
// binds the live bin of that name whenever there is one (following creations, renames and
// deletions of bins through their notifications), keeps a pop-up of the bins ("-" first, then
// every bin in creation order) and tells its delegate whenever the bound bin changes.
// Snapshot: "name" (the wanted name) and "pop" (the pop-up's own).
//
// Threads: main (its owner's calls, the pop-up, and the bins' notifications, observed on main).
#include "platform/foundation/PLObserverToken.h"

#include <QString>
#include <QVariantMap>

#include <memory>

struct PLNotification;
class MediaBrowser;
class MediaBrowserListController;
class PLUIObjectProtocol;
class PopUpButtonUIObjectProtocol;
class QWidget;

class MBListDelegateProtocol {
public:
    virtual ~MBListDelegateProtocol() = default;
    virtual void mediaBrowserTargetChanged(MediaBrowserListController* chooser) = 0;
};

class MediaBrowserListController : public std::enable_shared_from_this<MediaBrowserListController> {
public:
    static std::shared_ptr<MediaBrowserListController> create();
    ~MediaBrowserListController();

    void prepareToBeDeleted();
    bool deleted() const { return deleted_; }

    QVariantMap createSnapshot() const;
    void loadSnapshot(const QVariantMap& snapshot);

    void setName(const QString& name);
    QString name() const { return name_; }
    QString desiredName() const { return desiredName_; }
    std::shared_ptr<MediaBrowser> selectedBrowser() const { return selectedBrowser_.lock(); }

    // A PLPopUpButton (its item is used) or a PopUpButtonUIObject; any other control, or null,
    // only detaches the previous pop-up.
    void setPopUpButton(QWidget* control);
    void setPopUpButton(const std::shared_ptr<PLUIObjectProtocol>& item);
    std::shared_ptr<PopUpButtonUIObjectProtocol> popUpButton() const { return popUp_; }
    void popUpButtonUsed();
    void updatePopUpButton();

    void setDelegate(const std::shared_ptr<MBListDelegateProtocol>& delegate);
    std::shared_ptr<MBListDelegateProtocol> delegate() const { return delegate_.lock(); }

    void browserCreated(const PLNotification& note);
    void browserRenamed(const PLNotification& note);
    void browserDeleted(const PLNotification& note);

private:
    MediaBrowserListController() = default;
    void tellDelegate();
    // The live bin posting the note; null when it is none of the live bins.
    static std::shared_ptr<MediaBrowser> browserOfNote(const PLNotification& note);
    void takePopUp(const std::shared_ptr<PopUpButtonUIObjectProtocol>& popUp);

    bool deleted_ = false;
    QString name_;
    QString desiredName_;
    std::weak_ptr<MediaBrowser> selectedBrowser_;
    std::shared_ptr<PopUpButtonUIObjectProtocol> popUp_;
    std::weak_ptr<MBListDelegateProtocol> delegate_;
    PLObserverToken createdObserver_;
    PLObserverToken deletedObserver_;
    PLObserverToken renamedObserver_;
};
