/*
 * Collects timing descriptors per source and shows the sources in an outline. Each tick of the
 * timing loop asks descriptorSource_ for a fresh set, appends it to the stored histories and
 * removes sources that are no longer reported. Only a change in the set of sources leads to
 * reloadOutlineView(), which hands a copy of the table to the model on the main thread. The loop's
 * callback holds a bare this, so the loop must have stopped before the object goes.
 */
#include "plugins/core/kinds/Performance.h"

#include "app/canvas/Canvas.h"
#include "platform/basics/PLThreadLoop.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "plugins/core/ProjPlugins.h"
#include "plugins/core/kinds/PerformanceSourcesModel.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/views/PLNSOutlineView.h"

#include <QSet>
#include <QVBoxLayout>

std::shared_ptr<Performance> Performance::create()
{
    auto made = std::make_shared<Performance>();
    // The button's target is a shared pointer to the plugin, which exists only after construction.
    if (made->pauseButton_) {
        made->pauseButton_->setTarget(made);
        made->pauseButton_->setAction([](const std::shared_ptr<MirxObject>& target, const PLUISender&) {
            if (auto* self = dynamic_cast<Performance*>(target.get()))
                self->pauseButtonUsed();
        });
    }
    return made;
}

Performance::Performance()
{
    setBasePluginName(QStringLiteral("Performance"));
    setPluginName(ProjPlugins::generateUniqueNameForPlugin(*this));

    descriptorSource_ = []() -> std::optional<LayerTimingDescriptorDict> {
        if (Canvas* canvas = Canvas::mainCanvas())
            return canvas->assembleTimingDescriptors();
        // No value differs from an empty dictionary: without a value the tick leaves the histories
        // alone, while an empty dictionary makes every stored source stale and clears the table.
        return std::nullopt;
    };
    timingThread_ = std::make_unique<PLThreadLoop>(kTimingInterval, [this] { timingCallback(); });

    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(6, 6, 6, 6);
    outlineView_ = new PLNSOutlineView(view);
    model_ = new PerformanceSourcesModel(outlineView_);
    outlineView_->setModel(model_);
    outlineView_->setRootIsDecorated(false);
    column->addWidget(outlineView_, 1);
    pauseButton_ = new PLButton(view);
    pauseButton_->setButtonType(1);
    pauseButton_->setTitle(QStringLiteral("Pause"));
    column->addWidget(pauseButton_);
    setContentView(view);
    setMinViewSize(QSizeF(240, 160));
    setDefaultViewSize(QSizeF(360, 260));
    pushUIItemDescriptionToItems(uiItemDescription());
}

void Performance::pushUIItemDescriptionToItems(const QString& description)
{
    PLPlugin::pushUIItemDescriptionToItems(description);
    if (pauseButton_)
        pauseButton_->setUIItemDescription(description);
}

Performance::~Performance()
{
    if (!deleted())
        prepareToBeDeleted();
    // Also runs when teardown took place earlier, so no tick can use members that are being
    // destroyed.
    if (timingThread_)
        timingThread_->stopAndWaitUntilDone();
}

QVariantMap Performance::createSnapshot()
{
    return PLPlugin::createSnapshot();
}

void Performance::loadSnapshot(const QVariantMap& snapshot)
{
    if (snapshot.isEmpty() || deleted())
        return;
    PLPlugin::loadSnapshot(snapshot);
}

void Performance::prepareToBeDeleted()
{
    if (deleted())
        return;
    // No tick runs once this returns.
    if (timingThread_)
        timingThread_->stopAndWaitUntilDone();
    if (pauseButton_)
        pauseButton_->prepareToBeDeleted();
    PLPlugin::prepareToBeDeleted();
}

void Performance::pauseButtonUsed()
{
    PLLog("%s", __func__);
}

void Performance::timingCallback()
{
    PLLog("%s", __func__);
    const auto fresh = descriptorSource_ ? descriptorSource_() : std::nullopt;
    if (!fresh)
        return;
    // Starts as all stored keys and loses each one that is reported again. With A and B stored and
    // B and C reported, C sets added, A is left over and gets removed, and the outline reloads
    // once.
    QSet<QString> stale;
    for (const QString& key : descArraysDict_.lockAllKeys())
        stale.insert(key);
    bool added = false;
    for (auto it = fresh->cbegin(); it != fresh->cend(); ++it) {
        History history;
        {
            // The guard ends with this block, before lockSetObject() works on the same dictionary.
            // The list copied out is implicitly shared, so the append below detaches it and leaves
            // the stored one untouched.
            auto g = descArraysDict_.readGuard();
            const auto found = descArraysDict_.dict().constFind(it.key());
            if (found == descArraysDict_.dict().cend())
                added = true;
            else
                history = found.value();
        }
        // Only this tick writes the arrays; each is replaced whole so readers see a full copy.
        history.append(it.value());
        // With 60 entries stored, the append makes 61 and the oldest is dropped.
        while (history.size() > kMaxDescriptors)
            history.removeFirst();
        descArraysDict_.lockSetObject(history, it.key());
        stale.remove(it.key());
    }
    if (!stale.isEmpty()) {
        for (const QString& key : stale)
            descArraysDict_.lockRemoveObjectForKey(key);
        reloadOutlineView();
    } else if (added) {
        reloadOutlineView();
    }
}

void Performance::reloadOutlineView()
{
    std::weak_ptr<DragTabViewController> weak = weak_from_this();
    runOnMain([weak] {
        const auto self = std::static_pointer_cast<Performance>(weak.lock());
        // model_ is a bare pointer to a child of the outline and is not reset when the outline
        // dies. The guarded outlineView_ does become null, so it has to be tested before model_ is
        // used.
        if (!self || self->deleted() || !self->outlineView_ || !self->model_)
            return;
        self->model_->setHistories(self->descArraysDict_.lockCreateDictCopy());
        self->outlineView_->reloadData();
    });
}
