/*
 * Assembles a media bin from a list of pages and a clip grid in a splitter, and connects their
 * controllers, menus and presets. Creation has two steps: the constructor builds the widgets, then
 * finishCreation does the wiring that needs a shared pointer, and at its end enters the bin in a
 * process-wide registry and announces it. prepareToBeDeleted takes the bin out of the registry
 * before it shuts the parts down. The parts reach the bin through weak references, so they do not
 * keep it alive. Snapshots are maps with one entry per part, and saving and loading must agree on
 * the keys.
 */
#include "browser/MediaBrowser.h"

#include "browser/BrowserSeams.h"
#include "browser/MediaBrowserLayerMenuController.h"
#include "browser/MediaBrowserPagesController.h"
#include "browser/MediaBrowserTriggerView.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/PLNSSearchField.h"

#include <QScrollArea>
#include "browser/models/MBTriggerRows.h"
#include "browser/models/MediaBrowserTriggerViewModel.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/osc/OSCAddressSpace.h"
#include "plugins/core/ProjPlugins.h"
#include "plugins/core/models/PLPluginKinds.h"
#include "render/layers/Layer.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/controls/views/PLNSTableView.h"
#include "ui/items/localpreset/LocalPresetUIObject.h"
#include "ui/items/popup/PopUpButtonUIObject.h"
#include "ui/workspace/OSCAddressSpaceMenu.h"
#include "ui/workspace/windows/PLNSSplitView.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Never destroyed: readers on other threads may walk it while the program exits.
MutNRLockArray<MediaBrowser>& registry()
{
    // A function-local static is initialised once even when several threads arrive together, so
    // the flag is set before anyone can use the array.
    static auto* r = [] {
        auto* a = new MutNRLockArray<MediaBrowser>();
        a->setZwrFlag(true);
        return a;
    }();
    return *r;
}

// Missing entries and entries of the wrong type both come back invalid, so a loader that checks
// isValid leaves that part as it was.
QVariant mapOrNull(const QVariantMap& snap, const QString& key)
{
    const QVariant v = snap.value(key);
    return v.typeId() == QMetaType::QVariantMap ? v : QVariant();
}

} // namespace

// The grid as the pages list and the plugin see each other.
class MediaBrowser::GridLink : public MediaBrowserPagesTarget, public MediaBrowserTriggerViewModelPlugin {
public:
    // Both references are weak: the bin owns this link, so a strong one back to it would be a
    // cycle. Once the model or the bin is gone, calls do nothing or answer with an empty, false or
    // null value.
    GridLink(const std::shared_ptr<MediaBrowserTriggerViewModel>& model, const std::weak_ptr<MediaBrowser>& bin)
        : model_(model), bin_(bin)
    {
    }

    // ---- MediaBrowserPagesTarget
    void setCurrentDirectoryFile(const PLFilePtr& file) override
    {
        // The locked pointer keeps the model alive until the call returns. The other methods here
        // follow the same pattern.
        if (const auto m = model_.lock())
            m->setCurrentDirectoryFile(file);
    }
    void loadFiles(const PLFileArray& files) override
    {
        if (const auto m = model_.lock())
            m->loadFiles(files);
    }
    bool presetLoading() const override
    {
        const auto m = model_.lock();
        return m && m->presetLoading();
    }
    PLFilePtr currentDirectoryFile() const override
    {
        const auto m = model_.lock();
        return m ? m->currentDirectoryFile() : nullptr;
    }
    void updatePageItems() override
    {
        if (const auto m = model_.lock())
            m->updatePageItems();
    }
    bool hasPageItemNamed(const QString& name) const override
    {
        const auto m = model_.lock();
        return m && m->pageItemForPageNamed(name);
    }
    bool pageItemIsActive(const QString& name) const override
    {
        const auto m = model_.lock();
        // A page without an item reads as inactive, the same as when the model is gone.
        const auto item = m ? m->pageItemForPageNamed(name) : nullptr;
        return item && item->active();
    }
    void setPageItemActive(const QString& name, bool active) override
    {
        const auto m = model_.lock();
        // A name without an item is ignored.
        if (const auto item = m ? m->pageItemForPageNamed(name) : nullptr)
            item->setActive(active);
    }

    // ---- MediaBrowserTriggerViewModelPlugin
    QString pluginName() const override
    {
        const auto b = bin_.lock();
        return b ? b->pluginName() : QString();
    }
    QString uiItemDescription() const override
    {
        const auto b = bin_.lock();
        return b ? b->uiItemDescription() : QString();
    }
    bool isInOwnWindow() const override
    {
        const auto b = bin_.lock();
        return b && b->isInOwnWindow();
    }
    void pagesSelectionDidChange() override
    {
        if (const auto p = pages())
            p->tableViewSelectionDidChange();
    }
    void pagesUpdateSelectionToPage() override
    {
        if (const auto p = pages())
            p->updateSelectionToPage();
    }
    void pagesRedraw() override
    {
        if (const auto p = pages())
            p->redraw();
    }

private:
    std::shared_ptr<MediaBrowserPagesController> pages() const
    {
        // The bin is locked just for the lookup; the returned pointer then keeps the controller
        // alive for the caller. It is null when either one is missing.
        const auto b = bin_.lock();
        return b ? b->pagesViewController() : nullptr;
    }

    std::weak_ptr<MediaBrowserTriggerViewModel> model_;
    std::weak_ptr<MediaBrowser> bin_;
};

// ---------------------------------------------------------------- class level

void MediaBrowser::classSetUp()
{
    (void)registry();
    PLPlugin::classSetUp();
    (void)MediaBrowserTriggerView::_mediaBrowserColorDict();
    // Registered last, so a bin made through the factory finds the registry and the colour
    // dictionary already set up.
    PLRegisterPluginFactory(QString::fromLatin1(kClassName), [] { return std::static_pointer_cast<PLPlugin>(MediaBrowser::create()); });
}

MutNRLockArray<MediaBrowser>& MediaBrowser::mediaBrowsersArray() { return registry(); }

QStringList MediaBrowser::mediaBrowsersNamesArray()
{
    QStringList names;
    // The guard covers the whole walk. A holder can outlive its bin, so an empty one is skipped.
    auto g = registry().readGuard();
    for (const auto& holder : registry().array())
        if (const auto bin = holder.object())
            names.append(bin->pluginName());
    return names;
}

// The list holds strong pointers, so the caller can walk it without the registry lock and the bins
// stay alive meanwhile.
QList<MediaBrowser::Ptr> MediaBrowser::liveMediaBrowsers() { return registry().lockCreateArrayCopyFromObjects(); }

// Compares addresses and does not dereference `object`, so the bare pointer sent with the
// notifications can be looked up even if its bin is gone. The address must come from a
// MediaBrowser pointer, as it does in the posts below.
MediaBrowser::Ptr MediaBrowser::mediaBrowserForIdentity(const void* object)
{
    if (!object)
        return nullptr;
    auto g = registry().readGuard();
    for (const auto& holder : registry().array())
        if (auto bin = holder.object(); bin && static_cast<const void*>(bin.get()) == object)
            return bin;
    return nullptr;
}

// ---------------------------------------------------------------- life

MediaBrowser::Ptr MediaBrowser::create()
{
    // shared_from_this needs an owning pointer, which does not exist inside the constructor; hence
    // the second step.
    Ptr bin(new MediaBrowser);
    bin->finishCreation();
    return bin;
}

MediaBrowser::MediaBrowser()
{
    setInspectButtonVisibility(true);
    setBasePluginName(QStringLiteral("Media Bin"));
    _buildView();
    // The base stores the first name; the grid's data sources follow once the bin is owned.
    PLPlugin::setPluginName(ProjPlugins::generateUniqueNameForPlugin(*this));
    setMinViewSize(QSizeF(100, 100));
}

MediaBrowser::~MediaBrowser()
{
    // No shared pointer can be had any more at this point, so prepareToBeDeleted leaves out the
    // uninspect step and does the rest.
    if (!deleted())
        prepareToBeDeleted();
}

// Creates the widgets and controllers but connects nothing to the bin yet. The widgets are owned
// through the Qt parent chain under `view`, which setContentView receives at the end.
void MediaBrowser::_buildView()
{
    auto* view = new QWidget;
    auto* outer = new QVBoxLayout(view);
    outer->setContentsMargins(0, 0, 0, 0);
    splitView_ = new PLNSSplitView(Qt::Horizontal, view);
    outer->addWidget(splitView_);

    splitViewPagesSubview_ = new QWidget;
    auto* pagesColumn = new QVBoxLayout(splitViewPagesSubview_);
    pagesColumn->setContentsMargins(0, 0, 0, 0);
    pagesTableView_ = new PLNSTableView(splitViewPagesSubview_);
    pagesColumn->addWidget(pagesTableView_, 1);
    auto* bar = new QHBoxLayout;
    auto* plus = new QPushButton(QStringLiteral("+"), splitViewPagesSubview_);
    auto* minus = new QPushButton(QStringLiteral("-"), splitViewPagesSubview_);
    auto* files = new QPushButton(QStringLiteral("Files"), splitViewPagesSubview_);
    // finishCreation finds the buttons by these names. A name changed in one place only leaves its
    // button without an action, and without an error.
    plus->setObjectName(QStringLiteral("addPage"));
    minus->setObjectName(QStringLiteral("deletePages"));
    files->setObjectName(QStringLiteral("openFileBrowser"));
    for (QPushButton* b : {plus, minus, files}) {
        b->setFlat(true);
        bar->addWidget(b);
    }
    pagesColumn->addLayout(bar);
    splitViewPagesSubview_->setMinimumWidth(int(kMinPagesPaneWidth));
    splitViewPagesSubview_->setMaximumWidth(int(kMaxPagesPaneWidth));

    auto* grid = new MediaBrowserTriggerView;
    // triggerView() casts this pointer back without a check, so nothing but a
    // MediaBrowserTriggerView may be stored in it.
    triggerViewWidget_ = grid;
    splitViewBinSubview_ = grid->pane();
    layersButton_ = grid->layerPopUpButton();
    pagesButton_ = grid->pagesPopUpButton();

    splitView_->addWidget(splitViewPagesSubview_);
    splitView_->addWidget(splitViewBinSubview_);
    // A splitter takes this setting by index, so both panes have to be added first.
    for (int i = 0; i < splitView_->count(); ++i)
        splitView_->setCollapsible(i, splitViewCanCollapseSubview(i));
    // Index 1 is the grid: it takes up the extra width on a resize while the pages column keeps
    // its own.
    splitView_->setStretchFactor(1, 1);

    pagesViewController_ = MediaBrowserPagesController::create();
    layerMenuController_ = std::make_shared<MediaBrowserLayerMenuController>();
    localPresetControl_ = LocalPresetUIObject::create();
    setContentView(view);
}

MediaBrowserTriggerView* MediaBrowser::triggerView() const
{
    // A null pointer stays null through the cast, and callers test for that.
    return static_cast<MediaBrowserTriggerView*>(triggerViewWidget_.data());
}

PLPopUpButton* MediaBrowser::layersButton() const { return layersButton_.data(); }
PLPopUpButton* MediaBrowser::pagesButton() const { return pagesButton_.data(); }
PLNSSplitView* MediaBrowser::splitView() const { return splitView_.data(); }
PLNSTableView* MediaBrowser::pagesTableView() const { return pagesTableView_.data(); }

// Runs once, right after the bin has an owner. The model and the pages list are connected before
// they are woken, the data sources follow, and the registry entry and the notification come last,
// so observers meet a finished bin.
void MediaBrowser::finishCreation()
{
    const auto self = std::static_pointer_cast<MediaBrowser>(shared_from_this());
    // The callbacks below are stored in objects the bin itself holds. Capturing `self` there would
    // form a cycle and the bin would not be freed.
    const std::weak_ptr<MediaBrowser> weak = self;
    const auto model = triggerView() ? triggerView()->model() : nullptr;
    if (model) {
        // The link is set before the model wakes, so the model can already ask for the bin's name.
        // The isAwake test keeps it from being woken twice.
        gridLink_ = std::make_shared<GridLink>(model, weak);
        model->setPlugin(std::weak_ptr<MediaBrowserTriggerViewModelPlugin>(gridLink_));
        if (!model->isAwake())
            model->awakeFromNib();
    }
    if (pagesViewController_) {
        pagesViewController_->setTableView(pagesTableView_);
        if (model)
            pagesViewController_->setPagesPopUpButton(model->pagesPopUpButton());
        // Without a model this passes null, since the link is made only together with one.
        pagesViewController_->setPagesTarget(gridLink_);
    }
    // Drops, sorting and gap closing in a combined view work on the pages chosen in the list.
    if (triggerView())
        triggerView()->setSelectedPagesProvider([weak] {
            // With the bin or its controller gone, the grid is told that no pages are selected.
            const auto bin = weak.lock();
            return bin && bin->pagesViewController_ ? bin->pagesViewController_->selectedPages() : PLFileArray();
        });
    if (layerMenuController_) {
        layerMenuController_->setLayerPopUpButton(layersButton_);
        const std::weak_ptr<MediaBrowserTriggerViewModel> weakModel = model;
        layerMenuController_->setThumbnailView([weakModel](const std::shared_ptr<LayerTreeItem>& layer) {
            // An item that is not a Layer arrives in the model as null.
            if (const auto m = weakModel.lock())
                m->setCurrentLayer(std::dynamic_pointer_cast<Layer>(layer));
        });
    }
    if (splitViewPagesSubview_) {
        // Looks a button up by object name and skips it when it is not found. The button is also
        // the connection's context, so the connection ends with it, and a click after the bin is
        // gone does nothing.
        const auto wire = [&](const char* name, std::function<void(MediaBrowser&)> fn) {
            if (auto* b = splitViewPagesSubview_->findChild<QPushButton*>(QString::fromLatin1(name)))
                QObject::connect(b, &QPushButton::clicked, b, [weak, fn] {
                    if (const auto s = weak.lock())
                        fn(*s);
                });
        };
        wire("addPage", [](MediaBrowser& b) { if (b.pagesViewController_) b.pagesViewController_->barPlusSpriteAction(1); });
        wire("deletePages", [](MediaBrowser& b) { if (b.pagesViewController_) b.pagesViewController_->barMinusSpriteAction(1); });
        wire("openFileBrowser", [](MediaBrowser& b) { b.openFileBrowser(); });
    }
    // Has to follow the wiring above, because it wakes the pages controller, which by now has its
    // table, pop-up button and target.
    awakeFromNib();

    // The first name's data sources, now that the grid can ask the bin for it.
    if (triggerView())
        triggerView()->prepareDataSources();
    pushUIItemDescriptionToItems(uiItemDescription());

    // From here on other threads can find the bin. inList_ records that it was entered, so that
    // prepareToBeDeleted removes and announces just those bins.
    registry().lockAddObject(self);
    inList_.store(true);
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kCreatedNotification), static_cast<const void*>(this));
}

void MediaBrowser::awakeFromNib()
{
    if (pagesViewController_)
        pagesViewController_->awakeFromNib();
    localPresetTarget_ = std::make_shared<LocalPresetWeakTarget<MediaBrowser>>(std::static_pointer_cast<MediaBrowser>(shared_from_this()));
    // prepareToBeDeleted removes the target under the same "mb" key, so the two must be changed
    // together.
    localPresetControl_->addPresetTarget(localPresetTarget_, QStringLiteral("mb"));
    localPresetControl_->setPresetTypeString(QStringLiteral("MB"));
}

// Can be called ahead of destruction; the destructor calls it only if deleted() is still false.
// The bin leaves the registry first, so no new reader finds it while its parts shut down, and the
// base class finishes.
void MediaBrowser::prepareToBeDeleted()
{
    if (deleted())
        return;
    // Empty when called from the destructor. Uninspecting needs a shared pointer, so it is skipped
    // then.
    const auto self = std::dynamic_pointer_cast<MediaBrowser>(weak_from_this().lock());
    if (inspected() && self)
        PLPlugin::uninspectThisObject(self);
    // The exchange lets the removal and the notification happen once, even if two callers get this
    // far, and not at all for a bin that was never listed.
    if (inList_.exchange(false)) {
        {
            // The inner block releases the lock before the post, so an observer that reads the
            // registry does not wait on a lock this thread still holds.
            auto g = registry().writeGuard();
            registry().removeIdenticalPtr(this);
            registry().purgeEmptyHolders();
        }
        NotificationCenter::defaultCenter().post(QString::fromLatin1(kDeletedNotification), static_cast<const void*>(this));
    }
    if (pagesViewController_)
        pagesViewController_->prepareToBeDeleted();
    if (pagesButton_)
        pagesButton_->prepareToBeDeleted();
    if (layersButton_)
        layersButton_->prepareToBeDeleted();
    if (triggerView())
        triggerView()->prepareToBeDeleted();
    if (localPresetControl_) {
        localPresetControl_->removePresetTargetForKey(QStringLiteral("mb"));
        localPresetControl_->prepareToBeDeleted();
    }
    PLPlugin::prepareToBeDeleted();
}

// ---------------------------------------------------------------- names, labels, inspection

void MediaBrowser::setPluginName(const QString& name)
{
    const QString old = pluginName();
    // A first name, or a cleared one, is not a rename: no address is moved and no notification is
    // sent. The data sources are prepared when the bin gets its first non-empty name.
    if (name.isEmpty() || old.isEmpty()) {
        PLPlugin::setPluginName(name);
        if (old.isEmpty() && !pluginName().isEmpty() && triggerView())
            triggerView()->prepareDataSources();
        return;
    }
    PLPlugin::setPluginName(name);
    // The name is read back instead of using the argument, so the address follows what the base
    // class really stored. If that is the old name, there is nothing to do.
    const QString now = pluginName();
    if (now == old)
        return;
    // The data sources live under the name as an OSC address component (special characters
    // sanitised), so the rename moves that address.
    const QString from = MBTriggerRows::nodeComponentForPluginName(old);
    // Where sanitising leaves a name alone, renaming "A" to "B" moves "/A" to "/B". Two names can
    // also sanitise to the same component; the address then stays, but the menu and the observers
    // still hear of the new name.
    const QString to = MBTriggerRows::nodeComponentForPluginName(now);
    if (const auto& space = OSCAddressSpace::mainAddressSpace(); space && !from.isEmpty() && !to.isEmpty() && from != to)
        space->renameAddress(QStringLiteral("/%1").arg(from), QStringLiteral("/%1").arg(to));
    OSCAddressSpaceMenu::refreshMenu();
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kRenamedNotification), static_cast<const void*>(this));
}

// Hands one description to the base and to each part that exists, so they all identify themselves
// as belonging to the same bin.
void MediaBrowser::pushUIItemDescriptionToItems(const QString& description)
{
    PLPlugin::pushUIItemDescriptionToItems(description);
    if (localPresetControl_)
        localPresetControl_->setUIItemDescription(description);
    if (pagesButton_)
        pagesButton_->setUIItemDescription(description);
    if (layersButton_)
        layersButton_->setUIItemDescription(description);
    if (pagesViewController_)
        pagesViewController_->setUIItemDescription(description);
    if (triggerView())
        triggerView()->setUIItemDescription(description);
}

void MediaBrowser::setInspected(bool inspected)
{
    PLPlugin::setInspected(inspected);
    // The grid's model is inspected and uninspected along with the bin. Without a model only the
    // base state changes.
    const auto model = triggerView() ? triggerView()->model() : nullptr;
    if (!model)
        return;
    if (inspected)
        MediaBrowserTriggerView::inspectThisObject(model);
    else
        MediaBrowserTriggerView::uninspectThisObject(model);
}

bool MediaBrowser::isInOwnWindow() const { return dragTabWindow() != nullptr; }

void MediaBrowser::openFileBrowser() { BrowserSeams::openFileBrowser(); }

// ---------------------------------------------------------------- snapshots

QVariantMap MediaBrowser::createLocalPresetSnapshot()
{
    QVariantMap s;
    if (deleted())
        return s;
    // Empty maps are left out, and a missing key makes the loaders leave that part untouched.
    const auto put = [&s](const char* key, const QVariantMap& value) {
        if (!value.isEmpty())
            s.insert(QString::fromLatin1(key), value);
    };
    if (triggerView())
        put("triggerView", triggerView()->createSnapshot());
    if (pagesButton_)
        put("pagesButton", pagesButton_->createSnapshot());
    if (layersButton_)
        put("layersButton", layersButton_->createSnapshot());
    if (splitView_)
        put("splitView", splitView_->createSnapshot());
    if (pagesViewController_) {
        const PLFileArray pages = pagesViewController_->selectedPages();
        // Only a selection of two or more pages is written. With one or none the key is missing,
        // and loading then does not touch the selection in the list.
        if (pages.size() >= 2) {
            QVariantList ids;
            for (const PLFilePtr& p : pages)
                ids.append(qint32(p->uniqueFileID()));
            s.insert(QStringLiteral("selectedPages"), ids);
        }
    }
    return s;
}

QVariantMap MediaBrowser::createSnapshot()
{
    QVariantMap s = PLPlugin::createSnapshot();
    if (deleted())
        return s;
    // The parts are merged in at the top level, not nested, so both loaders read the same keys. An
    // equal key from the base would be replaced.
    const QVariantMap local = createLocalPresetSnapshot();
    for (auto it = local.begin(); it != local.end(); ++it)
        s.insert(it.key(), it.value());
    if (localPresetControl_) {
        // Saved here and not in createLocalPresetSnapshot, so a single preset does not contain the
        // whole collection of presets.
        const QVariantMap presets = localPresetControl_->createSnapshot();
        if (!presets.isEmpty())
            s.insert(QStringLiteral("lclPrsts"), presets);
    }
    return s;
}

void MediaBrowser::loadSnapshot(const QVariantMap& snapshot)
{
    PLPlugin::loadSnapshot(snapshot);
    // The base part is loaded in any case; without restoreContent the bin's own content stays as
    // it is.
    if (deleted() || !restoreContent())
        return;
    if (const QVariant v = mapOrNull(snapshot, QStringLiteral("lclPrsts")); v.isValid() && localPresetControl_)
        localPresetControl_->loadSnapshot(v.toMap(), false);
    if (const QVariant v = mapOrNull(snapshot, QStringLiteral("triggerView")); v.isValid() && triggerView())
        triggerView()->loadSnapshot(v.toMap());
    if (const QVariant v = mapOrNull(snapshot, QStringLiteral("pagesButton")); v.isValid() && pagesButton_)
        pagesButton_->loadSnapshot(v.toMap());
    if (const QVariant v = mapOrNull(snapshot, QStringLiteral("layersButton")); v.isValid() && layersButton_)
        layersButton_->loadSnapshot(v.toMap());
    // An invalid value may be passed here, since the callee checks the type itself.
    _loadSplitViewSnapshot(mapOrNull(snapshot, QStringLiteral("splitView")));
    // Comes after the grid's own snapshot, so the selection of several pages is applied to the
    // restored grid.
    _selectPages(snapshot.value(QStringLiteral("selectedPages")));
}

// Restores the same parts as loadSnapshot, but without the base class data and the stored presets.
// It may run off the main thread, which the splitter step below allows for.
void MediaBrowser::loadLocalPresetSnapshot(const QVariantMap& snapshot)
{
    if (deleted())
        return;
    if (const QVariant v = mapOrNull(snapshot, QStringLiteral("triggerView")); v.isValid() && triggerView())
        triggerView()->loadSnapshot(v.toMap());
    if (const QVariant v = mapOrNull(snapshot, QStringLiteral("pagesButton")); v.isValid() && pagesButton_)
        pagesButton_->loadSnapshot(v.toMap());
    if (const QVariant v = mapOrNull(snapshot, QStringLiteral("layersButton")); v.isValid() && layersButton_)
        layersButton_->loadSnapshot(v.toMap());
    const QVariant split = mapOrNull(snapshot, QStringLiteral("splitView"));
    if (isMainThread()) {
        _loadSplitViewSnapshot(split);
    } else {
        // The splitter is a widget and has to be changed on the main thread. The bin may be gone
        // or shut down by the time the task runs, so it holds a weak reference and checks again.
        // The split may then be applied after the page selection.
        const std::weak_ptr<MediaBrowser> weak = std::static_pointer_cast<MediaBrowser>(shared_from_this());
        runOnMain([weak, split] {
            if (const auto self = weak.lock(); self && !self->deleted())
                self->_loadSplitViewSnapshot(split);
        });
    }
    _selectPages(snapshot.value(QStringLiteral("selectedPages")));
}

void MediaBrowser::_loadSplitViewSnapshot(const QVariant& snapshot)
{
    // Anything but a map is ignored, which covers snapshots without a splitter entry.
    if (splitView_ && snapshot.typeId() == QMetaType::QVariantMap)
        splitView_->loadSnapshot(snapshot.toMap());
}

void MediaBrowser::_selectPages(const QVariant& ids)
{
    // A missing key gives an invalid value, not a list, so the current selection stays. The ids
    // are those createLocalPresetSnapshot wrote.
    if (pagesViewController_ && ids.typeId() == QMetaType::QVariantList)
        pagesViewController_->selectPagesWithUniqueIDs(ids.toList());
}
