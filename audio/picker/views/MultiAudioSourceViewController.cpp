/*
 * Shows the picker and turns menu choices into source switches. A clicked item becomes a partial
 * description, the controller resolves it to a source, and the result drives the labels, the
 * remembered setting and the undo step. Reports from the controller return through Bridge, which
 * moves list and status changes to the main thread but handles buffers on the thread that brings
 * them. Rebuilding the menu clears the selection, so audioSourceListChanged notes the title first
 * and selects it again.
 */
#include "audio/picker/views/MultiAudioSourceViewController.h"

#include "platform/basics/GCDThrottle.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/UserDefaults.h"
#include "ui/controls/additions/ImageAdditions.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QUndoStack>

#include <thread>

namespace {

// Serves as the item's text and as the key by which selectItemWithTitle finds it, so both uses
// must share this constant.
const QString kNoAudio = QStringLiteral("No Audio");

// 16 points wide, its aspect ratio kept.
QIcon menuIcon(const QImage& image)
{
    // Also keeps the division by the width below from dividing by zero.
    if (image.isNull() || image.width() <= 0)
        return {};
    // A 64 x 32 image becomes 16 x 8. For a very flat one, such as 400 x 10, the integer division
    // gives 0, which is raised to 1 to keep the icon visible.
    return QIcon(QPixmap::fromImage(image.scaled(16, std::max(1, 16 * image.height() / image.width()), Qt::IgnoreAspectRatio,
                                                 Qt::SmoothTransformation)));
}

QImage noAudioImage() { return PLImageNamed(QStringLiteral("microphone.slash"), QSize(16, 16)); }

// One undo step that holds a single snapshot, the state to go to next. After a change from A to B
// it holds A; undo loads A and keeps B, and redo loads B and keeps A.
class SourceChange : public QUndoCommand {
public:
    SourceChange(MultiAudioSourceViewController* view, QVariantMap snapshot, const QString& name)
        : QUndoCommand(name), view_(view), snapshot_(std::move(snapshot))
    {
    }
    // The change was made before it was registered.
    void redo() override
    {
        // QUndoStack::push calls redo at once. Without this skip, registering a change would
        // immediately bring back the earlier source.
        if (first_) {
            first_ = false;
            return;
        }
        swap();
    }
    void undo() override { swap(); }

private:
    // Loads the kept snapshot and keeps the one it replaced, so each step goes back and forth.
    void swap()
    {
        // The undo stack is shared and can outlive the view; the step then does nothing.
        if (!view_)
            return;
        // Must be taken before the load, which replaces the current source. The load uses the
        // overload without an undo name, so no new step is pushed while the stack is undoing.
        const QVariantMap replaced = view_->createSnapshot();
        view_->loadSnapshot(snapshot_);
        snapshot_ = replaced;
        if (QWidget* w = view_->window())
            w->activateWindow();
    }
    QPointer<MultiAudioSourceViewController> view_;
    QVariantMap snapshot_;
    bool first_ = true;
};

} // namespace

// The controller's delegate: forwards to the view while it lives. Buffers come on an audio thread,
// so the view is reached there through an atomic pointer that the view's teardown clears and
// then waits out.
struct MultiAudioSourceViewController::Bridge : MultiAudioSourceControllerDelegate {
    std::atomic<MultiAudioSourceViewController*> view{nullptr};
    std::atomic<int> inFlight{0};
    QPointer<MultiAudioSourceViewController> mainView;

    void detach()
    {
        // The order matters: once the pointer is null, later callbacks cannot pick up the view,
        // and the loop waits for those that may already have it. Calling this from inside
        // processBuffer would never return, as that call is itself counted.
        view.store(nullptr);
        while (inFlight.load() > 0)
            std::this_thread::yield();
    }
    void audioSourceListChangedForController(MultiAudioSourceController*) override
    {
        QPointer<MultiAudioSourceViewController> v = mainView;
        // The call may run after the view is gone, so it carries a QPointer and checks it on the
        // main thread.
        GCDThrottle::throttle(0.5, this, 1, GCDThrottle::Queue::Main, [v] {
            if (v)
                v->audioSourceListChanged();
        });
    }
    std::shared_ptr<PLAudioPCMBuffer> audioSourceControllerReceivedBuffer(MultiAudioSourceController*, const std::shared_ptr<PLAudioPCMBuffer>& buffer,
                                                                          const PLAudioTime* time) override
    {
        // Counted before the pointer is read. The other way round, detach could see a count of 0
        // while this thread already held the view and was about to use it.
        inFlight.fetch_add(1);
        // After detach, buffers still pass, just unprocessed.
        std::shared_ptr<PLAudioPCMBuffer> out = buffer;
        if (MultiAudioSourceViewController* v = view.load())
            out = v->processBuffer(buffer, time);
        inFlight.fetch_sub(1);
        return out;
    }
    void audioSourceControllerStatusChanged(MultiAudioSourceController* controller, MultiAudioSourceStatus) override
    {
        QPointer<MultiAudioSourceViewController> v = mainView;
        // Read here, so the display gets the source as it was at the time of the report, even if
        // the main thread gets to it later.
        auto current = controller->currentSource();
        runOnMain([v, current] {
            if (v)
                v->updateUIForSourceDescriptor(current);
        });
    }
};

MultiAudioSourceViewController::MultiAudioSourceViewController(QWidget* parent)
    : QWidget(parent), masController_(MultiAudioSourceController::create()), bridge_(std::make_shared<Bridge>())
{
    // Both pointers are set before the controller learns of the bridge, so its first report
    // already finds the view.
    bridge_->view.store(this);
    bridge_->mainView = this;
    masController_->setDelegate(bridge_);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    srcPUB_ = new QPushButton(kNoAudio, this);
    srcPUB_->setObjectName(QStringLiteral("srcPUB"));
    menu_ = new QMenu(srcPUB_);
    srcPUB_->setMenu(menu_);
    srcImgView_ = new QLabel(this);
    srcImgView_->setObjectName(QStringLiteral("srcImgView"));
    srcImgView_->setFixedSize(16, 16);
    srcNameTF_ = new QLabel(this);
    srcNameTF_->setObjectName(QStringLiteral("srcNameTF"));
    layout->addWidget(srcPUB_);
    layout->addWidget(srcImgView_);
    // The stretch factor gives the name label all the width the button and the picture leave over.
    layout->addWidget(srcNameTF_, 1);
}

MultiAudioSourceViewController::~MultiAudioSourceViewController()
{
    // Repeats what a derived destructor has already done, which costs nothing then: the pointer is
    // null and no call is left to wait for. It remains necessary for a plain instance of this
    // class.
    detachFromAudio();
    masController_->setDelegate({});
}

void MultiAudioSourceViewController::detachFromAudio() { bridge_->detach(); }

QString MultiAudioSourceViewController::userDefaultKey() const
{
    std::lock_guard g(keyLock_);
    return userDefaultKey_;
}

void MultiAudioSourceViewController::setUserDefaultKey(const QString& key)
{
    std::lock_guard g(keyLock_);
    userDefaultKey_ = key;
}

QVariantMap MultiAudioSourceViewController::createSnapshot() const
{
    // Without a source the map is empty, and loadSnapshot takes a missing "srcInfo" as the request
    // to stop, so "no source" can be undone and redone like any other state.
    if (auto current = masController_->currentSource())
        return {{QStringLiteral("srcInfo"), current->createSnapshot()}};
    return {};
}

void MultiAudioSourceViewController::loadSnapshot(const QVariantMap& snapshot)
{
    const QVariant info = snapshot.value(QStringLiteral("srcInfo"));
    if (!info.isValid()) {
        switchToAudioSourceWithDescription(nullptr);
        return;
    }
    auto d = MultiAudioSourceDescription::createFromSnapshot(info.toMap());
    // Loading the source that is already current leaves it running; a switch would interrupt the
    // audio.
    if (auto current = masController_->currentSource(); current && current->isEqual(d.get()))
        return;
    switchToAudioSourceWithDescription(d);
}

void MultiAudioSourceViewController::loadSnapshot(const QVariantMap& snapshot, const QString& undoName)
{
    // Taken before loading, because afterwards createSnapshot would describe the new source.
    const QVariantMap replaced = createSnapshot();
    loadSnapshot(snapshot);
    pushOrigSnap(replaced, undoName);
}

void MultiAudioSourceViewController::pushOrigSnap(const QVariantMap& snapshot, const QString& undoName)
{
    if (!undo_ || undoName.isEmpty())
        return;
    // The stack takes ownership of the command.
    undo_->push(new SourceChange(this, snapshot, undoName));
}

MultiAudioSourceDescriptionPtr MultiAudioSourceViewController::switchToAudioSourceWithDescription(const MultiAudioSourceDescriptionPtr& d)
{
    // The result is the full description found by the controller, or null when nothing was
    // started. It is this result, not the request, that gets shown and stored.
    auto result = masController_->switchToAudioSourceWithDescription(d);
    updateUIForSourceDescriptor(result);
    const QString key = userDefaultKey();
    if (!key.isEmpty()) {
        // A null result removes the entry, so both choosing "No Audio" and failing to find a
        // source make the picker forget the earlier choice.
        if (result)
            UserDefaults::standardUserDefaults().setObject(result->createSnapshot(), key);
        else
            UserDefaults::standardUserDefaults().removeObjectForKey(key);
    }
    return result;
}

bool MultiAudioSourceViewController::loadSettingsFromUserDefaultWithKey(const QString& key)
{
    // Set before the lookup and kept even when nothing is stored, so that later choices are
    // remembered under this key.
    setUserDefaultKey(key);
    const QVariant stored = UserDefaults::standardUserDefaults().objectForKey(key);
    // A missing value or one that is not a map ends here, leaving the current source and the
    // stored value untouched.
    if (!stored.isValid() || stored.typeId() != QMetaType::QVariantMap)
        return false;
    return switchToAudioSourceWithDescription(MultiAudioSourceDescription::createFromSnapshot(stored.toMap())) != nullptr;
}

void MultiAudioSourceViewController::audioSourceListChanged()
{
    if (!isMainThread()) {
        QPointer<MultiAudioSourceViewController> v = this;
        runOnMain([v] {
            if (v)
                v->audioSourceListChanged();
        });
        return;
    }
    // Has to be copied first, since the rebuild clears selectedTitle_. If the noted kind is no
    // longer in the menu, the selection ends up empty.
    const QString noted = selectedTitle_;
    populatePUBForAllDescriptions();
    selectItemWithTitle(noted.isEmpty() ? kNoAudio : noted);
}

void MultiAudioSourceViewController::populatePUBForAllDescriptions()
{
    // The submenus are children of menu_, and clear removes only the actions. Without deleting
    // them here, each rebuild would leave a set of hidden menus behind.
    const QList<QMenu*> old = menu_->findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
    menu_->clear();
    qDeleteAll(old);
    QAction* none = menu_->addAction(menuIcon(noAudioImage()), kNoAudio);
    connect(none, &QAction::triggered, this, [this, none] { srcMenuItemUsed(none); });
    menu_->addSeparator();
    for (const MultiAudioSourceHandlerPtr& h : masController_->allHandlers()) {
        // The title is more than a label: srcMenuItemUsed reads it back as the type name of the
        // choice.
        auto* sub = new QMenu(h->sourceTypeName(), menu_);
        for (const MultiAudioSourceDescriptionPtr& d : h->sourceDescriptions()) {
            const auto name = d->srcName();
            // A description without a name marks a separator.
            if (!name) {
                sub->addSeparator();
                continue;
            }
            QAction* item = sub->addAction(menuIcon(d->srcThumbnail()), *name);
            item->setToolTip(d->srcUID().value_or(QString()));
            // A source without an id gets 0, which srcMenuItemUsed takes as "no id".
            item->setData(d->srcID().value_or(0));
            connect(item, &QAction::triggered, this, [this, item] { srcMenuItemUsed(item); });
        }
        QAction* top = menu_->addMenu(sub);
        top->setIcon(menuIcon(h->sourceTypeThumbnail()));
    }
    // The selected item was just deleted; the caller has to select a title again.
    selectedTitle_.clear();
    srcPUB_->setText(QString());
}

void MultiAudioSourceViewController::selectItemWithTitle(const QString& title)
{
    // Looks only at the top level, so the title is a kind or "No Audio", not a single source.
    for (QAction* a : menu_->actions())
        if (!a->isSeparator() && a->text() == title) {
            selectedTitle_ = title;
            srcPUB_->setText(title);
            return;
        }
    selectedTitle_.clear();
    srcPUB_->setText(QString());
}

void MultiAudioSourceViewController::srcMenuItemUsed(QAction* item)
{
    if (!item)
        return;
    auto partial = MultiAudioSourceDescription::create();
    // An item's parent is the menu that created it. "Synth" with id 100 under "Apps" yields type
    // "Apps", name "Synth" and id 100, while "No Audio" sits directly in menu_ and yields only its
    // name.
    const QMenu* parentMenu = qobject_cast<QMenu*>(item->parent());
    if (parentMenu && parentMenu != menu_)
        partial->setSrcTypeName(parentMenu->title());
    partial->setSrcName(item->text());
    if (const qint64 tag = item->data().toLongLong())
        partial->setSrcID(tag);
    // Must precede the switch, as it is the state that undo returns to.
    const QVariantMap before = createSnapshot();
    const auto now = switchToAudioSourceWithDescription(partial);
    // The undo text names the source that was actually started; if there is none, it goes without
    // a name.
    const auto name = now ? now->srcName() : std::nullopt;
    pushOrigSnap(before, name ? QStringLiteral("Audio Src Change to %1").arg(*name) : QStringLiteral("Audio Src Change"));
}

void MultiAudioSourceViewController::srcPUBUsed()
{
    for (QAction* a : menu_->actions()) {
        // Passes over "No Audio" too, which has no submenu.
        if (a->isSeparator() || a->text() != selectedTitle_ || !a->menu())
            continue;
        for (QAction* first : a->menu()->actions())
            if (!first->isSeparator()) {
                srcMenuItemUsed(first);
                return;
            }
    }
    // Resets only the display; the controller is not asked to stop.
    updateUIForSourceDescriptor(nullptr);
}

void MultiAudioSourceViewController::updateUIForSourceDescriptor(const MultiAudioSourceDescriptionPtr& d)
{
    if (!isMainThread()) {
        QPointer<MultiAudioSourceViewController> v = this;
        runOnMain([v, d] {
            if (v)
                v->updateUIForSourceDescriptor(d);
        });
        return;
    }
    if (!d) {
        srcNameTF_->setText(QString());
        selectItemWithTitle(kNoAudio);
        srcImgView_->setPixmap(QPixmap::fromImage(noAudioImage()));
        // A pixmap does not tell which image it came from, so the name is kept as a property; it
        // is empty while a source's own picture is shown.
        srcImgView_->setProperty("imageName", QStringLiteral("microphone.slash"));
        return;
    }
    srcNameTF_->setText(d->srcName().value_or(QString()));
    selectItemWithTitle(d->srcTypeName().value_or(QString()));
    // Read when drawing, not taken from the report that led here. A lost source keeps its name and
    // kind on display and changes only its picture.
    const bool lost = masController_->status() == MultiAudioSourceStatusSourceLost;
    srcImgView_->setPixmap(QPixmap::fromImage(lost ? noAudioImage() : d->srcThumbnail()));
    srcImgView_->setProperty("imageName", lost ? QStringLiteral("microphone.slash") : QString());
}

std::shared_ptr<PLAudioPCMBuffer> MultiAudioSourceViewController::processBuffer(const std::shared_ptr<PLAudioPCMBuffer>& buffer, const PLAudioTime*)
{
    // The plain picker passes buffers through; derived classes override this to change or measure
    // them.
    return buffer;
}
