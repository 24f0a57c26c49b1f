/*
 * Keeps a list of slots for each view kind and turns render requests into finished images and one
 * repaint call. A request sets the view's flag and lists its slot; renderKind() sweeps and copies
 * the list, renders the flagged views under their slot locks, then queues those with an
 * undisplayed image to the application's thread. The list lock is let go before a slot lock is
 * taken, so a list edit need not wait for a render.
 */
#include "ui/controls/UIItemRenderPass.h"

#include "ui/controls/PLUIObjectControl.h"
#include "ui/controls/UIItemSurface.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <array>
#include <vector>

namespace {

// Joining and leaving are O(1) under the lock: a slot that leaves is only marked, and each pass
// drops the marked ones in one sweep (hundreds of views join and leave every frame).
struct RenderList {
    std::mutex lock;
    std::vector<std::shared_ptr<PLUIRenderSlot>> entries;

    // A slot unlisted and listed again before the next sweep is still in the entries; `present`
    // then stops a second push, so a pass meets it once.
    void list(const std::shared_ptr<PLUIRenderSlot>& slot)
    {
        slot->listed = true;
        if (!slot->present) {
            slot->present = true;
            entries.push_back(slot);
        }
    }
    static void unlist(const std::shared_ptr<PLUIRenderSlot>& slot) { slot->listed = false; }
    void sweep()
    {
        std::erase_if(entries, [](const std::shared_ptr<PLUIRenderSlot>& s) {
            if (s->listed)
                return false;
            // Must go false with the erasure, or a later list() would take the slot for present
            // and never push it again.
            s->present = false;
            return true;
        });
    }
};

// The lists live for the whole process (never destroyed, so late teardown finds them).
std::array<RenderList, UIItemRenderPass::KindCount>& lists()
{
    static auto* l = new std::array<RenderList, UIItemRenderPass::KindCount>();
    return *l;
}

// Guards the array index: None (-1) and KindCount (4) both fail.
bool valid(UIItemRenderPass::Kind kind)
{
    return kind >= 0 && kind < UIItemRenderPass::KindCount;
}

} // namespace

// The order must match the Kind values, since the position is cast to and from Kind:
// "SliderUIObject" at 2 is Slider.
QStringList UIItemRenderPass::kindNames()
{
    return {QStringLiteral("ButtonUIObject"), QStringLiteral("PopUpButtonUIObject"), QStringLiteral("SliderUIObject"),
            QStringLiteral("LocalPresetUIObject")};
}

QString UIItemRenderPass::kindName(Kind kind)
{
    return valid(kind) ? kindNames().at(kind) : QString();
}

UIItemRenderPass::Kind UIItemRenderPass::kindFromName(const QString& name)
{
    const int i = kindNames().indexOf(name);
    return i < 0 ? None : Kind(i);
}

void UIItemRenderPass::add(Kind kind, const std::shared_ptr<PLUIRenderSlot>& slot)
{
    if (!valid(kind) || !slot)
        return;
    RenderList& l = lists()[kind];
    std::lock_guard g(l.lock);
    l.list(slot);
}

void UIItemRenderPass::remove(Kind kind, const std::shared_ptr<PLUIRenderSlot>& slot)
{
    if (!valid(kind) || !slot)
        return;
    RenderList& l = lists()[kind];
    std::lock_guard g(l.lock);
    RenderList::unlist(slot);
}

void UIItemRenderPass::request(Kind kind, const std::shared_ptr<PLUIRenderSlot>& slot, std::atomic<bool>& needsRender)
{
    // Without a list there is no membership to keep in step, so the flag alone changes.
    if (!valid(kind) || !slot) {
        needsRender.store(true);
        return;
    }
    RenderList& l = lists()[kind];
    std::lock_guard g(l.lock);
    needsRender.store(true);
    l.list(slot);
}

void UIItemRenderPass::withdraw(Kind kind, const std::shared_ptr<PLUIRenderSlot>& slot, std::atomic<bool>& needsRender)
{
    if (!valid(kind) || !slot) {
        needsRender.store(false);
        return;
    }
    RenderList& l = lists()[kind];
    std::lock_guard g(l.lock);
    needsRender.store(false);
    RenderList::unlist(slot);
}

void UIItemRenderPass::finishRender(Kind kind, const std::shared_ptr<PLUIRenderSlot>& slot,
                                    const std::atomic<bool>& needsRender)
{
    if (!valid(kind) || !slot)
        return;
    RenderList& l = lists()[kind];
    std::lock_guard g(l.lock);
    // Read under the same lock request() sets it under. If the request came first, the flag is
    // true and the slot stays; if it comes after, request() lists the slot again.
    if (!needsRender.load())
        RenderList::unlist(slot);
}

bool UIItemRenderPass::contains(Kind kind, const PLUIObjectControl* view)
{
    if (!valid(kind) || !view)
        return false;
    RenderList& l = lists()[kind];
    std::lock_guard g(l.lock);
    // Slots that left stay in the entries until the next sweep, so `listed` decides, not presence.
    for (const auto& s : l.entries)
        if (s->listed && s->view.load() == view)
            return true;
    return false;
}

int UIItemRenderPass::count(Kind kind)
{
    if (!valid(kind))
        return 0;
    RenderList& l = lists()[kind];
    std::lock_guard g(l.lock);
    return int(std::count_if(l.entries.begin(), l.entries.end(), [](const auto& s) { return s->listed; }));
}

void UIItemRenderPass::renderKind(const QString& name)
{
    renderKind(kindFromName(name));
}

void UIItemRenderPass::renderKind(Kind kind)
{
    if (!valid(kind))
        return;
    std::vector<std::shared_ptr<PLUIRenderSlot>> copy;
    {
        RenderList& l = lists()[kind];
        std::lock_guard g(l.lock);
        l.sweep();
        copy = l.entries;
    }
    // The copy keeps the entries alive; the slot lock keeps each view alive while it renders.
    for (const auto& slot : copy) {
        std::lock_guard g(slot->lock);
        PLUIObjectControl* view = slot->view.load();
        // Checked again because the copy may be out of date: a request can be withdrawn, or the
        // view torn down, after the list lock was released.
        if (view && !view->deleted() && !view->drawsInGL() && view->needsRender())
            view->renderToBitmap();
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    std::vector<std::shared_ptr<PLUIRenderSlot>> shown;
    // A second walk, so nothing is queued until the whole kind has rendered. It asks each view
    // whether its image still needs display, not whether this pass rendered it.
    for (const auto& slot : copy) {
        std::lock_guard g(slot->lock);
        PLUIObjectControl* view = slot->view.load();
        if (view && !view->drawsInGL() && view->renderedNeedsDisplay())
            shown.push_back(slot);
    }
    if (shown.empty())
        return;
    // One call on main per pass, not one per view: hundreds of views change together, and their
    // surfaces repaint once each. Main clears slot->view at teardown, so reading it there is
    // safe without the lock.
    QMetaObject::invokeMethod(
        app,
        [shown = std::move(shown)] {
            std::vector<PLUIObjectControl*> views;
            views.reserve(shown.size());
            for (const auto& slot : shown)
                if (PLUIObjectControl* view = slot->view.load(); view && !view->deleted())
                    views.push_back(view);
            UIItemSurface::itemsRendered(views);
        },
        Qt::QueuedConnection);
}

void UIItemRenderPass::renderAllNow()
{
    for (int k = 0; k < KindCount; ++k)
        renderKind(Kind(k));
    QCoreApplication* app = QCoreApplication::instance();
    // Delivers only the queued calls addressed to the application object, which is the receiver
    // renderKind() names. On another thread they stay queued.
    if (app && QThread::currentThread() == app->thread())
        QCoreApplication::sendPostedEvents(app, QEvent::MetaCall);
}
