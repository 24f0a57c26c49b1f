#pragma once
// Two of the three usage metrics side by side: a graph at each end and two lines of text
// between them (the left metric's percentage and name on top, the right one's name and
// percentage below), drawn in the pixel font or a given font. A click on either graph opens a
// menu that changes that side's metric; the pair is saved in the user defaults under its key.
// HWUsagePairStatusItem shows the view in the desktop's tray where there is one, else in a small
// frameless window at the top right of the screen. Main thread.
#include "analysis/HWUsageMeterView.h"

#include <QFont>
#include <QImage>
#include <QPointer>

#include <optional>

class QMenu;
class QSystemTrayIcon;

class HWUsagePairView : public HWUsageMeterView {
    Q_OBJECT
public:
    // Key "HWUsagePairVC".
    explicit HWUsagePairView(QWidget* parent = nullptr);
    HWUsagePairView(const QString& defaultsKey, QWidget* parent);

    QString defaultsKey() const { return key_; }
    // Keeps it and restores the pair saved under it.
    void setDefaultsKey(const QString& key);
    HWUsageMetric leftMetric() const { return left_; }
    HWUsageMetric rightMetric() const { return right_; }
    // Values outside 0..2 are ignored; the other side's metric swaps the two.
    void setLeftMetric(HWUsageMetric metric);
    void setRightMetric(HWUsageMetric metric);
    // None: the pixel font.
    std::optional<QFont> textFont() const { return font_; }
    void setTextFont(const std::optional<QFont>& font);
    // 0 follows the screen.
    void setScaleOverride(int scale);
    int scale() const { return scale_; }
    QImage currentImage() const { return image_; }
    double fieldWidth() const { return fieldWidth_; }
    double nameWidth() const { return nameWidth_; }
    double textWidth() const { return textWidth_; }
    // 0 left, 1 right, nothing between the graphs (in view points).
    std::optional<int> sideAt(const QPointF& point) const;
    // The side's menu, "CPU", "GPU", "RAM", the shown metrics checked; the caller owns it.
    QMenu* makeSideMenu(int side);

signals:
    void leftMetricChanged();
    void rightMetricChanged();
    void imageChanged();

protected:
    void render() override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void setUp(const QString& key);
    void restore();
    void save();
    void setMetrics(HWUsageMetric left, HWUsageMetric right);
    void layOut();
    void makeBitmap();
    double widthOf(const QString& text) const;
    void drawText(const QString& text, double x, bool topLine);

    QString key_;
    HWUsageMetric left_ = 0;
    HWUsageMetric right_ = 1;
    std::optional<QFont> font_;
    QImage bitmap_;
    int scale_ = 1;
    int scaleOverride_ = 0;
    QImage image_;
    double fieldWidth_ = 0, nameWidth_ = 0, wordGap_ = 0, textWidth_ = 0;
    QPointer<QMenu> openMenu_;
};

class HWUsagePairStatusItem : public QObject {
    Q_OBJECT
public:
    // A pair view with key "HWUsagePairStatusItem".
    HWUsagePairStatusItem();
    explicit HWUsagePairStatusItem(HWUsagePairView* view);   // takes the view
    ~HWUsagePairStatusItem() override;

    HWUsagePairView* pairView() const { return view_; }
    // The tray icon; null where the desktop has no tray.
    QSystemTrayIcon* statusItem() const { return tray_; }
    // The frameless window holding the view; null in the tray.
    QWidget* window() const { return window_; }

private:
    void fitWindow();
    void openTrayMenu();

    QPointer<HWUsagePairView> view_;
    QSystemTrayIcon* tray_ = nullptr;
    QWidget* window_ = nullptr;
};
