/*
 * Turns text changes of an expression into undo steps and keeps them while the expression is not
 * inspected. record() gathers typing in a pending entry; commitPending() moves it to the undo
 * stack and registers it with the undo manager, whose callbacks run _undo() and _redo() to set the
 * text and shift the entry between the two stacks. A shared registry maps expressions to their
 * histories and remembers the inspected one. setInspected() loads the stored steps into the
 * manager on entering and withdraws them on leaving, so the stacks are the lasting record.
 */
#include "plugins/control-surface/models/CSExprTextEdits.h"

#include "plugins/control-surface/models/CSExpression.h"
#include "platform/foundation/NotificationCenter.h"
#include "ui/builder/models/UIBuilder.h"

#include <QHash>

namespace {
struct Registry {
    // Keyed by raw address; the weak_ptr tells whether that address still belongs to the same
    // expression. The history holds its expression weakly too, so an entry here does not keep an
    // expression alive.
    QHash<const CSExpression*, std::pair<std::weak_ptr<CSExpression>, std::shared_ptr<CSExprTextEdits>>> byExpression;
    std::weak_ptr<CSExprTextEdits> inspected;
};
Registry& registry()
{
    static Registry r;
    return r;
}
} // namespace

// Ties a notification registration to an object's lifetime: dropping the last reference
// unregisters the callback.
class CSExprEditsObserver {
public:
    explicit CSExprEditsObserver(NotificationCenter::Token t) : token(t) {}
    ~CSExprEditsObserver() { NotificationCenter::defaultCenter().removeObserver(token); }
    NotificationCenter::Token token;
};

std::shared_ptr<CSExprTextEdits> CSExprTextEdits::forExpression(const std::shared_ptr<CSExpression>& expression)
{
    if (!expression)
        return nullptr;
    auto& r = registry().byExpression;
    // An address may come back for a new expression: entries whose expression died go first.
    for (auto it = r.begin(); it != r.end();)
        it = it->first.expired() ? r.erase(it) : std::next(it);
    auto& slot = r[expression.get()];
    if (!slot.second) {
        slot.first = expression;
        slot.second = std::make_shared<CSExprTextEdits>(expression);
    }
    return slot.second;
}

void CSExprTextEdits::commitPendingOfInspected()
{
    const auto edits = registry().inspected.lock();
    PLUndoManager* um = _undoManager();
    // Inside an open group, or during an undo or redo, the entry stays pending instead of becoming
    // part of that operation.
    if (!edits || !edits->pending_ || !um || um->isUndoing() || um->isRedoing() || um->groupingLevel() != 0)
        return;
    edits->commitPending();
}

void CSExprTextEdits::textRewritten(const CSExpression* expression)
{
    const auto it = registry().byExpression.constFind(expression);
    if (it == registry().byExpression.constEnd() || it->first.expired() || !it->second)
        return;
    // This copy keeps the history alive through the callback, even if the callback changes the
    // registry.
    const auto edits = it->second;
    edits->clear();
    if (edits->inspected_ && edits->onTextRestored)
        edits->onTextRestored();
}

CSExprTextEdits::CSExprTextEdits(const std::weak_ptr<CSExpression>& expression) : expression_(expression)
{
    timer_.setSingleShot(true);
    timer_.setInterval(kPauseMs);
    // Capturing this is sound because the timer is a member: its destruction ends the connection.
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        const auto e = expression_.lock();
        if (e && !e->deleted() && !restoring_)
            commitPending();
    });
}

CSExprTextEdits::~CSExprTextEdits()
{
    if (PLUndoManager* um = _undoManager())
        um->removeAllActionsWithTarget(this);
}

PLUndoManager* CSExprTextEdits::_undoManager()
{
    return UIBuilderSeams::undoManager().value_or(nullptr);
}

void CSExprTextEdits::record(const QString& beforeIn, const QString& afterIn)
{
    const auto e = expression_.lock();
    if (!e || e->deleted())
        return;
    const QString before = beforeIn.isNull() ? QString(QLatin1String("")) : beforeIn;
    const QString after = afterIn.isNull() ? QString(QLatin1String("")) : afterIn;
    if (before == after)
        return;
    if (inspected_ && !pending_ && undo_.empty() && redo_.empty())
        _registerUndoFloor();
    const qsizetype a = before.size(), b = after.size();
    if (pending_ && pending_->after == before) {
        const bool grew = pending_->after.size() > pending_->before.size();
        const bool shrank = pending_->after.size() < pending_->before.size();
        // Only lengths are compared, not where the character went. With {"", "a"} pending, "a" to
        // "ab" gives {"", "ab"}; deleting the "b" next does not extend it, since that entry grew.
        // A pending replacement of equal length neither grew nor shrank, so nothing extends it.
        if ((b == a + 1 && grew) || (a > 0 && a == b + 1 && shrank)) {
            pending_->after = after;
            timer_.start();
            return;
        }
    }
    commitPending();
    pending_ = Entry{before, after};
    timer_.start();
}

void CSExprTextEdits::commitPending()
{
    timer_.stop();
    if (!pending_)
        return;
    const Entry entry = *pending_;
    undo_.push_back(entry);
    redo_.clear();
    pending_.reset();
    if (PLUndoManager* um = _undoManager())
        _registerEntry(um, entry, true);
}

void CSExprTextEdits::_registerEntry(PLUndoManager* um, const Entry& entry, bool asUndo)
{
    // The callback holds the history weakly, so registered steps don't prolong its life.
    // weak_from_this() needs an owning shared_ptr, as forExpression() provides.
    const std::weak_ptr<CSExprTextEdits> weak = weak_from_this();
    um->registerUndoWithTarget(this, [weak, entry, asUndo] {
        if (const auto self = weak.lock())
            asUndo ? self->_undo(entry) : self->_redo(entry);
    });
    um->setActionName(QString::fromLatin1(kActionName));
}

void CSExprTextEdits::_undo(const Entry& entry)
{
    // Registering the opposite step while the manager is undoing makes it a redo step. This must
    // happen even when restoring_ is set, as _restoreOnInspect() relies on it.
    if (PLUndoManager* um = _undoManager())
        _registerEntry(um, entry, false);
    if (restoring_)
        return;
    _setText(entry.before);
    if (!undo_.empty())
        undo_.pop_back();
    redo_.push_back(entry);
    if (inspected_ && onTextRestored)
        onTextRestored();
}

void CSExprTextEdits::_redo(const Entry& entry)
{
    if (PLUndoManager* um = _undoManager())
        _registerEntry(um, entry, true);
    if (restoring_)
        return;
    _setText(entry.after);
    if (!redo_.empty())
        redo_.pop_back();
    undo_.push_back(entry);
    if (inspected_ && onTextRestored)
        onTextRestored();
}

void CSExprTextEdits::_setText(const QString& text)
{
    if (const auto e = expression_.lock(); e && !e->deleted())
        e->setString(text);
}

void CSExprTextEdits::_registerUndoFloor()
{
    PLUndoManager* um = _undoManager();
    if (!um || um->groupingLevel() != 0)
        return;
    um->registerUndoWithTarget(this, [] {});
    um->setActionName(PLUndoManager::kExpressionEditsActionName);
    um->setFloorOwner(shared_from_this());
}

void CSExprTextEdits::_restoreOnInspect()
{
    _registerUndoFloor();
    PLUndoManager* um = _undoManager();
    if (!um)
        return;
    // The last element of redo_ is the next to redo, so it is appended reversed to get
    // chronological order. With undo_ [A] and redo_ [C, B], the steps are registered as A, B, C;
    // two undos then turn C and B back into redo steps.
    std::vector<Entry> all = undo_;
    all.insert(all.end(), redo_.rbegin(), redo_.rend());
    for (const Entry& entry : all)
        _registerEntry(um, entry, true);
    // Undoing the redo part only re-registers it as redo steps; the text stays.
    restoring_ = true;
    for (size_t i = 0; i < redo_.size(); ++i)
        um->undo();
    restoring_ = false;
}

void CSExprTextEdits::setInspected(bool inspected)
{
    if (inspected == inspected_)
        return;
    inspected_ = inspected;
    PLUndoManager* um = _undoManager();
    if (inspected) {
        registry().inspected = weak_from_this();
        const std::weak_ptr<CSExprTextEdits> weak = weak_from_this();
        willUndoObserver_ = std::make_shared<CSExprEditsObserver>(NotificationCenter::defaultCenter().addObserver(
            PLUndoManager::WillUndoOrRedoNotification, nullptr, [weak](const PLNotification&) {
                const auto self = weak.lock();
                PLUndoManager* m = _undoManager();
                // The restoring_ check matters because _restoreOnInspect() calls undo() itself: a
                // commit there would clear redo_ in the middle of its loop.
                if (self && m && self->pending_ && !m->isUndoing() && !m->isRedoing() && !self->restoring_)
                    self->commitPending();
            }));
        _restoreOnInspect();
        return;
    }
    // Leaving: the pending entry joins the history unregistered; the steps leave the manager.
    timer_.stop();
    if (pending_) {
        undo_.push_back(*pending_);
        redo_.clear();
        pending_.reset();
    }
    willUndoObserver_.reset();
    // Another history may have become the inspected one already, so the registry, like the floor
    // owner below, is reset only if it still refers to this one.
    if (registry().inspected.lock().get() == this)
        registry().inspected.reset();
    if (um) {
        um->removeAllActionsWithTarget(this);
        if (um->floorOwner().get() == this)
            um->setFloorOwner(nullptr);
    }
}

void CSExprTextEdits::clear()
{
    timer_.stop();
    undo_.clear();
    redo_.clear();
    pending_.reset();
    if (PLUndoManager* um = _undoManager())
        um->removeAllActionsWithTarget(this);
    // The removal above took the floor along with the entries, as both have this object as target,
    // so an inspected history needs a new one.
    if (inspected_)
        _registerUndoFloor();
}
