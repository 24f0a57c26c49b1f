#pragma once
// The UI-item render pass: one render list per view kind (button, pop-up, slider, local preset).
// A kind view that wants a new picture joins its list (PLUIObjectControl::setNeedsRender); the
// pass of a kind, on the UI-item render thread, renders every listed view into its reused images
// (renderToBitmap) and then, in one call on main, has the surface of each window part repaint
// the views whose image is new (UIItemSurface, one update per surface). A view leaves its list
// when a render finishes or when it is torn down.
//
// Threads: lists are edited from any thread under their own mutex, held only to copy or to edit.
// A render holds the view's render slot lock (PLUIRenderSlot) for its whole length, so a view
// being torn down on main waits for a render of it in flight and is never rendered afterwards.
// Requests never take the slot lock: an item may ask for a render while it holds its own locks.
// The repaint requests are queued to main and skip views gone by then.
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>

class PLUIObjectControl;

// What the render lists hold for a view: outlives the view while a pass still walks a copy.
struct PLUIRenderSlot {
    // Held for a whole render and by the view's teardown. Recursive, because a render may call
    // the view's own setters.
    std::recursive_mutex lock;
    // Set by the view at construction, cleared by it on main at teardown (under `lock`).
    std::atomic<PLUIObjectControl*> view{nullptr};
    // Under the render list's lock: on the list, and (lazily removed) still in its entries.
    bool listed = false;
    bool present = false;
};

class UIItemRenderPass {
public:
    enum Kind : int { None = -1, Button = 0, PopUpButton = 1, Slider = 2, LocalPreset = 3, KindCount = 4 };

    // "ButtonUIObject", "PopUpButtonUIObject", "SliderUIObject", "LocalPresetUIObject".
    static QString kindName(Kind kind);
    static Kind kindFromName(const QString& name);   // None for any other name
    static QStringList kindNames();                  // in render order

    // One step of a kind: copies its list, renders each listed view that needs it, then queues
    // a repaint on main for each whose image is new. Unknown names do nothing. Render thread.
    static void renderKind(const QString& name);
    static void renderKind(Kind kind);

    // Tests and the gallery: every kind on the calling thread; on main the queued repaints are
    // then delivered (the views' update() has run when this returns).
    static void renderAllNow();

    // ---- the lists (any thread)
    static void add(Kind kind, const std::shared_ptr<PLUIRenderSlot>& slot);     // once per slot
    static void remove(Kind kind, const std::shared_ptr<PLUIRenderSlot>& slot);
    // A request and the end of a render edit the view's flag and its membership together under
    // the list's lock, so a request that arrives while the view renders is never lost.
    static void request(Kind kind, const std::shared_ptr<PLUIRenderSlot>& slot, std::atomic<bool>& needsRender);
    static void withdraw(Kind kind, const std::shared_ptr<PLUIRenderSlot>& slot, std::atomic<bool>& needsRender);
    // After a render: leaves the list unless a request came meanwhile (needsRender set again).
    static void finishRender(Kind kind, const std::shared_ptr<PLUIRenderSlot>& slot, const std::atomic<bool>& needsRender);
    static bool contains(Kind kind, const PLUIObjectControl* view);
    static int count(Kind kind);

    UIItemRenderPass() = delete;
};
