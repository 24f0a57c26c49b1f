#pragma once
// The placeholder where Core Image or Quartz Composer content is switched off: with the content
// switched off (type 2) a red fill and a two-line label, with a caution (type 1) the caution sign.
// The label is made only if the type is 2 when the view is made. The type itself lives in
// CIQCWarning (ui/controls/models), which widget-free code reads too.
// Main thread only.
#include <QPointer>
#include <QWidget>

#include <mutex>

class PLNSTextLabel;

class CIQCWarningView : public QWidget {
public:
    static constexpr const char* kDisabledText = "* Disabled *\rInfo in \"Rendering\" Preferences";

    explicit CIQCWarningView(QWidget* parent = nullptr);

    static int warningType();
    static void setWarningType(int type);

    PLNSTextLabel* tf() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void generalInit();

    mutable std::mutex tfLock_;
    QPointer<PLNSTextLabel> tf_;
};
