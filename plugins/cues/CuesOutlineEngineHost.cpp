/*
 * Serves the cue outline from an engine held only weakly: calls lock it when they need it, and
 * once it is gone reads give empty or default answers and edits do nothing. In the other
 * direction, attach registers observers through which the engine's notifications reload, repaint
 * or scroll the attached controller's view. Edits of several cues mostly go through a
 * CueListEditing made for that one call. The context menu and the colour panel are built on first
 * use and kept, so their callbacks look up the controller when they fire, not when they are made.
 */
#include "plugins/cues/CuesOutlineEngineHost.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "browser/MediaBrowserTriggerView.h"
#include "control/routing/BoolNodeReceiver.h"
#include "media/library/PLFileManager.h"
#include "media/library/PLPageController.h"
#include "plugins/cues/CuesOutlineController.h"
#include "plugins/cues/models/CueListEditing.h"
#include "plugins/cues/models/CueTypes.h"
#include "plugins/cues/models/CuesEngine.h"
#include "plugins/cues/models/CuesEngineNotifications.h"

#include <QAction>
#include <QColorDialog>
#include <QSignalBlocker>

#include <algorithm>
#include <functional>

CuesOutlineEngineHost::CuesOutlineEngineHost(std::weak_ptr<CuesEngine> engine) : engine_(std::move(engine)) {}

CuesOutlineEngineHost::~CuesOutlineEngineHost()
{
    // Ends the observers first, because their callbacks hold a bare pointer to this host.
    attach(nullptr);
    // The panel may be a child of the view's window and already deleted along with it; the
    // QPointer is then null and the delete does nothing.
    delete colorPanel_.data();   // its action calls back here
}

// May be called again at any time: the old observers go before new ones are made, so a
// notification is never handled twice or for a former controller. If the engine is already gone,
// the controller is stored but nothing is observed until another attach.
void CuesOutlineEngineHost::attach(CuesOutlineController* controller)
{
    reloadObserver_.reset();
    followObserver_.reset();
    dataSourcesObserver_.reset();
    controller_ = controller;
    const auto e = engine();
    if (!controller || !e)
        return;
    auto& center = NotificationCenter::defaultCenter();
    // Serves only to identify whose notifications are wanted; the local strong reference ends with
    // this call, so observing does not keep the engine alive.
    const void* object = e.get();
    auto reload = [this](const PLNotification&) {
        if (controller_)
            controller_->reloadOutline();
    };
    reloadObserver_ = PLObserverToken(center.addMainThreadObserver(CuesEngineNotifications::ReloadOutline, object, reload));
    dataSourcesObserver_ = PLObserverToken(center.addMainThreadObserver(CuesEngineNotifications::DataSourcesChanged, object, reload));
    // Repaints on every notification, even one that names no cue, since the current cues may have
    // changed without a row to scroll to. A reload is not needed here, so selection and expansion
    // are left alone.
    followObserver_ = PLObserverToken(center.addMainThreadObserver(
        CuesEngineNotifications::FollowCurrentCues, object, [this](const PLNotification& n) {
            if (!controller_ || !controller_->view())
                return;
            // The frames of the current cues and the jump buttons follow; the row of the cue to
            // follow comes into view.
            controller_->view()->viewport()->update();
            // The cue travels as its address in an integer. A missing entry converts to 0, which
            // means there is no cue to follow.
            const auto followed = n.userInfo.value(QStringLiteral("cue")).toULongLong();
            if (followed == 0)
                return;
            // The address is only passed on to find a row and is not dereferenced here. A cue
            // without a row, for instance one filtered out, gives an invalid index and the view
            // stays where it is.
            const QModelIndex row = controller_->indexOfCue(reinterpret_cast<const CueValue*>(quintptr(followed)));
            if (row.isValid())
                controller_->view()->scrollTo(row);
        }));
}

QString CuesOutlineEngineHost::pluginName() const
{
    const auto e = engine();
    return e ? e->pluginName() : QString();
}

QList<CuesOutlineHost::CuePtr> CuesOutlineEngineHost::sortedFilteredCues() const
{
    const auto e = engine();
    return e ? e->sortedFilteredCuesArray().lockCreateArrayCopy() : QList<CuePtr>();
}

QList<CuesOutlineHost::CuePtr> CuesOutlineEngineHost::cuesArray() const
{
    const auto e = engine();
    return e ? e->cues() : QList<CuePtr>();
}

std::shared_ptr<CueValueDataSource> CuesOutlineEngineHost::findDataSourceWithName(const QString& name) const
{
    const auto e = engine();
    return e && !name.isEmpty() ? e->findDataSourceWithName(name) : nullptr;
}

QList<std::shared_ptr<CueValueDataSource>> CuesOutlineEngineHost::dataSources() const
{
    const auto e = engine();
    return e ? e->dataSources() : QList<std::shared_ptr<CueValueDataSource>>();
}

QList<CuesOutlineHost::TargetItem> CuesOutlineEngineHost::targetsMenu() const
{
    QList<TargetItem> menu;
    for (const auto& entry : CueListEditing(engine_).targetsMenu())
        menu.append({entry.tag, entry.title, entry.enabled, entry.separator});   // headings come disabled
    // Without any entries the menu still offers the choice of no target.
    if (menu.isEmpty())
        menu.append({CueTypes::None, QStringLiteral("None")});
    return menu;
}

// Compares addresses, so a copy with equal values does not count as current. The scan runs over a
// copy of the dictionary, which stays unchanged while it is walked, and looks at the values only;
// the key does not matter.
bool CuesOutlineEngineHost::isCurrentCue(const CueValue* cue) const
{
    const auto e = engine();
    if (!e || !cue)
        return false;
    const auto current = e->currentCuesDict().lockCreateDictCopy();
    for (auto it = current.cbegin(); it != current.cend(); ++it)
        if (it.value().get() == cue)
            return true;
    return false;
}

double CuesOutlineEngineHost::currentCueStartTime() const
{
    const auto e = engine();
    return e ? e->currentCueStartTime() : 0.0;
}

CuesOutlineRules::TimeBase CuesOutlineEngineHost::timeBase() const
{
    const auto e = engine();
    if (!e)
        return {};
    // The values are matched by position, so their order has to follow that of TimeBase.
    return {e->timeSignatureMode(), e->clockBeatsPerMeasure(), e->clockDivisions(), e->displayFPS()};
}

std::int64_t CuesOutlineEngineHost::clipDisplayMode() const
{
    const auto e = engine();
    return e ? e->clipDisplayMode() : 0;
}

void CuesOutlineEngineHost::setLoadingPreset(bool loading)
{
    if (const auto e = engine())
        e->setLoadingPreset(loading);
}

void CuesOutlineEngineHost::resortAndFilterCuesArray()
{
    if (const auto e = engine())
        e->resortAndFilterCuesArray();
}

void CuesOutlineEngineHost::validateCueValues()
{
    if (const auto e = engine())
        e->validateCueValues();
}

void CuesOutlineEngineHost::appendCues(const QList<CuePtr>& cues)
{
    if (const auto e = engine())
        for (const CuePtr& cue : cues)
            e->addCue(cue);
}

void CuesOutlineEngineHost::removeTopLevelCues(const QList<CuePtr>& cues)
{
    const auto e = engine();
    if (!e)
        return;
    // Matches by pointer, not by value, so an equal copy of a moved cue stays in the list.
    for (const CuePtr& cue : cues)
        e->cuesArray().lockRemoveIdenticalPtr(cue);
}

void CuesOutlineEngineHost::insertCuesAtTime(const QList<CuePtr>& cues, double time, int baseIndex)
{
    CueListEditing(engine_).insertCues(cues, time, baseIndex);
}

// The cue is returned without being added; the caller does that, for example with appendCues.
// Without an engine there is no delegate to give it, so none is made.
CuesOutlineHost::CuePtr CuesOutlineEngineHost::createCueAtStartTime(double time)
{
    const auto e = engine();
    if (!e)
        return nullptr;
    CuePtr cue = CueValue::createAtStartTime(time);
    cue->setUIItemDescription(e->pluginName());
    cue->setDelegate(std::static_pointer_cast<CueValueDelegateProtocol>(e));
    return cue;
}

void CuesOutlineEngineHost::deleteCues(const QList<CuePtr>& cues)
{
    if (!cues.isEmpty())
        CueListEditing(engine_).deleteSelectedCues(cues);
}

void CuesOutlineEngineHost::shiftCuesByTime(const QList<CuePtr>& cues, double delta)
{
    CueListEditing(engine_).shiftSelectedCuesByTime(cues, delta);
    if (controller_) {
        // Reload comes before selecting, because the shift can change the order of the rows and
        // the selection has to be made on the new ones.
        controller_->reloadOutline();
        controller_->selectCues(cues);   // locked ones too
    }
}

std::optional<double> CuesOutlineEngineHost::mediaDurationAtPath(const QString& path) const
{
    const auto manager = PLFileManager::defaultManager();
    // A missing manager, an empty path and an unknown file all end in the same "no duration"
    // answer.
    const auto file = manager && !path.isEmpty() ? manager->fileAtPath(path) : nullptr;
    if (!file)
        return std::nullopt;
    return file->durationInSeconds();
}

QList<CuesOutlineHost::MediaMenuEntry> CuesOutlineEngineHost::mediaMenuEntries() const
{
    QList<MediaMenuEntry> out;
    const auto pages = PLPageController::defaultController();
    if (!pages)
        return out;
    for (const auto& page : pages->contents()) {
        if (!page)
            continue;
        // A page has an empty path and carries its files as children. Files without a path are
        // left out, so a page with three files, one of them pathless, gets two children; a page
        // with none is still listed.
        MediaMenuEntry entry{page->fileName(), QString(), {}};
        for (const auto& file : page->contents())
            if (file && !file->filePath().isEmpty())
                entry.children.append({file->fileName(), file->filePath(), {}});
        out.append(entry);
    }
    return out;
}

CuesOutlineHost::CuePtr CuesOutlineEngineHost::createNewCueAtSelectedRow(const CuePtr& lastSelected, bool rowSelected)
{
    return CueListEditing(engine_).createNewCueAtSelectedRow(lastSelected, rowSelected);
}

void CuesOutlineEngineHost::inspectJumpReceiver(const CuePtr& cue)
{
    if (const auto receiver = cue ? cue->jumpRxr() : nullptr)
        BoolNodeReceiver::inspectThisObject(receiver);
}

void CuesOutlineEngineHost::inspectMediaFile(const CuePtr& cue)
{
    inspectClips({cue});
}

// Gathers each clip once, in the order of the cues: two media cues sharing a clip plus one cue of
// another type give a single file.
void CuesOutlineEngineHost::inspectClips(const QList<CuePtr>& cues)
{
    PLFileArray files;
    for (const CuePtr& cue : cues)
        if (cue && cue->type() == CueTypes::Media)
            if (PLFilePtr file = cue->fileObject(); file && !files.contains(file))
                files.append(file);
    // Both hooks have to be set, so the tab is never brought up without the files being handed to
    // it.
    if (files.isEmpty() || !MBGridSeams::showFileInspector.isSet() || !MBGridSeams::inspectFiles.isSet())
        return;
    MBGridSeams::showFileInspector();
    MBGridSeams::inspectFiles(files);
}

void CuesOutlineEngineHost::setTimeFromOutline(double time)
{
    if (const auto e = engine())
        e->timeSliderUsed(time);
}

void CuesOutlineEngineHost::jumpToCue(const CuePtr& cue)
{
    if (const auto e = engine(); e && cue)
        e->jumpToCue(cue.get());
}

void CuesOutlineEngineHost::colorClick(const CuePtr& cue)
{
    // Remembered before the lock test, so a click on a locked cue also replaces the earlier one. A
    // panel still open then no longer recolours the cue clicked before.
    colorCue_ = cue;
    if (!cue || cue->locked())
        return;
    // Also true after the window that owned an earlier panel has deleted it; a new one is then
    // made.
    if (!colorPanel_) {
        QWidget* parent = controller_ && controller_->view() ? controller_->view()->window() : nullptr;
        colorPanel_ = new QColorDialog(parent);
        colorPanel_->setObjectName(QStringLiteral("cuesColorPanel"));
        colorPanel_->setWindowTitle(QStringLiteral("Colors"));
        colorPanel_->setOptions(QColorDialog::ShowAlphaChannel | QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
        // There are no buttons to confirm with, so each change of colour is applied at once.
        QObject::connect(colorPanel_, &QColorDialog::currentColorChanged, colorPanel_, [this](const QColor& c) { colorChanged(c); });
    }
    {
        // Taking the cue's colour is no pick.
        const QSignalBlocker quiet(colorPanel_.data());
        // Unblocked, showing a clicked cue's colour would run colorChanged and paint every
        // unlocked selected row with it.
        colorPanel_->setCurrentColor(cue->colorValue());
    }
    colorPanel_->show();
    colorPanel_->raise();
    colorPanel_->activateWindow();
}

// The selection wins over the clicked cue: with A and B selected and C clicked, A and B change and
// C does not. C is used only when nothing is selected and it still exists.
void CuesOutlineEngineHost::colorChanged(const QColor& color)
{
    if (!color.isValid())
        return;
    const QList<CuePtr> selected = controller_ ? controller_->selectedCues() : QList<CuePtr>();
    QList<CuePtr> targets = selected;
    if (selected.isEmpty())
        if (const CuePtr clicked = colorCue_.lock())
            targets.append(clicked);
    for (const CuePtr& cue : targets)
        if (!cue->locked())
            cue->setColorValue(color);
    if (controller_)
        controller_->reloadOutline();
}

// The menu has no parent widget, so the unique_ptr is its only owner and its actions end with this
// host. That is what lets them capture a bare pointer to it.
QMenu* CuesOutlineEngineHost::contextualMenu() const
{
    if (contextualMenu_)
        return contextualMenu_.get();
    contextualMenu_ = std::make_unique<QMenu>();
    QMenu* menu = contextualMenu_.get();
    auto* self = const_cast<CuesOutlineEngineHost*>(this);
    // Each command edits the rows acted on, then the list is put back in order and shown.
    auto command = [menu, self](const QString& title, std::function<void(CueListEditing&, const QList<CuePtr>&)> run) {
        QAction* action = menu->addAction(title);
        QObject::connect(action, &QAction::triggered, menu, [self, run = std::move(run)] {
            if (!self->controller_ || !self->engine())
                return;
            CueListEditing editing(self->engine_);
            // The rows are read when the command is triggered, so the one kept menu works on the
            // selection of that moment.
            run(editing, self->controller_->cuesActedOn());
            // The order matters: the outline shows the sorted and filtered cues, so these are
            // rebuilt before it reloads.
            self->resortAndFilterCuesArray();
            self->controller_->reloadOutline();
        });
    };
    command(QStringLiteral("New Cue"), [self](CueListEditing& e, const QList<CuePtr>& items) {
        // The last row acted on is the anchor; with none, a null cue and false are passed. The new
        // cue is held weakly until it is selected, so one that has been destroyed by then is
        // skipped.
        if (const CuePtr made = e.createNewCueAtSelectedRow(items.isEmpty() ? nullptr : items.last(), !items.isEmpty()))
            runOnMain([self, weak = std::weak_ptr<CueValue>(made)] {
                if (self->controller_)
                    if (const CuePtr cue = weak.lock())
                        self->controller_->selectCue(cue);
            });
    });
    // Goes through the virtual deleteCues rather than the editing object, so a subclass's own way
    // of deleting applies here too.
    command(QStringLiteral("Delete"), [self](CueListEditing&, const QList<CuePtr>& items) { self->deleteCues(items); });
    menu->addSeparator();
    command(QStringLiteral("Group"), [](CueListEditing& e, const QList<CuePtr>& items) { e.groupSelectedCues(items); });
    command(QStringLiteral("Auto Group"), [](CueListEditing& e, const QList<CuePtr>& items) { e.autoGroupCues(items); });
    menu->addSeparator();
    command(QStringLiteral("Copy"), [](CueListEditing& e, const QList<CuePtr>& items) { e.copyCues(items); });
    command(QStringLiteral("Paste"), [](CueListEditing& e, const QList<CuePtr>& items) {
        // Pasting is anchored at the first row acted on, unlike a new cue, which uses the last.
        e.pasteCues(items.isEmpty() ? nullptr : items.first());
    });
    menu->addSeparator();
    command(QStringLiteral("Enable"), [](CueListEditing& e, const QList<CuePtr>& items) { e.setEnabled(items, true); });
    command(QStringLiteral("Disable"), [](CueListEditing& e, const QList<CuePtr>& items) { e.setEnabled(items, false); });
    command(QStringLiteral("Lock"), [](CueListEditing& e, const QList<CuePtr>& items) { e.setLocked(items, true); });
    command(QStringLiteral("Unlock"), [](CueListEditing& e, const QList<CuePtr>& items) { e.setLocked(items, false); });
    menu->addSeparator();
    command(QStringLiteral("Update Clips From Layers"),
            [](CueListEditing& e, const QList<CuePtr>& items) { e.updateSelectedLayerCuesToTargetClip(items); });
    // Connected directly, as are the two commands below: they change no cue, so the resort and
    // reload of the other commands are not needed.
    QObject::connect(menu->addAction(QStringLiteral("Inspect Clips")), &QAction::triggered, menu, [self] {
        if (self->controller_)
            inspectClips(self->controller_->cuesActedOn());
    });
    menu->addSeparator();
    QObject::connect(menu->addAction(QStringLiteral("Expand All")), &QAction::triggered, menu, [self] {
        if (self->controller_ && self->controller_->view())
            self->controller_->view()->expandAll();
    });
    QObject::connect(menu->addAction(QStringLiteral("Collapse All")), &QAction::triggered, menu, [self] {
        if (self->controller_ && self->controller_->view())
            self->controller_->view()->collapseAll();
    });
    return menu;
}
