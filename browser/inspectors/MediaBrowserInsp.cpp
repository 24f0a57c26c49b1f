/*
 * Drives the media-bin options panel: five tabs that show the inspected bin's settings and write
 * edits back to it. Inspecting or uninspecting a bin, or a change of the hardware-learn flag,
 * raises tablesNeedRefresh_; refresh() then calls tabViewElementChanged(), which releases what the
 * other tabs had inspected, rebuilds the selected tab and lowers the flag. The Options tab caches
 * each value, and its setters serve both the user's edits and the values read from the bin, with
 * showing_ telling the two apart. The inspector also runs without a panel, in which case
 * selectedTab_ stands in for the tab view.
 */
#include "browser/inspectors/MediaBrowserInsp.h"

#include "app/services/TheApplication.h"
#include "browser/inspectors/MBInspAction.h"
#include "browser/models/MBTriggerRows.h"
#include "browser/models/MediaBrowserTriggerViewModel.h"
#include "control/routing/PLHardwareLearn.h"
#include "platform/foundation/NotificationCenter.h"
#include "plugins/core/PLPluginInspLoadTemplateView.h"
#include "plugins/core/statesender/MBStateSender.h"
#include "ui/controls/PLNSTabView.h"
#include "ui/controls/PLPopUpButton.h"
#include "ui/workspace/InspChainManager.h"
#include "ui/workspace/InspObjectView.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Resize and redraw of the bin's view, queued there.
void resizeAndRedraw(const std::shared_ptr<MediaBrowserTriggerViewModel>& bin)
{
    // A bin without a delegate has no view to update, so the new setting is just kept in the bin.
    if (const auto view = bin->delegate()) {
        view->resizeViewOnMain();
        view->requestRedraw();
    }
}

} // namespace

// ============================================================ Options tab

MBInspectorDisplayController::MBInspectorDisplayController(MediaBrowserInspector* inspector) : inspector_(inspector) {}

MBInspectorDisplayController::~MBInspectorDisplayController() = default;

// The lambdas connected here capture this, so the controller must outlive the panel. The panel is
// their context object, so the connections end when it is destroyed.
QWidget* MBInspectorDisplayController::awakeFromNib(QWidget* parent)
{
    auto* panel = new QWidget(parent);
    auto* form = new QFormLayout(panel);
    displayModePopUpButton_ = new PLPopUpButton(panel);
    displayModePopUpButton_->addItemsWithTitles({QStringLiteral("Icon Only"), QStringLiteral("Title Only"), QStringLiteral("Icon and Title")});
    displayModePopUpButton_->setPreventClickInspect(true);
    // The cached mode is selected before the action is attached, so building the panel cannot run
    // displayModePopUpButtonUsed().
    displayModePopUpButton_->selectItemAtIndex(displayMode_, false);
    displayModePopUpButton_->setAction(mbInspAction(inspector_, [this] { displayModePopUpButtonUsed(); }));
    columnsField_ = new QSpinBox(panel);
    columnsField_->setObjectName(QStringLiteral("columnsField"));
    // The spin box clamps what it shows, not what is stored: setColumns(300) keeps 300 in columns_
    // and hands 300 to the bin, while the field reads 256. The clamped value is not written back,
    // because showing_ is set during the update.
    columnsField_->setRange(0, 256);
    autoSizeButton_ = new QCheckBox(QStringLiteral("Size automatically"), panel);
    drawReceiverTitlesButton_ = new QCheckBox(QStringLiteral("Show trigger titles"), panel);
    preloadFilesButton_ = new QCheckBox(QStringLiteral("Preload clips"), panel);
    iconAspectRatioField_ = new QDoubleSpinBox(panel);
    // QDoubleSpinBox rounds to two decimals by default, so a ratio of 1.7778 shows as 1.78 while
    // iconAspectRatio_ and the bin keep 1.7778 until the user edits the field.
    iconAspectRatioField_->setRange(0.05, 4.0);
    iconAspectRatioField_->setSingleStep(0.01);
    skipClipsOnOtherLayersButton_ = new QCheckBox(QStringLiteral("Next skips clips on other layers"), panel);
    form->addRow(QStringLiteral("Display"), displayModePopUpButton_);
    form->addRow(QStringLiteral("Columns"), columnsField_);
    form->addRow(autoSizeButton_);
    form->addRow(drawReceiverTitlesButton_);
    form->addRow(preloadFilesButton_);
    form->addRow(QStringLiteral("Icon aspect"), iconAspectRatioField_);
    form->addRow(skipClipsOnOtherLayersButton_);
    // The user's edits only: values shown from the bin come with showing_ set.
    const auto user = [this](auto fn) {
        // The flag is tested when the signal arrives, not when the connection is made, so one
        // wrapper serves all six fields whatever their value type.
        return [this, fn](auto value) {
            if (!showing_)
                fn(value);
        };
    };
    QObject::connect(columnsField_.data(), &QSpinBox::valueChanged, panel, user([this](int v) { setColumns(v); }));
    QObject::connect(autoSizeButton_.data(), &QCheckBox::toggled, panel, user([this](bool v) { setAutoSize(v); }));
    QObject::connect(drawReceiverTitlesButton_.data(), &QCheckBox::toggled, panel, user([this](bool v) { setDrawReceiverTitles(v); }));
    QObject::connect(preloadFilesButton_.data(), &QCheckBox::toggled, panel, user([this](bool v) { setPreloadFiles(v); }));
    QObject::connect(iconAspectRatioField_.data(), &QDoubleSpinBox::valueChanged, panel, user([this](double v) { setIconAspectRatio(v); }));
    QObject::connect(skipClipsOnOtherLayersButton_.data(), &QCheckBox::toggled, panel,
                     user([this](bool v) { setSkipClipsOnOtherLayers(v); }));
    _showValues();
    return panel;
}

// Copies every cached value except the display mode, which its own setter selects in the pop-up.
// The null tests let the setters work before the panel is built or after it is gone.
void MBInspectorDisplayController::_showValues()
{
    // setValue and setChecked emit their change signals synchronously, inside these calls. Without
    // the flag each emission would re-enter a setter, which would write to the bin and call this
    // method again.
    showing_ = true;
    if (columnsField_)
        columnsField_->setValue(columns_);
    if (autoSizeButton_)
        autoSizeButton_->setChecked(autoSize_);
    if (drawReceiverTitlesButton_)
        drawReceiverTitlesButton_->setChecked(drawReceiverTitles_);
    if (preloadFilesButton_)
        preloadFilesButton_->setChecked(preloadFiles_);
    if (iconAspectRatioField_)
        iconAspectRatioField_->setValue(iconAspectRatio_);
    if (skipClipsOnOtherLayersButton_)
        skipClipsOnOtherLayersButton_->setChecked(skipClipsOnOtherLayers_);
    showing_ = false;
}

void MBInspectorDisplayController::setUIItemDescription(const QString& description)
{
    if (displayModePopUpButton_)
        displayModePopUpButton_->setUIItemDescription(QStringLiteral("%1 -> Display Mode").arg(description));
}

// Caches the value first, so that it is kept and shown even with no bin inspected. With several
// objects inspected, just the first one receives the change.
void MBInspectorDisplayController::setColumns(int columns)
{
    columns_ = columns;
    if (const auto bin = inspector_->inspectedBin())
        bin->setColumns(columns);
    _showValues();
}

void MBInspectorDisplayController::setAutoSize(bool on)
{
    autoSize_ = on;
    if (const auto bin = inspector_->inspectedBin()) {
        bin->setAutoSize(on);
        resizeAndRedraw(bin);
    }
    _showValues();
}

// Unlike the other setters, this one updates its control directly, since _showValues() does not
// cover the pop-up.
void MBInspectorDisplayController::setDisplayMode(int mode)
{
    displayMode_ = mode;
    if (const auto bin = inspector_->inspectedBin()) {
        bin->setDisplayMode(mode);
        resizeAndRedraw(bin);
    }
    if (displayModePopUpButton_)
        displayModePopUpButton_->selectItemAtIndex(mode, false);
}

void MBInspectorDisplayController::displayModePopUpButtonUsed()
{
    if (!displayModePopUpButton_)
        return;
    // The item index is itself the mode: 0 is icon, 1 is title, 2 is both, so the order of the
    // titles added in awakeFromNib must not change. A missing selection gives a negative index and
    // leaves the bin untouched.
    const qint64 index = displayModePopUpButton_->indexOfSelectedItem();
    if (index < 0 || index > 2)
        return;
    displayMode_ = int(index);
    if (const auto bin = inspector_->inspectedBin()) {
        bin->setDisplayMode(displayMode_);
        resizeAndRedraw(bin);
    }
}

void MBInspectorDisplayController::setDrawReceiverTitles(bool on)
{
    drawReceiverTitles_ = on;
    if (const auto bin = inspector_->inspectedBin()) {
        bin->setDrawReceiverTitles(on);
        resizeAndRedraw(bin);
    }
    _showValues();
}

void MBInspectorDisplayController::setPreloadFiles(bool on)
{
    preloadFiles_ = on;
    if (const auto bin = inspector_->inspectedBin())
        bin->setPreloadFiles(on);
    _showValues();
}

void MBInspectorDisplayController::setIconAspectRatio(double ratio)
{
    iconAspectRatio_ = ratio;
    if (const auto bin = inspector_->inspectedBin())
        bin->setIconAspectRatio(ratio);
    _showValues();
}

void MBInspectorDisplayController::setSkipClipsOnOtherLayers(bool on)
{
    skipClipsOnOtherLayers_ = on;
    if (const auto bin = inspector_->inspectedBin())
        bin->setSkipClipsOnOtherLayers(on);
    _showValues();
}

// Loads the bin's values through the same setters the user's edits take, so each value is also
// written back to the bin it came from. With no bin the last values stay on display.
void MBInspectorDisplayController::refresh()
{
    const auto bin = inspector_->inspectedBin();
    if (!bin)
        return;
    // Each setter redraws all the fields, so those further down still show the previously cached
    // values until their own setter has run. showing_ keeps these passing values from being
    // written into the new bin.
    setColumns(bin->columns());
    setAutoSize(bin->autoSize());
    setDisplayMode(bin->displayMode());
    setDrawReceiverTitles(bin->drawReceiverTitles());
    setPreloadFiles(bin->preloadFiles());
    setIconAspectRatio(bin->iconAspectRatio());
    setSkipClipsOnOtherLayers(bin->skipClipsOnOtherLayers());
}

// ============================================================ inspector

std::shared_ptr<MediaBrowserInspector> MediaBrowserInspector::registerInstance()
{
    // The shared_ptr is allocated on the heap and not freed, so this instance is not destroyed
    // with the other statics at exit. awakeFromNib() runs on every call, so a call made before the
    // QApplication exists can be followed by one that builds the view.
    static const auto* instance = new std::shared_ptr<MediaBrowserInspector>(std::make_shared<MediaBrowserInspector>());
    (*instance)->awakeFromNib();
    InspectorChainManager::registerInspectorObject(*instance);
    return *instance;
}

MediaBrowserInspector::MediaBrowserInspector() : InspectorObject(QStringLiteral("Media Bin Options"))
{
    setWorkspaceInspector(true);
}

MediaBrowserInspector::~MediaBrowserInspector()
{
    // Widgets cannot be destroyed properly once the application object is gone. The view is let go
    // here, which turns the delete below into a delete of null.
    if (!QCoreApplication::instance())
        setObjectView(nullptr);
    prepareToBeDeleted();
    // Deleting the view in the destructor body, before the members are destroyed, means the tab
    // controllers still exist while their widgets are torn down.
    delete objectView();
}

void MediaBrowserInspector::awakeFromNib()
{
    // awakeFromNib() can run more than once; this test keeps the notification from being observed
    // twice.
    if (observers_.empty()) {
        // The callback holds the inspector weakly, so the observer neither keeps it alive nor
        // calls into one that has been destroyed.
        std::weak_ptr<InspectorObject> weak = sharedInspector();
        observers_.emplace_back(NotificationCenter::defaultCenter().addObserver(
            PLHardwareLearn::kChangedNotification, nullptr, [weak](const PLNotification&) {
                if (const auto self = std::static_pointer_cast<MediaBrowserInspector>(weak.lock()))
                    self->hardwareLearnFlagChangedNotification();
            }));
    }
    // Widgets need a QApplication. Under a plain QCoreApplication, or with no application at all,
    // the observer is installed but no view is built, and the tab is tracked in selectedTab_
    // alone.
    if (objectView() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    auto* view = new InspObjectView;
    view->setTitle(QStringLiteral("Media Bin Options"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    auto* templates = new PLPluginInspectorLoadTemplateView(view);
    templates->setClassName(QStringLiteral("MediaBrowser"));
    loadTemplateView_ = templates;
    column->addWidget(templates);
    tabView_ = new PLNSTabView(view);
    // The order of these five calls is part of the logic: the tab's index is what selectedTab()
    // returns and what tabViewElementChanged() switches on. A tab inserted or moved here needs the
    // same change in the tab constants.
    tabView_->addTabViewItem(itemController_->awakeFromNib(tabView_), QStringLiteral("Triggers"));
    tabView_->addTabViewItem(navController_.awakeFromNib(tabView_), QStringLiteral("Control"));
    tabView_->addTabViewItem(layerController_.awakeFromNib(tabView_), QStringLiteral("Menus"));
    tabView_->addTabViewItem(senderController_.awakeFromNib(tabView_), QStringLiteral("Sending"));
    tabView_->addTabViewItem(displayController_.awakeFromNib(tabView_), QStringLiteral("Options"));
    tabView_->setPreventClickInspect(true);
    tabView_->setAction([this](PLNSTabView* tabs) {
        selectedTab_.store(tabs->indexOfSelectedTabViewItem());
        tabViewElementChanged();
    });
    column->addWidget(tabView_);
    setObjectView(view);
}

void MediaBrowserInspector::prepareToBeDeleted()
{
    // Observers go first, so no learn notification starts new work on controllers that are being
    // shut down. The destructor calls this method too, so it has to tolerate running twice.
    observers_.clear();
    itemController_->prepareToBeDeleted();
    senderController_.prepareToBeDeleted();
    InspectorObject::prepareToBeDeleted();
}

// Gives the first inspected object, or null if there is none or it is not a media bin. With bins A
// and B inspected this returns A, while singleInspectedBin() returns null.
std::shared_ptr<MediaBrowserTriggerViewModel> MediaBrowserInspector::inspectedBin() const
{
    return std::dynamic_pointer_cast<MediaBrowserTriggerViewModel>(firstInspectedObject());
}

std::shared_ptr<MediaBrowserTriggerViewModel> MediaBrowserInspector::singleInspectedBin() const
{
    const auto objects = inspectedObjects();
    return objects.size() == 1 ? std::dynamic_pointer_cast<MediaBrowserTriggerViewModel>(objects.constFirst()) : nullptr;
}

int MediaBrowserInspector::selectedTab() const
{
    // The tab view decides whenever it exists; the stored index is the fallback for running
    // without a panel.
    return tabView_ ? tabView_->indexOfSelectedTabViewItem() : selectedTab_.load();
}

void MediaBrowserInspector::selectTab(int tab)
{
    selectedTab_.store(tab);
    if (tabView_)
        tabView_->selectTabViewItemAtIndex(tab);
    tabViewElementChanged();
}

void MediaBrowserInspector::inspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (deleted() || !object)
        return;
    // While hardware learning is on, inspecting a bin brings up the Triggers tab, the one tab on
    // which learning is started. The stored index is set at once, the visible tab on main, where
    // the captured handle is tested again because the panel may have gone by then.
    if (TheApplication::hardwareLearnFlag()) {
        selectedTab_.store(TriggersTab);
        if (tabView_)
            runOnMain([tabs = tabView_] { if (tabs) tabs->selectTabViewItemAtIndex(TriggersTab); }, true);
    }
    // Raised before the base call, so that a refresh set off by that call already finds the tables
    // marked.
    setTablesNeedRefresh(true);
    InspectorObject::inspectThisObject(object);
}

void MediaBrowserInspector::inspectThisObjectToo(const std::shared_ptr<MirxObject>& object)
{
    if (deleted() || !object)
        return;
    setTablesNeedRefresh(true);
    InspectorObject::inspectThisObject(object);
}

void MediaBrowserInspector::uninspectThisObject(const std::shared_ptr<MirxObject>& object)
{
    if (deleted() || !object)
        return;
    setTablesNeedRefresh(true);
    MBStateSender::uninspectAll();
    InspectorObject::uninspectThisObject(object);
}

void MediaBrowserInspector::uninspectAll()
{
    if (deleted())
        return;
    setTablesNeedRefresh(true);
    MBStateSender::uninspectAll();
    InspectorObject::uninspectAll();
}

void MediaBrowserInspector::setTablesNeedRefresh(bool flag)
{
    tablesNeedRefresh_.store(flag);
    // Calls the base version by name, as the override below would just store the same flag again.
    // Passing false lowers the table flag and leaves the general one alone.
    if (flag)
        InspectorObject::setNeedsRefresh(true);
}

// Asking for a refresh implies reloading the tables, but the reverse does not hold: passing false
// leaves tablesNeedRefresh_ raised, so a pending reload is not lost.
void MediaBrowserInspector::setNeedsRefresh(bool needs)
{
    if (needs)
        tablesNeedRefresh_.store(true);
    InspectorObject::setNeedsRefresh(needs);
}

void MediaBrowserInspector::hardwareLearnFlagChangedNotification()
{
    setTablesNeedRefresh(true);
    // Learning has to be stopped explicitly when the flag goes off. tabViewElementChanged() also
    // continues when detectingCont() is true, so a refresh of the Triggers tab alone would keep it
    // running. Switching the flag on needs no extra step, as the marked refresh starts learning.
    if (inspectedBin() && !TheApplication::hardwareLearnFlag())
        runOnMain([weak = std::weak_ptr<InspectorObject>(sharedInspector())] {
            if (const auto self = std::static_pointer_cast<MediaBrowserInspector>(weak.lock()))
                self->itemController().stopContinuousDetect();
        }, true);
}

void MediaBrowserInspector::setUIItemDescription(const QString& description)
{
    InspectorObject::setUIItemDescription(description);
    // Read back after the base call, so the tabs are named after the description the base holds
    // rather than the raw argument.
    const QString d = this->description();
    if (tabView_)
        tabView_->setUIItemDescription(QStringLiteral("%1, Tab View").arg(d));
    itemController_->setUIItemDescription(QStringLiteral("%1 -> 'Triggers'").arg(d));
    navController_.setUIItemDescription(QStringLiteral("%1 -> 'Control'").arg(d));
    layerController_.setUIItemDescription(QStringLiteral("%1 -> 'Menus'").arg(d));
    senderController_.setUIItemDescription(QStringLiteral("%1 -> 'Sending'").arg(d));
    displayController_.setUIItemDescription(QStringLiteral("%1 -> 'Options'").arg(d));
}

bool MediaBrowserInspector::refresh()
{
    if (deleted())
        return false;
    const bool result = InspectorObject::refresh();
    const auto objects = inspectedObjects();
    // Returns before the table flag is looked at, so a reload requested while nothing is inspected
    // stays pending until a bin is.
    if (objects.isEmpty())
        return result;
    if (objects.size() == 1)
        if (const auto bin = std::dynamic_pointer_cast<MediaBrowserTriggerViewModel>(objects.constFirst())) {
            title_ = QStringLiteral("(%1)").arg(bin->pluginName());
            if (objectView())
                objectView()->setRightJustifiedTitle(title_);
        }
    // The trigger controller is refreshed on every pass, whichever tab is showing; the costlier
    // rebuild of the tab waits for the flag.
    itemController_->refresh();
    if (tablesNeedRefresh_.load())
        tabViewElementChanged();
    return result;
}

void MediaBrowserInspector::tabViewElementChanged()
{
    const auto bin = inspectedBin();
    const auto rows = bin ? bin->rows() : nullptr;
    // Takes a pointer to one of the row inspection methods and passes kNotFound, so that no row of
    // that kind stays inspected. Without a bin, or without rows, it does nothing.
    const auto clear = [&rows](void (MBTriggerRows::*fn)(qint64)) {
        if (rows)
            (rows.get()->*fn)(MBTriggerRows::kNotFound);
    };
    const auto clearLowLevel = [&bin] {
        if (bin)
            TheApplication::uninspectLowLevelUIItems();
    };
    auto& items = *itemController_;
    // Each case releases the row kinds that belong to other tabs and leaves its own: Control keeps
    // the navigation receivers, Sending keeps the senders, and Menus and Options, which own none,
    // release all three. A new tab must follow the same scheme, or a row inspected on one tab
    // would stay inspected on the next.
    switch (selectedTab()) {
    case TriggersTab:
        clear(&MBTriggerRows::inspectNavReceiverAtIndex);
        clear(&MBTriggerRows::inspectSenderAtIndex);
        items.reloadTable();
        layerController_.refresh();
        items.refresh();
        MBStateSender::uninspectAll();
        // A learning session in progress, continuous or range, survives a rebuild of the tab even
        // with the global flag off. In that case the table selection is not pushed to the
        // inspector.
        if (TheApplication::hardwareLearnFlag() || items.detectingRange() || items.detectingCont()) {
            items.startContinuousDetect();
        } else {
            TheApplication::uninspectLowLevelUIItems();
            items.stopContinuousDetect();
            items.popLatentTableSelectionIndex();
            items.pushTableSelectionToInspector();
        }
        break;
    case ControlTab:
        clearLowLevel();
        clear(&MBTriggerRows::inspectRowReceiverAtIndex);
        clear(&MBTriggerRows::inspectSenderAtIndex);
        items.stopContinuousDetect();
        MBStateSender::uninspectAll();
        navController_.reloadTable();
        navController_.popLatentTableSelectionIndex();
        navController_.pushTableSelectionToInspector();
        break;
    case MenusTab:
        clearLowLevel();
        clear(&MBTriggerRows::inspectRowReceiverAtIndex);
        clear(&MBTriggerRows::inspectNavReceiverAtIndex);
        clear(&MBTriggerRows::inspectSenderAtIndex);
        MBStateSender::uninspectAll();
        items.stopContinuousDetect();
        layerController_.refresh();
        break;
    // The one case that does not call MBStateSender::uninspectAll(), since a sender's inspection
    // belongs to this tab.
    case SendingTab:
        clearLowLevel();
        clear(&MBTriggerRows::inspectRowReceiverAtIndex);
        clear(&MBTriggerRows::inspectNavReceiverAtIndex);
        items.stopContinuousDetect();
        senderController_.refresh();
        senderController_.popLatentTableSelectionIndex();
        senderController_.pushTableSelectionToInspector();
        senderController_.refresh();
        break;
    case OptionsTab:
        clearLowLevel();
        clear(&MBTriggerRows::inspectRowReceiverAtIndex);
        clear(&MBTriggerRows::inspectNavReceiverAtIndex);
        clear(&MBTriggerRows::inspectSenderAtIndex);
        items.stopContinuousDetect();
        MBStateSender::uninspectAll();
        displayController_.refresh();
        break;
    // An index outside the five tabs, such as -1 for no selection, rebuilds nothing.
    default:
        break;
    }
    tablesNeedRefresh_.store(false);
}
