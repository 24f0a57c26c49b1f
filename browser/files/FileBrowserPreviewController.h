#pragma once
// The preview drawer of the file browser window: the icon, title and description of the item the
// browser shows or has selected (or a summary of a multiple selection), the item kept loaded
// while shown (it is its delegate), reveal in the file manager, and the zoom slider that sizes
// the rows and icon column of two of the window's tables.
//
// Threads: loadFile / loadFiles on the caller's thread (the browser's loading step); node
// callbacks on the library's threads; every view change on main. currentFile is guarded by a
// small lock (a leaf); the multiple selection is a locked array.
#include "media/library/PLFile.h"
#include "platform/basics/MutLockArray.h"

#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

#include <QAbstractItemView>
#include <QLabel>
#include <QSlider>

class FileBrowserPreviewController : public PLFileDelegateProtocol,
                                     public std::enable_shared_from_this<FileBrowserPreviewController> {
public:
    static std::shared_ptr<FileBrowserPreviewController> create();
    ~FileBrowserPreviewController() override;
    void prepareToBeDeleted();

    // Outlets (main thread).
    void setSideBarTableView(QAbstractItemView* view) { sideBarTableView_ = view; }
    void setMiddleTableView(QAbstractItemView* view) { middleTableView_ = view; }
    void setZoomSlider(QSlider* slider) { zoomSlider_ = slider; }
    void setImageView(QLabel* label) { imageView_ = label; }
    void setTextField(QLabel* label) { textField_ = label; }
    void setDescriptionTextField(QLabel* label) { descriptionTextField_ = label; }
    void awakeFromNib();

    void loadFile(const PLFilePtr& file);
    void threadedLoadFile(const PLFilePtr& file);
    void loadFiles(const PLFileArray& files);
    void refresh();
    void zoomSliderUsed();
    // The zoom of a step on both tables (main thread).
    void applyZoomStep(qint64 step);
    void revealInFinder();
    void revealErrorLogInFinder();
    void drawerDidOpen();
    void drawerDidClose() { drawerDidOpen(); }

    PLFilePtr currentFile() const;
    PLFileArray currentFilesArray() const { return currentFilesArray_.lockCreateArrayCopy(); }
    // What the drawer shows: its title, tool tip and description (main thread after refresh).
    struct Shown {
        QString title, toolTip, description;
        bool hasImage = false;
    };
    Shown shown() const;
    // What refresh shows for the current state (any thread).
    Shown computeShown() const;
    // How many times the drawer was redrawn.
    int refreshCount() const { return refreshCount_.load(); }

    qint64 statusForFile(PLFile* file) override;
    void fileDidLoad(PLFile* file) override { fileDidChange(file); }
    void fileDidChange(PLFile* file) override;
    void fileIconDidChange(PLFile* file) override;
    void fileWillBeDeleted(PLFile* file) override;

private:
    FileBrowserPreviewController() = default;
    PLFileDelegatePtr selfDelegate();

    std::atomic<bool> deleted_{false};
    QPointer<QAbstractItemView> sideBarTableView_;
    QPointer<QAbstractItemView> middleTableView_;
    QPointer<QSlider> zoomSlider_;
    QPointer<QLabel> imageView_;
    QPointer<QLabel> textField_;
    QPointer<QLabel> descriptionTextField_;
    mutable std::mutex fileLock_;   // currentFile_, shown_; a leaf
    PLFilePtr currentFile_;
    Shown shown_;
    MutLockArray<PLFilePtr> currentFilesArray_;
    std::atomic<int> refreshCount_{0};
};
