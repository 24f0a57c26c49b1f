/*
 * Paints the bar meters from an atomically stored level and colours looked up by entry name.
 * setVal stores and then asks for a repaint, which reaches paintEvent on the main thread and reads
 * the level again there. Subclasses vary the result through colorEntryKey and clampsLevel, or by
 * replacing paintEvent while inactive.
 */
#include "audio/panels/SimpleLevelView.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/models/ThemeColorStore.h"
#include "ui/workspace/inspectors/LevelViewColorManager.h"
#include "ui/workspace/windows/ModularWindowContentView.h"

#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace {

// A missing entry or colour name passes through as empty variants and comes out as an invalid
// QColor.
QColor entryColor(const QString& entry, const char* which)
{
    return SimpleLevelView::levelViewColorDict().value(entry).toMap().value(QLatin1String(which)).value<QColor>();
}

// The title-bar colour of the window the view sits in; the window theme's when it sits in none.
QColor titleBarColorFor(const QWidget* view)
{
    // The walk starts at the parent and stops at the nearest content view.
    for (const QWidget* w = view ? view->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* content = dynamic_cast<const ModularWindowContentView*>(w))
            return content->titleBarColor();
    const QVariantMap unlocked = ThemeColorStore::windowColorDict().value(QStringLiteral("unlocked")).toMap();
    return unlocked.value(QStringLiteral("ModWindowColorTitleBar")).value<QColor>();
}

} // namespace

QVariantMap& SimpleLevelView::levelViewColorDict()
{
    // Called for its effect alone, so that the manager is there before the dictionary is handed
    // out.
    levelViewColorManager();
    return ThemeColorStore::levelViewColorDict();
}

LevelViewColorManager* SimpleLevelView::levelViewColorManager()
{
    return LevelViewColorManager::mainInstance();
}

SimpleLevelView::SimpleLevelView(QWidget* parent) : QWidget(parent)
{
    // Qt does not erase the background of an opaque widget, so each paint path has to fill the
    // whole of rect() itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPointer<SimpleLevelView> guarded(this);
    redrawObserver_ = PLObserverToken(NotificationCenter::defaultCenter().addMainThreadObserver(
        QString::fromLatin1(RedrawNotifications::kLevels), nullptr, [guarded](const PLNotification&) {
            if (guarded)
                guarded->update();
        }));
}

SimpleLevelView::~SimpleLevelView() = default;

void SimpleLevelView::setVal(double value)
{
    // Stored before the redraw is requested, so the paint sees this value or a newer one; several
    // calls before one paint show only the last.
    val_.exchange(value);
    forceRedraw();
}

void SimpleLevelView::forceRedraw()
{
    if (isMainThread()) {
        update();
        return;
    }
    // The guarded pointer is taken while the caller holds the view alive; it reads null on main
    // once the view is gone.
    runOnMain([guarded = QPointer<SimpleLevelView>(this)] {
        if (guarded)
            guarded->update();
    });
}

QString SimpleLevelView::colorEntryKey() const
{
    return QStringLiteral("simpleLevelView");
}

void SimpleLevelView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawBar(painter);
}

void SimpleLevelView::drawBar(QPainter& painter)
{
    const QString entry = colorEntryKey();
    painter.fillRect(rect(), entryColor(entry, "backgroundColor"));
    const QRectF inset = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (inset.width() <= 0 || inset.height() <= 0)
        return;
    double level = val();
    if (clampsLevel())
        level = std::clamp(level, 0.0, 1.0);
    // Written as a negation so that a NaN, which an unclamped kind lets through, draws no bar
    // either.
    if (!(level > 0))
        return;
    // In a view 102 wide the inset is 100 wide: level 0.25 fills 25, and an unclamped 1.5 asks for
    // 150, which the painter clips at the widget's edge.
    painter.fillRect(QRectF(inset.left(), inset.top(), inset.width() * level, inset.height()),
                     entryColor(entry, "levelColor"));
}

QString TitleBarLevelView::colorEntryKey() const
{
    return QStringLiteral("titleBarLevelView");
}

void TitleBarOnlyExpandedLevelView::setActive(bool active)
{
    if (active_ == active)
        return;
    active_ = active;
    update();
}

void TitleBarOnlyExpandedLevelView::paintEvent(QPaintEvent* event)
{
    // The level is still stored while inactive, so the bar is current as soon as the view is
    // active again.
    if (active_) {
        TitleBarLevelView::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), titleBarColorFor(this));
}
