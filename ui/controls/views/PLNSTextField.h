#pragma once
// The themed text field: a line edit whose action runs when editing ends (return, leaving the field
// or Escape) and the text changed. It takes its text colour and font from the nearest theme
// supplier, colours its own editing (Qt's line edit is its own field editor) from the same theme,
// and draws its focus ring as an overlay on top of its window, so that the views around it never
// cut the ring off; the ring follows the field while any ancestor moves, resizes or scrolls.
// Main thread only (ring state and layout hop to the main thread when asked elsewhere).
#include "ui/controls/theme/FocusRing.h"

#include <QColor>
#include <QLineEdit>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QRectF>

#include <functional>

class FormatSupplier;
class LazyTheming;

class PLNSTextField : public QLineEdit {
    Q_OBJECT

public:
    using Action = std::function<void(PLNSTextField* sender)>;

    explicit PLNSTextField(QWidget* parent = nullptr);
    ~PLNSTextField() override;

    QString stringValue() const { return text(); }
    // A null string shows an empty field.
    virtual void setStringValue(const QString& value);
    // The text as a number; 0 when it does not read as a finite one.
    double doubleValue() const;
    void setDoubleValue(double value);
    void setAction(Action action) { action_ = std::move(action); }
    QString uiItemDescription() const { return uiItemDescription_; }
    void setUIItemDescription(const QString& description) { uiItemDescription_ = description; }
    // "<ClassName \"text\">"
    virtual QString description() const;

    void prepareToBeDeleted() { deleted_ = true; }
    bool deleted() const { return deleted_; }
    // YES from the first change the user makes until editing ends: inspectors leave the text of
    // such a field alone.
    bool editing() const { return editing_; }
    // YES while the ring shows: the window is active, the field (or a child of it) has the focus
    // and the field is editable. (QWidget::hasFocus is the plain keyboard focus.)
    bool hasFocusFlag() const { return hasFocus_; }
    void setHasFocus(bool hasFocus);

    // With overrideColor set and an overridden colour given, that colour replaces the theme's text
    // colour at the next theme reading (setting either does not read the theme).
    bool overrideColor() const { return overrideColor_; }
    void setOverrideColor(bool override) { overrideColor_ = override; }
    QColor overriddenColor() const { return overriddenColor_; }
    void setOverriddenColor(const QColor& color) { overriddenColor_ = color; }

    FocusRingLayer* focusRingLayer() const { return focusRingLayer_.data(); }
    QWidget* focusRingHostView() const { return focusRingHostView_.data(); }
    // The field's bounds at the last ring layout.
    QRectF focusRingLayerRect() const { return focusRingLayerRect_; }
    // The corner radius handed to the ring layout for the field's current size.
    virtual double focusRingCornerRadius() const;

    bool needsColors() const;
    // Re-reads the theme now (the redraw notifications do the same).
    void redrawNotification();

signals:
    void hasFocusChanged(bool hasFocus);

protected:
    // What the field takes from its supplier; subclasses replace it.
    virtual void applyTheme(FormatSupplier& supplier);
    // The text colour and font of the label attributes; `useOverride`: the overridden colour wins.
    void applyLabelAttributes(FormatSupplier& supplier, bool useOverride);
    // The theme's "selection" as the ring's stroke.
    void applyRingColor(FormatSupplier& supplier);
    void setTextColor(const QColor& color);

    // How the field colours its editing when it gets the focus: the cell name its log line gives
    // and whether table text attributes come first.
    struct FieldEditorSetUp {
        const char* cellName;
        bool preferTableText;
    };
    virtual FieldEditorSetUp fieldEditorSetUp() const { return {"PLNSTextFieldCell", false}; }
    // The ring rectangle in the host's coordinates (the field grown by 1 point).
    virtual QRectF focusRingRect(const QWidget* host) const;

    // Runs the action when the text differs from the one last set or sent.
    void sendActionIfChanged();
    // Runs the action with the current text, changed or not.
    void sendAction();
    LazyTheming* theming() const { return theming_; }
    bool isEditable() const { return !isReadOnly() && isEnabled(); }

    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    // Recomputes the focus flag from the window, the first responder and editability; a kind
    // that must keep its focus meanwhile skips it.
    virtual void _updateFocus();

private:
    void _setupFocusRingLayer();
    void _scheduleFocusCheck();
    void _fieldEditorDetached();
    void _updateFocusRingState();
    void _updateFocusRingPath();
    void _updateFocusRingHost();
    void _removeAncestorObservers();
    void _updateAncestorObservers();
    void _setUpFieldEditorAttributes();
    bool _isObservedAncestor(const QObject* object) const;

    Action action_;
    QString lastSent_;
    QString uiItemDescription_;
    LazyTheming* theming_ = nullptr;
    QPointer<FocusRingLayer> focusRingLayer_;
    QPointer<QWidget> focusRingHostView_;
    QList<QPointer<QWidget>> observedAncestors_;
    QList<QMetaObject::Connection> scrollConnections_;
    QRectF focusRingLayerRect_;
    QColor overriddenColor_;
    QColor ringColor_;
    bool overrideColor_ = false;
    bool deleted_ = false;
    bool editing_ = false;
    bool hasFocus_ = false;
};
