#pragma once
// The path pop-up and the back and forward history of the file browser window: every folder the
// browser goes to is recorded (at most 50, oldest first; going somewhere new after going back
// drops the forward entries), the recorded folders stay loaded while they are in the history (it
// is their delegate), and the pop-up lists the shown folder, its enclosing folders and the
// library's top-level sources.
//
// Threads: the history is recorded on the thread that changed the browser's current path (a
// locked array); the pop-up is rebuilt on main (other threads re-send it there); node callbacks
// arrive on the library's loading threads. Teardown: prepareToBeDeleted() leaves the history's
// folders and stops observing the browser.
#include "media/library/PLFile.h"
#include "platform/basics/MutLockArray.h"

#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

class FileBrowserBrowserController;
#include <QAbstractItemView>
#include <QComboBox>

class FileBrowserMenuController : public PLFileDelegateProtocol,
                                  public std::enable_shared_from_this<FileBrowserMenuController> {
public:
    static constexpr int kMaxHistory = 50;

    static std::shared_ptr<FileBrowserMenuController> create();
    ~FileBrowserMenuController() override;
    void prepareToBeDeleted();

    // Outlets (main thread).
    void setBrowserController(const std::shared_ptr<FileBrowserBrowserController>& browser);
    void setPopUpButton(QComboBox* popUp);
    void setSideBarTableView(QAbstractItemView* sidebar) { sideBarTableView_ = sidebar; }
    // Observes the browser's current path, empties the history, builds the pop-up.
    void awakeFromNib();

    void menuUsed(int index);
    void goBackButtonUsed() { goBack(); }
    void goFwdButtonUsed() { goForward(); }
    void goBack();
    void goForward();
    void userChangedState();

    PLFileArray historyArray() const { return historyArray_.lockCreateArrayCopy(); }
    int historyIndex() const { return historyIndex_.load(); }
    bool canBrowseBack() const;
    bool canBrowseForward() const;
    // The nodes the pop-up lists, in order (null entries stand for the separator).
    PLFileArray menuFiles() const;
    void _updateMenu();
    QString currentPath() const;
    void setCurrentPath(const QString& path);

    // Node delegate.
    qint64 statusForFile(PLFile* file) override;
    void fileDidLoad(PLFile* file) override { fileDidChange(file); }
    void fileDidChange(PLFile* file) override;
    void fileWillBeDeleted(PLFile* file) override;

private:
    FileBrowserMenuController() = default;
    PLFileDelegatePtr selfDelegate();
    void showHistoryEntry(const PLFilePtr& entry);
    void clearSidebarSelection();

    std::atomic<bool> deleted_{false};
    std::weak_ptr<FileBrowserBrowserController> browserController_;
    int observerToken_ = 0;
    QPointer<QComboBox> popUpButton_;
    QPointer<QAbstractItemView> sideBarTableView_;
    MutLockArray<PLFilePtr> historyArray_;
    std::atomic<int> historyIndex_{0};
    std::recursive_mutex historyLock_;   // one recording or step at a time
    mutable std::mutex pathLock_;        // currentPath_; a leaf
    QString currentPath_;
};
