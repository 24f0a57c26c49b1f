#pragma once
// A label whose text colour can override the theme: with an alternate colour set that colour is
// shown across theme changes; without one the theme's label colour is. Main thread only.
#include "ui/controls/views/PLNSTextLabel.h"

class PLNSColoredTextLabel : public PLNSTextLabel {
    Q_OBJECT

public:
    explicit PLNSColoredTextLabel(QWidget* parent = nullptr);
    explicit PLNSColoredTextLabel(const QString& text, QWidget* parent = nullptr);

    QColor altColor() const { return altColor_; }
    // An invalid colour clears it. A different colour marks the theme stale (read again at the next
    // paint); an equal one changes nothing.
    void setAltColor(const QColor& color);

protected:
    void applyTheme(FormatSupplier& supplier) override;

private:
    QColor altColor_;
};
