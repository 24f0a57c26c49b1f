#pragma once
// Theme format suppliers. No themed view stores colours or fonts of its own: it asks the nearest
// supplier above it (itself included) in the widget tree. Suppliers answer from the live, shared
// theme colour dictionaries on every call and keep no copy; a view that caches a value copies it
// when it applies the theme.
//
// Text-attribute dictionaries hold "NSFont" (QFont) and "NSColor" (QColor). The table-attribute
// dictionary holds "fill", "selection", "frame" (QColor) and "textAttribs" (text attributes).
// Every key is optional: a missing key leaves the matching aspect of a view as it was.
//
// Main thread only.
#include "platform/foundation/PLObserverToken.h"

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <vector>

class QWidget;

namespace ThemeKeys {
inline constexpr const char* kFont = "NSFont";
inline constexpr const char* kColor = "NSColor";
inline constexpr const char* kFill = "fill";
inline constexpr const char* kSelection = "selection";
inline constexpr const char* kFrame = "frame";
inline constexpr const char* kTextAttribs = "textAttribs";
} // namespace ThemeKeys

// Implemented by views (QWidgets or lightweight views) that hand out theme formats. Empty maps
// and invalid colours stand for "no entry".
class FormatSupplier {
public:
    virtual ~FormatSupplier() = default;
    virtual QVariantMap textLabelAttribs() const = 0;
    virtual QColor bgColor() const = 0;
    // `point` in the supplier's own widget coordinates. Non-const: a supplier may lay itself out
    // first to know what lies under the point.
    virtual QColor bgColorAtPoint(const QPointF& point) = 0;
    virtual QVariantMap tableAttribs() const = 0;
    // Window-level suppliers count only when no supplier of another kind is above a view.
    virtual bool isWindowLevelFormatSupplier() const { return false; }
};

// The supplier for `view`: the view itself or its nearest ancestor that is a supplier and not
// window-level; failing that, the nearest window-level one met on the way (the view included);
// else null. A null view answers null.
FormatSupplier* nearestFormatSupplier(QWidget* view);
// The widget a supplier found above `view` is (null when it is not a widget or there is none).
QWidget* nearestFormatSupplierWidget(QWidget* view);

// Tells `view` and its whole subtree that their supplier may have changed: every LazyTheming in
// the subtree marks its colours stale and asks its view to be displayed. Send it after moving or
// re-parenting views whose surroundings changed.
void formatSupplierMayHaveChanged(QWidget* view);

// YES when the focus widget of the view's window is the view or one of its descendants; NO when
// there is no focus widget or the window itself holds the focus.
bool hierarchyContainsFirstResponder(const QWidget* view);

// Lazy theming for one view. Made as a child of the view it themes; it keeps the needsColors flag:
// - set on creation, when the view moves to a new parent (its subtree is told too), when
//   formatSupplierMayHaveChanged reaches it and at the start of every theme application; setting
//   it asks the view to be displayed;
// - a redraw notification it observes applies the theme at once;
// - the view's next paint applies the theme first while the flag is set, or when the nearest
//   supplier is no longer the one last applied (an ancestor was moved: Qt tells only the widget
//   moved); the helper filters the view's paint event, so the view's own paintEvent sees the new
//   colours;
// - an application that finds a supplier clears the flag; one that finds none leaves it set, and
//   the view keeps its current colours until a later paint finds one.
class LazyTheming : public QObject {
    Q_OBJECT

public:
    // Reads what the view needs from the supplier (copying what it keeps).
    using Apply = std::function<void(FormatSupplier& supplier)>;

    // `notifications`: names of the redraw family the view follows (RedrawNotifications.h).
    LazyTheming(QWidget* view, const QStringList& notifications, Apply apply);
    ~LazyTheming() override;

    QWidget* view() const { return view_; }
    bool needsColors() const { return needsColors_; }
    // Marks the colours stale and asks the view to be displayed.
    void setNeedsColors();
    // Sets the flag, then reads the theme from the nearest supplier; answers whether one was found.
    bool applyTheme();
    // applyTheme when the flag is set; answers whether the colours are current.
    bool applyThemeIfNeeded();
    // An extra hook run whenever the flag is set by formatSupplierMayHaveChanged or a re-parenting
    // (views that restyle children or clear colours of their own).
    void setMayHaveChangedHook(std::function<void()> hook) { mayHaveChanged_ = std::move(hook); }

    // Called by formatSupplierMayHaveChanged.
    void formatSupplierMayHaveChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool applyFrom(FormatSupplier* supplier);

    QPointer<QWidget> view_;
    QPointer<QWidget> appliedFrom_;   // the supplier widget last applied, if it is a widget
    Apply apply_;
    std::function<void()> mayHaveChanged_;
    std::vector<PLObserverToken> observers_;
    bool needsColors_ = true;
    bool applying_ = false;
};
