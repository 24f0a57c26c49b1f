/*
 * Keeps a wanted name and a weak binding to the live bin that bears it. setName, reached from the
 * owner, a loaded snapshot or the pop-up, looks the name up at once; the notification handlers
 * then bind, follow or drop the bin as bins come, change names and go. They tell the delegate when
 * the binding is affected and afterwards rebuild the pop-up's menu from the names of the live
 * bins. Once prepareToBeDeleted has run, new names and notifications are ignored.
 */
#include "browser/MediaBrowserListController.h"

#include "browser/MediaBrowser.h"
#include "platform/foundation/NotificationCenter.h"
#include "plugins/core/ProjPlugins.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/models/PopUpButtonUIObjectProtocol.h"
#include "ui/workspace/models/PLMenuRep.h"

std::shared_ptr<MediaBrowserListController> MediaBrowserListController::create()
{
    std::shared_ptr<MediaBrowserListController> c(new MediaBrowserListController);
    // The callbacks hold the controller weakly: it owns their tokens itself, so a strong capture
    // would keep it alive for as long as they stayed registered.
    const std::weak_ptr<MediaBrowserListController> weak = c;
    auto& center = NotificationCenter::defaultCenter();
    const auto observe = [&](const char* name, void (MediaBrowserListController::*fn)(const PLNotification&)) {
        return PLObserverToken(center.addMainThreadObserver(QString::fromLatin1(name), nullptr, [weak, fn](const PLNotification& note) {
            if (const auto self = weak.lock())
                ((*self).*fn)(note);
        }));
    };
    c->createdObserver_ = observe(MediaBrowser::kCreatedNotification, &MediaBrowserListController::browserCreated);
    c->deletedObserver_ = observe(MediaBrowser::kDeletedNotification, &MediaBrowserListController::browserDeleted);
    c->renamedObserver_ = observe(MediaBrowser::kRenamedNotification, &MediaBrowserListController::browserRenamed);
    return c;
}

MediaBrowserListController::~MediaBrowserListController()
{
    if (!deleted_)
        prepareToBeDeleted();
}

void MediaBrowserListController::prepareToBeDeleted()
{
    if (deleted_)
        return;
    createdObserver_.reset();
    deletedObserver_.reset();
    renamedObserver_.reset();
    delegate_.reset();
    selectedBrowser_.reset();
    deleted_ = true;
}

QVariantMap MediaBrowserListController::createSnapshot() const
{
    QVariantMap s;
    // The wanted name is saved, not the bound one, so a choice whose bin does not exist at the
    // moment survives saving and loading.
    if (!desiredName_.isNull())
        s.insert(QStringLiteral("name"), desiredName_);
    if (popUp_) {
        const QVariantMap pop = popUp_->createSnapshot();
        if (!pop.isEmpty())
            s.insert(QStringLiteral("pop"), pop);
    }
    return s;
}

void MediaBrowserListController::loadSnapshot(const QVariantMap& snapshot)
{
    const QVariant name = snapshot.value(QStringLiteral("name"));
    if (name.typeId() == QMetaType::QString)
        setName(name.toString());
    const QVariant pop = snapshot.value(QStringLiteral("pop"));
    if (popUp_ && pop.typeId() == QMetaType::QVariantMap)
        popUp_->loadSnapshot(pop.toMap(), false);
}

void MediaBrowserListController::setName(const QString& name)
{
    if (deleted_)
        return;
    // Qt compares a null and an empty string as equal, hence the null test: with nothing wanted
    // yet, an empty name must still get through.
    if (!desiredName_.isNull() && desiredName_ == name)
        return;
    desiredName_ = name;
    // The old binding is dropped before the lookup. If no live bin has the new name, name_ stays
    // null while desiredName_ waits for browserCreated or browserRenamed to find one.
    name_ = QString();
    selectedBrowser_.reset();
    if (!name.isNull())
        if (const auto plugin = ProjPlugins::findPluginNamed(name))
            if (const auto bin = std::dynamic_pointer_cast<MediaBrowser>(plugin); bin && !bin->deleted()) {
                name_ = desiredName_;
                selectedBrowser_ = bin;
            }
    tellDelegate();
}

void MediaBrowserListController::setPopUpButton(QWidget* control)
{
    auto* button = dynamic_cast<PLPopUpButton*>(control);
    takePopUp(button ? button->myObject() : nullptr);
}

void MediaBrowserListController::setPopUpButton(const std::shared_ptr<PLUIObjectProtocol>& item)
{
    takePopUp(std::dynamic_pointer_cast<PopUpButtonUIObjectProtocol>(item));
}

void MediaBrowserListController::takePopUp(const std::shared_ptr<PopUpButtonUIObjectProtocol>& popUp)
{
    // The previous pop-up is unhooked first, even when the new one is null; otherwise its action
    // would go on calling this controller.
    if (popUp_) {
        popUp_->setTarget(nullptr);
        popUp_->setAction({});
    }
    popUp_.reset();
    if (!popUp || deleted_)
        return;
    popUp_ = popUp;
    const std::weak_ptr<MediaBrowserListController> weak = weak_from_this();
    popUp_->setAction([weak](const std::shared_ptr<MirxObject>&, const PLUISender&) {
        if (const auto self = weak.lock())
            self->popUpButtonUsed();
    });
    updatePopUpButton();
}

void MediaBrowserListController::popUpButtonUsed()
{
    if (deleted_ || !popUp_)
        return;
    // The "-" item takes the same path: its title becomes the wanted name, and no bin is bound
    // unless one bears that name.
    setName(popUp_->titleOfSelectedItem());
}

void MediaBrowserListController::updatePopUpButton()
{
    if (deleted_ || !popUp_)
        return;
    const auto menu = PLMenuRep::create();
    menu->addItemWithTitle(QStringLiteral("-"));
    menu->addItemsWithTitles(MediaBrowser::mediaBrowsersNamesArray());
    popUp_->updateButtonMenuRepWithContentsOfMenuRep(menu);
    // The selection shows the binding, not the wanted name: while the wanted bin is absent, item 0
    // ("-") is selected.
    if (const auto bin = selectedBrowser_.lock())
        popUp_->selectItemWithTitle(bin->pluginName(), false);
    else
        popUp_->selectItemAtIndex(0, false);
}

void MediaBrowserListController::setDelegate(const std::shared_ptr<MBListDelegateProtocol>& delegate)
{
    delegate_ = (delegate && !deleted_) ? delegate : nullptr;
}

void MediaBrowserListController::tellDelegate()
{
    if (const auto d = delegate_.lock())
        d->mediaBrowserTargetChanged(this);
}

std::shared_ptr<MediaBrowser> MediaBrowserListController::browserOfNote(const PLNotification& note)
{
    return MediaBrowser::mediaBrowserForIdentity(note.object);
}

void MediaBrowserListController::browserCreated(const PLNotification& note)
{
    if (deleted_ || !note.object)
        return;
    // A bin already bound is not replaced. The menu below is rebuilt in either case, since the
    // list of bins has grown.
    if (!selectedBrowser_.lock() && !desiredName_.isNull())
        if (const auto bin = browserOfNote(note); bin && bin->pluginName() == desiredName_) {
            name_ = desiredName_;
            selectedBrowser_ = bin;
            tellDelegate();
        }
    updatePopUpButton();
}

void MediaBrowserListController::browserRenamed(const PLNotification& note)
{
    if (deleted_ || !note.object)
        return;
    const auto bound = selectedBrowser_.lock();
    // The binding follows the bin, and the wanted name moves with it: when bound bin "A" becomes
    // "B", name and desiredName both turn to "B", and the next snapshot saves "B".
    if (bound && bound.get() == note.object) {
        name_ = bound->pluginName();
        desiredName_ = name_;
        tellDelegate();
    } else if (!desiredName_.isNull()) {
        // Another bin was renamed; it is bound if it has just taken the wanted name.
        if (const auto bin = browserOfNote(note); bin && bin->pluginName() == desiredName_) {
            name_ = desiredName_;
            selectedBrowser_ = bin;
            tellDelegate();
        }
    }
    updatePopUpButton();
}

void MediaBrowserListController::browserDeleted(const PLNotification& note)
{
    if (deleted_ || !note.object)
        return;
    // The bin has left the live list by now: compared by identity only.
    const auto bound = selectedBrowser_.lock();
    if (bound && bound.get() == note.object) {
        // desiredName_ is left alone, so a bin created later under that name is bound again.
        selectedBrowser_.reset();
        name_ = QString();
        tellDelegate();
    }
    updatePopUpButton();
}
