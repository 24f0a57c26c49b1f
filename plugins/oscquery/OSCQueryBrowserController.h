#pragma once
// The OSCQuery browser window: a pop-up of the remote servers the registry lists, a search field
// that filters the chosen server's mirrored tree, and an outline of its nodes and values where
// every value row carries an editor that sends each edit to the server at once. Nodes and values
// are dragged out as OSCQueryBrowserDrops payloads.
//
// One controller for the application (mainController), made at launch with the Workspace
// menu's item; it follows its server by full name through a holder. Nothing of it is saved:
// each opening starts with no filter and every node expanded. Address-space changes reload the
// outline at most every 0.25 s and only while the window shows; a server change reloads at once.
//
// Main thread; beginDisplaying, endDisplaying and _updateMenuItem called elsewhere queue
// themselves to main. propLock_ guards displaying, data, filter and expand states; the item tree
// is built outside it.
#include "control/input/M5OSCQueryManager.h"
#include "control/input/M5OSCQueryServerHolder.h"
#include "platform/foundation/PLObserverToken.h"
#include "plugins/oscquery/models/OSCQueryOVObject.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <mutex>

class OSCQueryBrowserModel;
class PLNSOutlineView;
class PLNSSearchField;
class QAction;
class QComboBox;
class QMenu;
class QMimeData;
class QTimer;
class QWidget;

class OSCQueryBrowserController : public QObject {
    Q_OBJECT

public:
    static constexpr int kThrottleMs = 250;
    static constexpr int kValueRowHeight = 25;
    static constexpr int kSimpleRowHeight = 43;
    static constexpr int kNodeRowHeight = 17;
    static inline const QString kNoServersTitle = QStringLiteral("No servers found!");

    // The application's controller over the main registry, made on first use (main thread).
    static OSCQueryBrowserController* mainController();
    // Over `registry` (the main one when none).
    explicit OSCQueryBrowserController(M5OSCQueryManager::Ptr registry = nullptr);
    ~OSCQueryBrowserController() override;

    // Adds the checkable "OSCQuery Browser" item to a menu; `used` runs when it is chosen (the
    // application's action, which knows the lock screen). The controller keeps it as its item.
    QAction* installMenuItem(QMenu* menu, std::function<void()> used);
    QAction* browserMenuItem() const { return browserMenuItem_; }

    void beginDisplaying();
    void endDisplaying();
    bool displaying() const;
    void windowWillClose();

    // ---- actions and notices
    void searchFieldUsed();
    void serverPickerPUBUsed();
    void queryServersUpdatedNotification();

    // ---- outline data source and delegate (null item: the root)
    int numberOfChildrenOfItem(const OSCQueryOVObject* item) const;
    OSCQueryOVObject::Ptr childOfItem(int index, const OSCQueryOVObject* item) const;
    bool isItemExpandable(const OSCQueryOVObject* item) const;
    int heightOfRowByItem(const OSCQueryOVObject* item) const;
    void itemDidExpand(const OSCQueryOVObject* item);
    void itemDidCollapse(const OSCQueryOVObject* item);
    QWidget* viewForItem(const OSCQueryOVObject::Ptr& item);
    // The first item's payload; null without a server or its full name.
    QMimeData* writeItemsToPasteboard(const QList<OSCQueryOVObject::Ptr>& items) const;

    // ---- steps (also for tests)
    void _resetOutlineExpandStates();
    void _setFilterString(const QString& filter);
    void _populateServerPickerPUB();
    void _reloadData();
    void _requestThrottledReload();
    void _updateMenuItem();
    void _restoreExpandStates();

    // ---- for tests
    QWidget* browserWindow() const { return browserWindow_; }
    PLNSSearchField* searchField() const { return searchField_; }
    QComboBox* serverPickerPUB() const { return serverPickerPUB_; }
    PLNSOutlineView* outlineView() const { return outlineView_; }
    const M5OSCQueryServerHolder::Ptr& serverHolder() const { return serverHolder_; }
    OSCQueryOVObject::Ptr data() const;
    QString filterString() const;
    QHash<QString, bool> expandStates() const;
    int reloadCount() const { return reloadCount_; }
    // The item of an outline row and the cell shown for it (null when none).
    OSCQueryOVObject::Ptr itemAtIndex(const QModelIndex& index) const;
    QWidget* cellAtIndex(const QModelIndex& index) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class HolderDelegate;

    void _makeWindow();
    void _placeCells();

    const M5OSCQueryManager::Ptr registry_;
    M5OSCQueryServerHolder::Ptr serverHolder_;
    std::shared_ptr<HolderDelegate> holderDelegate_;
    PLObserverToken serversUpdated_;

    mutable std::mutex propLock_;
    bool displaying_ = false;
    OSCQueryOVObject::Ptr data_;
    QString filterString_;
    QHash<QString, bool> expandStateDict_;

    QPointer<QAction> browserMenuItem_;
    QPointer<QWidget> browserWindow_;
    PLNSSearchField* searchField_ = nullptr;
    QComboBox* serverPickerPUB_ = nullptr;
    PLNSOutlineView* outlineView_ = nullptr;
    OSCQueryBrowserModel* model_ = nullptr;
    QTimer* throttle_ = nullptr;
    int reloadCount_ = 0;
};
