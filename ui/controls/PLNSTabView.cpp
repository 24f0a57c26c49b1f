/*
 * Runs a QTabWidget whose own titles only provide the layout: a PLButton covers each title, and
 * the tab bar's painting and mouse input are swallowed. A press reaches buttonUsed, which selects
 * the tab; currentChanged then leads to _selectedTabChanged, which sets the button states, runs
 * the action and tells the delegate. buttons_ and identifiers_ are matched to tabs by index, so
 * tabs have to be added through addTabViewItem. selecting_ marks selection changes that are not a
 * choice, and deleted_ stops the work after teardown.
 */
#include "ui/controls/PLNSTabView.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLog.h"
#include "ui/controls/PLButton.h"
#include "ui/controls/theme/FormatSupplier.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/models/ThemeColorStore.h"

#include <QEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QTabBar>

#include <algorithm>

namespace {
// Types 0 to 3 place the titles on one side of the view; 4 to 6 show no titles.
bool tabless(int type)
{
    return type >= 4 && type <= 6;
}

// True when `other`, a sibling of `w`, is stacked above it (siblings stack in child order).
bool liesUnder(const QWidget* w, const QWidget* other)
{
    if (!w || !other || w->parent() != other->parent() || !w->parent())
        return false;
    // With children [stack, button, bar] the button (1) lies under the bar (2) but not under the
    // stack (0).
    const QObjectList& siblings = w->parent()->children();
    return siblings.indexOf(w) < siblings.indexOf(other);
}
} // namespace

// Lays each title out as wide as the button drawn over it, so the button shows it whole.
class PLNSTabView::TitleTabBar : public QTabBar {
public:
    explicit TitleTabBar(PLNSTabView* owner) : QTabBar(owner), owner_(owner)
    {
        setElideMode(Qt::ElideNone);
        setUsesScrollButtons(false);   // every title stays in view: the view is as wide as they are
        setExpanding(false);
    }

protected:
    QSize tabSizeHint(int index) const override
    {
        QSize s = QTabBar::tabSizeHint(index);
        // Qt asks for sizes while a tab is being added, before its button exists; the plain hint
        // serves until then.
        if (index >= 0 && index < owner_->buttons_.size())
            if (const PLButton* b = owner_->buttons_.at(index))
                s.setWidth(std::max(s.width(), b->sizeHint().width()));
        return s;
    }
    // The minimum equals the full hint, so a narrow view cannot squeeze a title below its button's
    // width.
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }

private:
    PLNSTabView* owner_;
};

PLNSTabView::PLNSTabView(QWidget* parent) : QTabWidget(parent)
{
    // Installed first, because the event filter below must go on this bar and not on the default
    // one.
    setTabBar(new TitleTabBar(this));
    setFocusPolicy(Qt::ClickFocus);
    // The tab bar only lays the titles out: it neither draws nor takes clicks.
    tabBar()->installEventFilter(this);
    QObject::connect(this, &QTabWidget::currentChanged, this, [this](int index) {
        updateButtonPositions();   // the titles may lie out anew for the chosen tab
        _selectedTabChanged(index);
    });
    new LazyTheming(this, {QString::fromLatin1(RedrawNotifications::kTables)}, [this](FormatSupplier&) { update(); });
}

QVariantMap PLNSTabView::relevantColorDict()
{
    // A missing level yields an empty map, so callers simply find no colour.
    return ThemeColorStore::buttonColorDict().value(QStringLiteral("unselected")).toMap().value(QStringLiteral("unsync")).toMap();
}

void PLNSTabView::setTabViewType(int type)
{
    if (type < 0 || type > 6)
        return;
    tabViewType_ = type;
    static const QTabWidget::TabPosition positions[] = {QTabWidget::North, QTabWidget::West, QTabWidget::South, QTabWidget::East};
    // The table has four entries, so it may be indexed only for types 0 to 3. A tabless type keeps
    // the last position and just hides the bar.
    if (!tabless(type))
        setTabPosition(positions[type]);
    tabBar()->setVisible(!tabless(type));
    updateButtonPositions();
    update();
}

QRect PLNSTabView::titleRectForTabViewItem(int index) const
{
    // A tab bar its owner hid shows no titles, as a tabless type does.
    if (tabless(tabViewType_) || tabBar()->isHidden() || index < 0 || index >= count())
        return {};
    // tabRect is relative to the bar and the buttons are children of the view: with the bar at
    // (10, 0), a title at x 80 gives a button at x 90.
    const QRect r = tabBar()->tabRect(index);
    return r.isEmpty() ? QRect() : r.translated(tabBar()->geometry().topLeft());
}

void PLNSTabView::updateButtonPositions()
{
    // QTabWidget offers no accessor for the widget that holds its pages, so it is looked up among
    // the direct children.
    const auto* stack = findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // Both bounds are needed: while a tab is being added or the buttons are rebuilt, there can be
    // fewer buttons than tabs.
    for (int i = 0; i < buttons_.size() && i < count(); ++i) {
        PLButton* b = buttons_.at(i);
        if (!b)
            continue;
        const QRect title = titleRectForTabViewItem(i);
        if (title.isEmpty()) {
            b->hide();
            continue;
        }
        // Exactly over the title: never over the next title, nor past the view's edge onto a
        // neighbour.
        const QRect r = title;
        if (b->geometry() != r)
            b->setGeometry(r);
        b->show();
        // Raising repaints the button and the view under it: only when something lies above it.
        if (liesUnder(b, tabBar()) || liesUnder(b, stack))
            b->raise();
    }
}

bool PLNSTabView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == tabBar()) {
        switch (event->type()) {
        case QEvent::Paint:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
            return true;   // tabs change only through their buttons
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::HideToParent:
        case QEvent::ShowToParent:
            // Moves, resizes and visibility changes of the bar still go on to the base class; the
            // buttons just follow them. A hidden bar has empty title rectangles, which hides the
            // buttons too.
            updateButtonPositions();
            break;
        default:
            break;
        }
    }
    return QTabWidget::eventFilter(watched, event);
}

void PLNSTabView::paintEvent(QPaintEvent* event)
{
    (void)event;
    // Type 6 has no frame, 5 frames the whole view and the others frame the page area. The base
    // paintEvent is not called, so Qt's own frame never appears.
    if (tabViewType_ != 6) {
        QRect r;
        if (tabViewType_ == 5) {
            r = rect();
        } else {
            const auto* stack = findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly);
            // A page area of (0, 30, 200 x 100) becomes (2, 32, 196 x 96), and then (2, 29, 196 x
            // 99) once the top is raised.
            r = (stack ? stack->geometry() : rect()).adjusted(2, 2, -2, -2);
            r.adjust(0, -3, 0, 0);   // reaches up under the tab buttons
        }
        const QVariant c = relevantColorDict().value(QStringLiteral("offStrokeColor"));
        if (c.canConvert<QColor>() && c.value<QColor>().isValid() && r.width() > 1 && r.height() > 1) {
            QPainter painter(this);
            painter.setPen(QPen(c.value<QColor>(), 1));
            painter.setBrush(Qt::NoBrush);
            // The half-unit inset centres the one-wide pen on pixel centres: for a width of 100
            // the vertical lines lie at 0.5 and 99.5.
            painter.drawRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }
    // No layout here: moving or raising the buttons would queue the next paint.
}

void PLNSTabView::resizeEvent(QResizeEvent* event)
{
    QTabWidget::resizeEvent(event);
    updateButtonPositions();
}

void PLNSTabView::showEvent(QShowEvent* event)
{
    QTabWidget::showEvent(event);
    updateButtonPositions();
}

void PLNSTabView::bang()
{
    if (deleted_ || !action_)
        return;
    if (!isMainThread()) {
        // The view may be gone by the time the posted call runs; the QPointer is then null and
        // nothing happens.
        QPointer<PLNSTabView> self(this);
        runOnMain([self] {
            if (self)
                self->bang();   // checks deleted again
        });
        return;
    }
    action_(this);
}

void PLNSTabView::paramSnapUpdated()
{
    if (deleted_)
        return;
    // The delegate is held weakly: once it has been destroyed, lock gives null and nobody is told.
    if (auto d = delegate_.lock())
        d->tabViewElementChanged(this);
}

PLNSTabView::~PLNSTabView()
{
    prepareToBeDeleted();
}

int PLNSTabView::addTabViewItem(QWidget* page, const QString& label, const QString& identifier)
{
    if (deleted_ || !page)
        return -1;
    selecting_ = true;   // the first tab becomes current without being a choice
    const int index = addTab(page, label);
    selecting_ = false;
    // Inserted at the index addTab returned, which keeps identifiers_ in step with the tabs.
    // Without an identifier the label serves as one.
    identifiers_.insert(index, identifier.isEmpty() ? label : identifier);
    createButtonsForTabs();
    // The buttons have just been made anew and do not know which tab is current.
    pushSelectedTabStateToButtons();
    return index;
}

QString PLNSTabView::identifierOfTabViewItemAtIndex(int index) const
{
    return index >= 0 && index < identifiers_.size() ? identifiers_.at(index) : QString();
}

int PLNSTabView::indexOfTabViewItemWithIdentifier(const QString& identifier) const
{
    // Gives -1 for an unknown identifier and the first tab when several share one.
    return int(identifiers_.indexOf(identifier));
}

int PLNSTabView::indexOfSelectedTabViewItem() const
{
    return currentIndex();
}

QString PLNSTabView::selectedTabViewTitle() const
{
    const int i = currentIndex();
    return i >= 0 ? tabText(i) : QString();
}

void PLNSTabView::selectTabViewItemAtIndex(int index)
{
    if (deleted_)
        return;
    if (!isMainThread()) {
        PLLog("*********** ERR: %s", "PLNSTabView::selectTabViewItem");
        QPointer<PLNSTabView> self(this);
        runOnMain([self, index] {
            if (self)
                self->selectTabViewItemAtIndex(index);
        });
        return;
    }
    if (index < 0 || index >= count())
        return;
    // Selecting the tab that is already current emits no currentChanged, so neither the action nor
    // the delegate runs.
    if (index != currentIndex())
        setCurrentIndex(index);   // runs the action through currentChanged
    // Also reached when the tab was already current, which puts right buttons whose states have
    // drifted from the selection.
    pushSelectedTabStateToButtons();
}

void PLNSTabView::selectTabViewWithTitle(const QString& title)
{
    if (deleted_ || title.isNull())
        return;
    for (int i = 0; i < count(); ++i) {
        if (tabText(i) == title) {
            selectTabViewItemAtIndex(i);
            return;
        }
    }
}

void PLNSTabView::setUIItemDescription(const QString& description)
{
    // Kept as well as passed on, because createButtonsForTabs gives it to the buttons it makes
    // later.
    uiItemDescription_ = description;
    for (const auto& b : buttons_)
        if (b)
            b->setUIItemDescription(description);
}

void PLNSTabView::setPreventClickInspect(bool prevent)
{
    preventClickInspect_ = prevent;
    for (const auto& b : buttons_)
        if (b)
            b->setPreventClickInspect(prevent);
}

void PLNSTabView::setButtonEnableMask(quint32 mask)
{
    if (deleted_)
        return;
    // Bit i enables tab i: mask 5 (binary 101) leaves tabs 0 and 2 enabled and disables tab 1. A
    // shift by 32 or more would be undefined, so tabs from index 32 on stay enabled.
    const auto enabledAt = [mask](int i) { return i >= 32 || (mask & (quint32(1) << i)); };
    const int sel = currentIndex();
    selecting_ = true;   // Qt moves the selection off a disabled tab by itself; that is no choice
    for (int i = 0; i < buttons_.size(); ++i) {
        if (auto b = buttons_.at(i)) {
            if (auto item = b->myObject())
                item->setEnabled(enabledAt(i));
        }
        setTabEnabled(i, enabledAt(i));
    }
    // Undoes the move Qt made during the loop, so that the code below decides where the selection
    // goes.
    if (sel >= 0)
        setCurrentIndex(sel);
    // Cleared before the search below, so that moving off a disabled tab counts as a choice and
    // runs the action.
    selecting_ = false;
    if (sel < 0 || enabledAt(sel))
        return;
    // The first enabled tab is taken, not the nearest: with tab 1 selected and mask 5 it is tab 0.
    // If no tab is enabled, the selection stays.
    for (int i = 0; i < count(); ++i) {
        if (enabledAt(i)) {
            // When this tab is current already, Qt would emit no change, so the follow-up is
            // called directly.
            if (i == currentIndex())
                _selectedTabChanged(i);
            else
                selectTabViewItemAtIndex(i);
            return;
        }
    }
}

QList<PLButton*> PLNSTabView::buttonArray() const
{
    QList<PLButton*> out;
    for (const auto& b : buttons_)
        out.append(b.data());
    return out;
}

QVariantMap PLNSTabView::createSnapshot() const
{
    QVariantMap snap;
    if (buttons_.isEmpty())
        return snap;
    for (int i = 0; i < buttons_.size() && i < identifiers_.size(); ++i) {
        // Keyed by identifier and not by index, so a stored state finds its tab again after the
        // tabs are reordered.
        if (auto b = buttons_.at(i))
            snap.insert(identifiers_.at(i), b->createSnapshot());
    }
    if (!key_.isEmpty())
        snap.insert(QStringLiteral("key"), key_);
    return snap;
}

void PLNSTabView::loadSnapshot(const QVariantMap& snapshot, bool andOutput)
{
    if (deleted_ || snapshot.isEmpty())
        return;
    PLButton* chosen = nullptr;
    for (auto it = snapshot.cbegin(); it != snapshot.cend(); ++it) {
        const int index = indexOfTabViewItemWithIdentifier(it.key());
        // Skips identifiers that no longer exist and the "key" entry, whose value is a string and
        // not a map.
        if (index < 0 || index >= buttons_.size() || it.value().typeId() != QMetaType::QVariantMap)
            continue;
        PLButton* b = buttons_.at(index);
        if (!b)
            continue;
        b->loadSnapshot(it.value().toMap(), false);
        // The map iterates in key order, so if several buttons were stored as on, the one with the
        // last identifier is chosen.
        if (b->intValue() == 1)
            chosen = b;
    }
    // The button's value is 1 here, so buttonUsed goes on to select its tab as a press would.
    if (andOutput && chosen)
        buttonUsed(chosen);
}

void PLNSTabView::resetToDefault()
{
    for (const auto& b : buttons_)
        if (b)
            b->resetToDefault(false);
}

void PLNSTabView::prepareToBeDeleted()
{
    if (deleted_)
        return;
    // Set before anything else, so callbacks that arrive while the buttons are torn down return at
    // once.
    deleted_ = true;
    action_ = nullptr;
    for (const auto& b : buttons_)
        if (b)
            b->prepareToBeDeleted();
}

void PLNSTabView::createButtonsForTabs()
{
    for (const auto& b : buttons_) {
        if (b) {
            b->prepareToBeDeleted();
            // Deletion waits for the event loop, so a button that is still handling an event is
            // not destroyed under it.
            b->deleteLater();
        }
    }
    buttons_.clear();
    QPointer<PLNSTabView> self(this);
    for (int i = 0; i < count(); ++i) {
        auto* b = new PLButton(this);
        b->setTitle(tabText(i));
        b->setTitle2(tabText(i));
        b->setButtonType(1);
        b->setPreventClickInspect(preventClickInspect_);
        if (!uiItemDescription_.isNull())
            b->setUIItemDescription(uiItemDescription_);
        // The handler holds the view through a QPointer, as a button may call it when the view is
        // already going.
        b->setAction([self](const std::shared_ptr<MirxObject>&, const PLUISender& sender) {
            if (self)
                self->buttonUsed(sender.controlAs<PLButton>());
        });
        buttons_.append(b);
    }
    // Must come after the loop: the tab widths are computed from the buttons in buttons_.
    tabBar()->setElideMode(Qt::ElideNone);   // lays the titles out anew, as wide as the buttons
    updateButtonPositions();
}

void PLNSTabView::pushSelectedTabStateToButtons()
{
    const int sel = currentIndex();
    if (sel < 0)
        return;
    for (int i = 0; i < buttons_.size(); ++i)
        if (auto b = buttons_.at(i))
            b->setIntValue(i == sel ? 1 : 0, false);
}

void PLNSTabView::buttonUsed(PLButton* button)
{
    if (deleted_ || !button)
        return;
    // A button from a set that has since been replaced is not found and is ignored.
    const int index = int(buttons_.indexOf(QPointer<PLButton>(button)));
    if (index < 0)
        return;
    // A press flips the value before this runs. On the selected tab it goes from 1 to 0 and is put
    // back, with no action; on another tab it goes from 0 to 1 and the tab is selected.
    if (button->intValue() == 0) {
        button->setIntValue(1, false);   // a tab cannot be deselected by choosing it
        return;
    }
    selectTabViewItemAtIndex(index);
}

void PLNSTabView::_selectedTabChanged(int index)
{
    if (deleted_ || selecting_)
        return;
    // Comes before the action, so the action already sees the new button states.
    pushSelectedTabStateToButtons();
    bang();
    // The controls of the newly shown tab re-theme.
    if (QWidget* page = widget(index))
        formatSupplierMayHaveChanged(page);
    if (auto d = delegate_.lock())
        d->tabViewElementChanged(this);
}
