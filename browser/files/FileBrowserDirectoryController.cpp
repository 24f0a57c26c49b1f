/*
 * Keeps a label in step with the number of items in the shown folder, on top of the table its base
 * class runs. Loading a folder or a change to the shown one leads to updateBottomTextLabel(),
 * which reads the count afresh and sets the text on the main thread.
 */
#include "browser/files/FileBrowserDirectoryController.h"

#include "platform/foundation/MainThread.h"

#include <QLabel>

std::shared_ptr<FileBrowserDirectoryController> FileBrowserDirectoryController::create()
{
    std::shared_ptr<FileBrowserDirectoryController> c(new FileBrowserDirectoryController());
    c->generalInit();
    return c;
}

void FileBrowserDirectoryController::generalInit()
{
    // The base is set up first, then the item counts are switched on.
    FileBrowserTableViewController::generalInit();
    setShowItemCount(true);
}

// Only 1 is singular; 0 gives "0 items".
QString FileBrowserDirectoryController::itemCountText(qint64 count)
{
    return count == 1 ? QStringLiteral("1 item") : QStringLiteral("%1 items").arg(count);
}

void FileBrowserDirectoryController::loadFile(const PLFilePtr& file)
{
    FileBrowserTableViewController::loadFile(file);
    updateBottomTextLabel();
}

void FileBrowserDirectoryController::threadedLoadFile(const PLFilePtr& file)
{
    FileBrowserTableViewController::threadedLoadFile(file);
    onMain([](FileBrowserTableViewController& self) {
        static_cast<FileBrowserDirectoryController&>(self).updateBottomTextLabel();
    }, false);
}

void FileBrowserDirectoryController::fileDidChange(PLFile* file)
{
    FileBrowserTableViewController::fileDidChange(file);
    // Changes to other nodes, such as rows of the table, leave the label alone.
    if (file && file == currentFile().get())
        onMain([](FileBrowserTableViewController& self) {
            static_cast<FileBrowserDirectoryController&>(self).updateBottomTextLabel();
        }, false);
}

void FileBrowserDirectoryController::updateBottomTextLabel()
{
    const PLFilePtr shown = currentFile();
    const QString text = itemCountText(shown ? shown->contentsCount() : 0);
    if (!isMainThread()) {
        // The label may be destroyed before the main thread gets here, so a guarded pointer is
        // captured and tested there.
        QPointer<QLabel> label = bottomTextLabel_;
        runOnMain([label, text] {
            if (label)
                label->setText(text);
        });
        return;
    }
    if (QLabel* label = bottomTextLabel_.data())
        label->setText(text);
}
