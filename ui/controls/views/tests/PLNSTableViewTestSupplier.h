/*
 * Serves fixed theme maps and one background colour out of public members that the getters return
 * as they stand, so a test changes a map directly and the next call sees it.
 */
#pragma once
// A supplier whose table attributes the test sets, and a shown window holding it.
#include "ui/controls/theme/FormatSupplier.h"

#include <QFont>
#include <QWidget>

class TableTestSupplier : public QWidget, public FormatSupplier {
public:
    TableTestSupplier()
    {
        resize(400, 300);
        table = {{"fill", QColor::fromRgbF(0.2f, 0.2f, 0.2f, 1)},
                 {"selection", QColor(66, 98, 158)},
                 {"frame", QColor(78, 78, 84)},
                 {"textAttribs", QVariantMap{{"NSColor", QColor(Qt::black)}, {"NSFont", QFont("DejaVu Sans", 10)}}}};
        labels = {{"NSColor", QColor(Qt::white)}, {"NSFont", QFont("DejaVu Sans", 9)}};
    }
    QVariantMap textLabelAttribs() const override { return labels; }
    QColor bgColor() const override { return bg; }
    // The point is ignored: one colour answers for the whole window.
    QColor bgColorAtPoint(const QPointF&) override { return bg; }
    QVariantMap tableAttribs() const override { return table; }

    QVariantMap table;
    QVariantMap labels;
    QColor bg = QColor(44, 44, 47);
};
