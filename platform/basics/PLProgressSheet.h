#pragma once
// What work behind a progress sheet tells it, with no widget in sight: the models report through
// this, and whoever shows the sheet (a panel, with PLModalProgressSheet) makes it. Any thread.
#include <QString>

class PLProgressSheet {
public:
    virtual ~PLProgressSheet() = default;

    virtual void setTitleLabel(const QString& title) = 0;
    virtual void setTopLabel(const QString& text) = 0;
    virtual void setTopBarIndeterminate(bool indeterminate) = 0;
    // 0..1; NaN is ignored, other values are clamped.
    virtual void setTopBarValue(double value) = 0;
    // Closes the sheet with code; later calls do nothing.
    virtual void closeWithReturnCode(int code) = 0;
};
