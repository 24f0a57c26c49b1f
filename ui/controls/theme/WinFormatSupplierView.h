#pragma once
// A plain container that supplies the window theme ("unlocked" entry of the window colour
// dictionary) to the views inside it. It is a window-level supplier: it serves only views with no
// supplier of another kind anywhere above them. No state of its own. Main thread only.
#include "ui/controls/theme/FormatSupplier.h"

#include <QWidget>

class WinFormatSupplierView : public QWidget, public FormatSupplier {
    Q_OBJECT

public:
    explicit WinFormatSupplierView(QWidget* parent = nullptr);

    // The dictionary answered from (empty when the window dictionary has no "unlocked" entry).
    QVariantMap getRelevantColorDict() const;

    // ---- FormatSupplier
    QVariantMap textLabelAttribs() const override;   // "ModWindowColorLabelAttribs"
    QColor bgColor() const override;                 // "ModWindowColorBG"
    QColor bgColorAtPoint(const QPointF& point) override;   // bgColor wherever the point
    QVariantMap tableAttribs() const override;       // "tableAttribs"
    bool isWindowLevelFormatSupplier() const override { return true; }
};
