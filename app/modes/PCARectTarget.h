#pragma once
// What the rectangle pop-over edits, apart from its widgets: the target rectangle (y up), the
// handler told of every change, and the rules of its nudge buttons and number fields. The
// advanced output mode owns one and reuses it for every opening of the pop-over; the pop-over
// (app/modes/views) shows it.
// Main thread; the rectangle is stored and compared under a small lock, so reading it is safe
// from anywhere.
#include <QRectF>
#include <QString>

#include <functional>
#include <mutex>

class PCARectTarget {
public:
    // The six nudge controls: each moves the rectangle or one of its edges by a signed step.
    enum Control { MoveVert, MoveHoriz, ResizeTop, ResizeBottom, ResizeRight, ResizeLeft };
    enum Component { X, Y, Width, Height };
    using ChangedHandler = std::function<void(const QRectF&)>;

    QRectF targetRect() const;
    // Stores the rectangle; when it differs, the fields are told and then the handler.
    void setTargetRect(const QRectF& rect);
    void setTargetRectChangedHandler(ChangedHandler handler) { changedHandler_ = std::move(handler); }
    // Told after each change of the rectangle (the pop-over refreshes its fields).
    void setFieldsHandler(std::function<void()> handler) { fieldsHandler_ = std::move(handler); }

    // A nudge of `step` points on `control`.
    static QRectF nudgedRect(const QRectF& rect, Control control, double step);
    void segmentedControlUsed(Control control, double step);
    // A field's text ended editing. Text that is not a number reads as 0; an infinite or NaN
    // value changes nothing and returns false (the field shows the current value again).
    bool textFieldUsed(Component component, const QString& text);
    // "%d" of the component, cut toward zero.
    QString fieldText(Component component) const;
    static double component(const QRectF& rect, Component component);

private:
    mutable std::mutex lock_;   // rect_
    QRectF rect_{-1, -1, -1, -1};
    ChangedHandler changedHandler_;
    std::function<void()> fieldsHandler_;
};
