/*
 * Joins a Qt line edit to three things: an action run at the end of editing, colours read from a
 * theme supplier, and a ring widget that lives in another widget, its host. Typing and focus
 * events set the editing mark and start a short timer, and the check behind it decides whether the
 * ring shows. The ring cannot rely on the field's own geometry, because it is laid out in the
 * host's coordinates. The field therefore watches the widgets between itself and the host, and
 * lays the ring out again when one of them changes. Reparenting and showing choose the host anew,
 * and until a host is found the layout calls return without effect.
 */
#include "ui/controls/views/PLNSTextField.h"

#include "platform/foundation/MainThread.h"
#include "platform/foundation/PLLogRepeats.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/models/ThemeColorStore.h"
#include "ui/controls/theme/FocusRing.h"
#include "ui/controls/theme/FormatSupplier.h"
#include "ui/controls/views/FieldEditorColors.h"

#include <QAbstractScrollArea>
#include <QFont>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTimer>

#include <cmath>

namespace {
// Focus checks wait for the platform to settle who has the focus.
constexpr int kFocusCheckDelayMs = 10;
} // namespace

PLNSTextField::PLNSTextField(QWidget* parent) : QLineEdit(parent)
{
    // The action goes first, so while it runs `editing()` still answers true.
    connect(this, &QLineEdit::editingFinished, this, [this] {
        sendActionIfChanged();
        _fieldEditorDetached();
    });
    // `textEdited` is emitted for the user's changes but not for `setText`, so filling the field
    // from code does not mark it as being edited.
    connect(this, &QLineEdit::textEdited, this, [this] {
        editing_ = true;
        _scheduleFocusCheck();
    });
    theming_ = new LazyTheming(this,
                               {QString::fromLatin1(RedrawNotifications::kLabels), QString::fromLatin1(RedrawNotifications::kButtons),
                                QString::fromLatin1(RedrawNotifications::kTables)},
                               [this](FormatSupplier& supplier) { applyTheme(supplier); });
    _setupFocusRingLayer();
}

PLNSTextField::~PLNSTextField()
{
    if (!deleted_)
        prepareToBeDeleted();
    _removeAncestorObservers();
    // The ring is a child of its host, not of the field, so it would stay behind in the window. If
    // the host went first and took the ring with it, the `QPointer` is null and the delete does
    // nothing.
    delete focusRingLayer_.data();
}

QString PLNSTextField::description() const
{
    return QStringLiteral("<%1 \"%2\">").arg(QLatin1String(metaObject()->className()), stringValue());
}

void PLNSTextField::setStringValue(const QString& value)
{
    const QString v = value.isNull() ? QString(QLatin1String("")) : value;
    // Recorded before `setText`, whose `textChanged` signal runs its slots at once: they already
    // find the value counted as sent, and a later end of editing does not run the action for it.
    lastSent_ = v;
    setText(v);
}

double PLNSTextField::doubleValue() const
{
    bool ok = false;
    const double v = text().trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

void PLNSTextField::setDoubleValue(double value)
{
    // A value that is not finite empties the field. `QString::number` writes up to six significant
    // digits, so 1920.0 shows as "1920".
    setStringValue(std::isfinite(value) ? QString::number(value) : QString());
}

void PLNSTextField::sendActionIfChanged()
{
    // Return, leaving the field and Escape all end editing; one change acts once.
    if (text() != lastSent_)
        sendAction();
}

void PLNSTextField::sendAction()
{
    // Stored before the action runs. If the action moves the focus, say by opening a dialog, the
    // `editingFinished` that follows compares equal and does not run it a second time.
    lastSent_ = text();
    if (action_)
        action_(this);
}

bool PLNSTextField::needsColors() const
{
    return theming_->needsColors();
}

void PLNSTextField::redrawNotification()
{
    theming_->applyTheme();
}

// ---- theme

void PLNSTextField::applyTheme(FormatSupplier& supplier)
{
    applyLabelAttributes(supplier, true);
    applyRingColor(supplier);
    // The theme's text colour is meant for the theme's background: on Qt's default white base a
    // light theme text would be unreadable.
    const QColor bg = supplier.bgColor();
    // A supplier without a background leaves the current base colour in place.
    if (bg.isValid()) {
        // Copied after `applyLabelAttributes` has stored its text colour; a copy taken earlier
        // would put the old text colour back.
        QPalette pal = palette();
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            pal.setColor(group, QPalette::Base, bg);
        setPalette(pal);
    }
    update();
}

void PLNSTextField::applyLabelAttributes(FormatSupplier& supplier, bool useOverride)
{
    const QVariantMap attribs = supplier.textLabelAttribs();
    // A missing entry converts to an invalid colour, which is skipped below, so the present text
    // colour stays. The override still applies in that case, since it is tested on its own.
    QColor color = attribs.value(QLatin1String(ThemeKeys::kColor)).value<QColor>();
    if (useOverride && overrideColor_ && overriddenColor_.isValid())
        color = overriddenColor_;
    if (color.isValid())
        setTextColor(color);
    const QVariant font = attribs.value(QLatin1String(ThemeKeys::kFont));
    if (font.isValid() && font.canConvert<QFont>())
        setFont(font.value<QFont>());
}

void PLNSTextField::applyRingColor(FormatSupplier& supplier)
{
    const QColor selection = supplier.tableAttribs().value(QLatin1String(ThemeKeys::kSelection)).value<QColor>();
    if (!selection.isValid())
        return;
    // Kept in the field as well as in the ring: the ring can be destroyed with its host, and
    // `_setupFocusRingLayer` gives this colour to the next one.
    ringColor_ = selection;
    if (focusRingLayer_)
        focusRingLayer_->setStrokeColor(selection);
}

void PLNSTextField::setTextColor(const QColor& color)
{
    QPalette pal = palette();
    // The disabled group is left out, so a disabled field keeps the palette's own greyed text.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Text, color);
        pal.setColor(group, QPalette::WindowText, color);
    }
    setPalette(pal);
}

void PLNSTextField::_setUpFieldEditorAttributes()
{
    const FieldEditorSetUp setUp = fieldEditorSetUp();
    FormatSupplier* supplier = nearestFormatSupplier(this);
    if (!supplier) {
        PLLogRepeats::shared().logLine(QByteArray("field editor without supplier ") + setUp.cellName,
                                       QStringLiteral("ERR: -[%1 setUpFieldEditorAttributes:], format supplier nil, controlView is %2")
                                           .arg(QLatin1String(setUp.cellName), description())
                                           .toUtf8());
        return;
    }
    ApplyFormatSupplierColorsToFieldEditor(supplier, this, setUp.preferTableText);
}

// ---- focus

void PLNSTextField::setHasFocus(bool hasFocus)
{
    // Repeated checks end here, so the signal marks real changes only. The flag is stored before
    // the ring is updated because `_updateFocusRingState` reads it, and the signal comes last so
    // that its receivers see the new state.
    if (hasFocus == hasFocus_)
        return;
    hasFocus_ = hasFocus;
    _updateFocusRingState();
    update();
    emit hasFocusChanged(hasFocus);
}

void PLNSTextField::_updateFocus()
{
    QWidget* w = window();
    setHasFocus(w && w->isActiveWindow() && hierarchyContainsFirstResponder(this) && isEditable());
}

void PLNSTextField::_scheduleFocusCheck()
{
    // Several checks may be pending at once; each reads the state afresh when it fires, and
    // `setHasFocus` drops the repeats. With the field as context object, a timer still waiting
    // when the field is destroyed does not fire.
    QTimer::singleShot(kFocusCheckDelayMs, this, [this] { _updateFocus(); });
}

void PLNSTextField::_fieldEditorDetached()
{
    editing_ = false;
    _scheduleFocusCheck();
}

void PLNSTextField::focusInEvent(QFocusEvent* event)
{
    _scheduleFocusCheck();
    if (isEditable())
        _setUpFieldEditorAttributes();
    QLineEdit::focusInEvent(event);
}

void PLNSTextField::focusOutEvent(QFocusEvent* event)
{
    _scheduleFocusCheck();
    // The base class may emit `editingFinished`, which runs the action and clears `editing_`. It
    // does not when a validator rejects the text, so the check below ends the editing state in
    // that case, without the action.
    QLineEdit::focusOutEvent(event);
    // The editing colours were the field editor's; the field shows its own again.
    if (editing_)
        _fieldEditorDetached();
    // Read outright, because `focusInEvent` changes colours without calling `setNeedsColors`.
    theming_->applyTheme();
}

void PLNSTextField::keyPressEvent(QKeyEvent* event)
{
    // Escape with a modifier held falls through to the line edit.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Ends editing, keeping the text, and leaves the window with nothing focused.
        sendActionIfChanged();
        // For a focused field this runs `focusOutEvent` before it returns, and that normally
        // clears `editing_`. The test after it serves a field that got the key without having the
        // focus.
        clearFocus();
        if (editing_)
            _fieldEditorDetached();
        // Accepted, so the key does not travel on to the parents, where a `QDialog` would close on
        // it.
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void PLNSTextField::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    switch (event->type()) {
    case QEvent::ActivationChange:
        _updateFocus();
        break;
    case QEvent::EnabledChange:
    case QEvent::ReadOnlyChange:
        _scheduleFocusCheck();
        break;
    default:
        break;
    }
}

// ---- the ring

void PLNSTextField::_setupFocusRingLayer()
{
    focusRingLayer_ = MakeFocusRingLayer(true);
    focusRingLayer_->lineWidth = 2;
    if (focusRingLayer_->shadow)
        focusRingLayer_->shadow->lineWidth = 2;
    if (ringColor_.isValid())
        focusRingLayer_->setStrokeColor(ringColor_);
    // Null until the next layout, so `focusRingLayerRect()` does not report bounds that belonged
    // to an earlier ring.
    focusRingLayerRect_ = QRectF();
    _updateFocusRingPath();
    _updateFocusRingState();
}

void PLNSTextField::_updateFocusRingState()
{
    if (!isMainThread()) {
        // The `QPointer` covers a field deleted before the main thread gets to the call. The focus
        // flag is read there, not captured here, so the ring gets the latest state.
        QPointer<PLNSTextField> self(this);
        runOnMain([self] {
            if (self)
                self->_updateFocusRingState();
        });
        return;
    }
    if (!focusRingLayer_)
        return;
    SetFocusRingLayerShown(focusRingLayer_, hasFocus_);
    // A hidden ring costs its host's repaints nothing; a window may hold many fields.
    if (focusRingLayer_->parentWidget()) {
        // Done only for a ring with a parent: showing a parentless widget would open it as a
        // window of its own.
        focusRingLayer_->setVisible(hasFocus_);
        if (hasFocus_)
            focusRingLayer_->raise();   // over views added to the host since
    }
    update();
}

// Capped at half the height, where the ends become half circles. At height 20 a theme radius of 3
// gives 3 and 50 gives 10. No entry, at whichever level it is missing, gives square corners; an
// entry that is not a finite number gives the half height.
double PLNSTextField::focusRingCornerRadius() const
{
    const double half = height() / 2.0;
    const QVariant radius = ThemeColorStore::buttonColorDict()
                                .value(QStringLiteral("selected")).toMap()
                                .value(QStringLiteral("unsync")).toMap()
                                .value(QStringLiteral("radius"));
    if (!radius.isValid())
        return 0;
    bool ok = false;
    const double r = radius.toDouble(&ok);
    if (!ok || !std::isfinite(r))
        return half;
    return std::min(r, half);
}

// `mapTo` needs the host to be an ancestor, which `_updateFocusRingPath` checks first. A 120 by 22
// field at (10, 10) in its host gives (9, 9, 122, 24).
QRectF PLNSTextField::focusRingRect(const QWidget* host) const
{
    const QRectF bounds(host == this ? QPointF(0, 0) : QPointF(mapTo(host, QPoint(0, 0))), QSizeF(size()));
    return bounds.adjusted(-1, -1, 1, 1);
}

void PLNSTextField::_updateFocusRingPath()
{
    if (!isMainThread()) {
        QPointer<PLNSTextField> self(this);
        runOnMain([self] {
            if (self)
                self->_updateFocusRingPath();
        });
        return;
    }
    QWidget* host = focusRingHostView_.data();
    if (!focusRingLayer_ || !host)
        return;
    if (host != this && !host->isAncestorOf(this)) {
        // An ancestor left the host's window before its ParentChange reached us.
        _updateFocusRingHost();
        // `_updateFocusRingHost` lays the ring out itself when it finds a host, so nothing is left
        // to do.
        return;
    }
    theming_->applyThemeIfNeeded();
    // A QWidget host measures y downward: flipped.
    const QRectF frame = host == this ? QRectF(rect()) : QRectF(host->rect());
    UpdateFocusRingLayerPath(focusRingLayer_, true, 2, focusRingCornerRadius(), focusRingRect(host), frame);
    focusRingLayerRect_ = QRectF(rect());
}

void PLNSTextField::_updateFocusRingHost()
{
    QWidget* host = findCustomFocusRingHostView(this, true);
    // The host is unchanged and still holds the ring, so a new layout is enough. After the field
    // itself was reparented this does not match, because `event` has cleared the host.
    if (host && host == focusRingHostView_.data() && focusRingLayer_ && focusRingLayer_->parentWidget() == host) {
        _updateFocusRingPath();
        return;
    }
    if (!focusRingLayer_)   // its host went away with it
        _setupFocusRingLayer();
    // Taken off the old host first. With no new host the ring stays parentless and hidden, and
    // `_updateAncestorObservers` merely drops the old filters.
    focusRingLayer_->setParent(nullptr);
    focusRingHostView_ = host;
    if (host) {
        insertFocusRingLayer(this, focusRingLayer_, host, true);
        _updateFocusRingPath();
    }
    _updateAncestorObservers();
    // `setParent` hides a widget, so a field that keeps its focus across a change of host needs
    // this to show its ring again.
    _updateFocusRingState();
}

void PLNSTextField::_removeAncestorObservers()
{
    for (const QPointer<QWidget>& w : std::as_const(observedAncestors_))
        if (w)
            w->removeEventFilter(this);
    observedAncestors_.clear();
    for (const QMetaObject::Connection& c : std::as_const(scrollConnections_))
        disconnect(c);
    scrollConnections_.clear();
}

void PLNSTextField::_updateAncestorObservers()
{
    _removeAncestorObservers();
    QWidget* host = focusRingHostView_.data();
    if (!host || host == this)
        return;
    // Runs up to and including the host. The field's own moves and resizes arrive through its
    // event handlers, so it is not in the list.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        w->installEventFilter(this);
        observedAncestors_.append(w);
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
            for (QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()})
                if (bar)
                    scrollConnections_.append(connect(bar, &QScrollBar::valueChanged, this, [this] { _updateFocusRingPath(); }));
        }
        if (w == host)
            break;
    }
}

bool PLNSTextField::_isObservedAncestor(const QObject* object) const
{
    for (const QPointer<QWidget>& w : observedAncestors_)
        if (w.data() == object)
            return true;
    return false;
}

bool PLNSTextField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != this && _isObservedAncestor(watched)) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::LayoutRequest:
            _updateFocusRingPath();
            break;
        // Put off to the event loop, since choosing the host removes and reinstalls filters, among
        // them the one now delivering this event.
        case QEvent::ParentChange:
            // An ancestor moved elsewhere, perhaps into another window.
            QTimer::singleShot(0, this, [this] { _updateFocusRingHost(); });
            break;
        default:
            break;
        }
    }
    return QLineEdit::eventFilter(watched, event);
}

bool PLNSTextField::event(QEvent* event)
{
    switch (event->type()) {
    // Sent while the old parent is still in place. Taking the ring off now keeps it from being
    // destroyed with the old host, and clearing the host makes the next `_updateFocusRingHost` go
    // through the full change.
    case QEvent::ParentAboutToChange:
        _removeAncestorObservers();
        if (focusRingLayer_)
            focusRingLayer_->setParent(nullptr);
        focusRingHostView_ = nullptr;
        break;
    case QEvent::ParentChange: {
        const bool handled = QLineEdit::event(event);
        // The new parents may lead to another supplier, so the colours already read no longer
        // count.
        theming_->setNeedsColors();
        _updateFocusRingHost();
        update();
        return handled;
    }
    case QEvent::Show: {
        // A window gets its native handle when it is first shown: only then can the ring be hosted.
        const bool handled = QLineEdit::event(event);
        _updateFocusRingHost();
        return handled;
    }
    default:
        break;
    }
    return QLineEdit::event(event);
}

void PLNSTextField::moveEvent(QMoveEvent* event)
{
    QLineEdit::moveEvent(event);
    _updateFocusRingPath();
}

void PLNSTextField::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    _updateFocusRingPath();
}
