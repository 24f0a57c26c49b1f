/*
 * Keeps the page pop-up in step with the media bin. A change notice enters listChanged on whatever
 * thread it comes, and one updateMenu is queued to main, where the menu is rebuilt and the choice
 * put back. Menu items carry a page's path, which a rename makes stale, so the chosen page's id is
 * stored beside them and has to be refreshed after each change of selection.
 */
#include "io/video-out/VCPagePopUp.h"

#include "media/library/PLFileManager.h"
#include "media/library/PLMediaPage.h"
#include "media/library/PLPageController.h"
#include "platform/foundation/MainThread.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/workspace/models/PLMenuItemRep.h"
#include "ui/workspace/models/PLMenuRep.h"

namespace {

// The live page an item of the page pop-up stands for; null for none or a page gone.
std::shared_ptr<PLMediaPage> destinationPageOrNull(const std::shared_ptr<PLMenuItemRep>& item)
{
    if (!item)
        return nullptr;
    const QVariant path = item->representedObject();
    if (path.typeId() != QMetaType::QString || path.toString().isEmpty())
        return nullptr;
    // Looked up in the page list: a page lives there only, never on disk.
    const auto pages = PLPageController::defaultController();
    if (!pages)
        return nullptr;
    // Matched by path, so an item from before a rename finds nothing until the menu is rebuilt. A
    // page marked deleted is skipped even while it is still listed.
    for (const auto& page : pages->pages())
        if (page && !page->deleted() && page->filePath() == path.toString())
            return page;
    return nullptr;
}

} // namespace

std::shared_ptr<VCPagePopUp> VCPagePopUp::create(PLPopUpButton* popUp)
{
    std::shared_ptr<VCPagePopUp> made(new VCPagePopUp(popUp));
    if (const auto pages = PLPageController::defaultController()) {
        // Joined before the first fill, so a change that comes between the two queues another
        // rebuild instead of being missed.
        pages->addDelegate(made, false);
        made->updateMenu();
        // updateMenu leaves nothing selected when nothing was selected before, so the first page
        // has to be chosen here.
        if (popUp)
            popUp->selectItemAtIndex(0, false);
        made->rememberChosenPage();
    }
    return made;
}

void VCPagePopUp::tearDown()
{
    // The flag goes up before the delegate is removed: a notice arriving in between is dropped by
    // listChanged, and a rebuild already queued ends in updateMenu. A second call does nothing.
    if (tornDown_.exchange(true))
        return;
    if (const auto pages = PLPageController::defaultController())
        pages->removeDelegate(this, false);
}

void VCPagePopUp::listChanged()
{
    if (tornDown_.load() || menuUpdating_.exchange(true))
        return;   // one rebuild is queued already
    const std::weak_ptr<VCPagePopUp> weak = weak_from_this();
    runOnMain([weak] {
        if (const auto m = weak.lock())
            m->updateMenu();
    }, false);
}

void VCPagePopUp::updateMenu()
{
    // Cleared before the list is read, so a change during the rebuild queues another one rather
    // than being lost.
    menuUpdating_.store(false);
    if (tornDown_.load() || !popUp_)
        return;
    const auto pages = PLPageController::defaultController();
    if (!pages)
        return;
    const bool had = popUp_->selectedItem() != nullptr;
    // The page chosen before, found by its id: a renamed page keeps receiving the results.
    const qint64 id = chosenPageID_.load();
    const PLFilePtr chosen = had && id ? pages->fileForUniqueID(id) : nullptr;
    auto menu = PLFileManager::menuRepForFiles(pages->contents(), 1);
    if (!menu)
        return;
    // Pages tell of every change of their clips too; an unchanged list leaves an open menu open.
    const auto entries = [](const std::shared_ptr<PLMenuRep>& m) {
        QStringList out;
        for (qint64 i = 0, n = m ? m->numberOfItems() : 0; i < n; ++i)
            if (const auto item = m->itemAtIndex(i))
                out << item->title() << item->representedObject().toString();
        return out;
    };
    // Titles and paths are both compared, so a renamed page counts as a change and gets a new
    // item.
    if (entries(menu) == entries(popUp_->buttonMenuRep())) {
        rememberChosenPage();
        return;
    }
    popUp_->updateButtonMenuRepWithContentsOfMenuRep(menu);
    if (!had) {
        popUp_->selectItemAtIndex(-1, false);
    } else if (chosen && !chosen->deleted()) {
        if (const auto rep = popUp_->buttonMenuRep())
            if (const auto item = rep->hierItemWithRepresentedObject(chosen->filePath()))
                popUp_->selectItem(item, false);
    }
    rememberChosenPage();
    popUp_->update();
}

void VCPagePopUp::rememberChosenPage()
{
    const auto page = popUp_ ? destinationPageOrNull(popUp_->selectedItem()) : nullptr;
    chosenPageID_.store(page ? page->uniqueFileID() : 0);
}

std::shared_ptr<PLMediaPage> VCPagePopUp::destinationPage() const
{
    // A chosen item whose page is deleted or no longer found falls through to the first page, so a
    // finished file still has somewhere to go.
    if (const auto page = popUp_ ? destinationPageOrNull(popUp_->selectedItem()) : nullptr)
        return page;
    const auto pages = PLPageController::defaultController();
    return pages ? pages->firstPage() : nullptr;
}
