#pragma once
// A rectangle that readers copy without a lock and without ever waiting for a writer (a render
// pass reads it many times per frame, and a writer may be preempted mid-store).
#include "platform/basics/PLSeqSlots.h"

#include <QRectF>

class PLAtomicRect {
public:
    explicit PLAtomicRect(const QRectF& r = QRectF()) : slots_(Value{r.x(), r.y(), r.width(), r.height()}) {}
    PLAtomicRect(const PLAtomicRect&) = delete;
    PLAtomicRect& operator=(const PLAtomicRect&) = delete;

    // Any thread, a real-time one too.
    QRectF load() const
    {
        const Value v = slots_.load();
        return QRectF(v.x, v.y, v.width, v.height);
    }
    // Any thread but a real-time one (a writer may wait for another's store).
    void store(const QRectF& r) { slots_.store(Value{r.x(), r.y(), r.width(), r.height()}); }

private:
    struct Value {
        double x = 0, y = 0, width = 0, height = 0;
    };
    PLSeqSlots<Value> slots_;
};
