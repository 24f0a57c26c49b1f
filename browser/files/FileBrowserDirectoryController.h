#pragma once
// The folder table of the file browser: a FileBrowserTableViewController with item counts on
// that shows the shown folder's item count in a label under the table ("1 item", "%d items").
// Threads as its base; the label is set on main.
#include "browser/files/FileBrowserTableViewController.h"

#include <QPointer>

#include <QLabel>

class FileBrowserDirectoryController : public FileBrowserTableViewController {
public:
    static std::shared_ptr<FileBrowserDirectoryController> create();

    void setBottomTextLabel(QLabel* label) { bottomTextLabel_ = label; }
    QLabel* bottomTextLabel() const { return bottomTextLabel_.data(); }

    void loadFile(const PLFilePtr& file) override;
    void threadedLoadFile(const PLFilePtr& file) override;
    void fileDidChange(PLFile* file) override;
    void updateBottomTextLabel();
    static QString itemCountText(qint64 count);

protected:
    FileBrowserDirectoryController() = default;
    void generalInit() override;

private:
    QPointer<QLabel> bottomTextLabel_;
};
