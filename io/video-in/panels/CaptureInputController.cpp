#include "io/video-in/panels/CaptureInputController.h"

#include "io/video-in/CaptureInput.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

namespace {

int rank(uint32_t pixelFormat)
{
    if (pixelFormat == kPLPixelFormatUYVY)
        return 2;
    return pixelFormat == kPLPixelFormatBGRA || pixelFormat == kPLPixelFormatRGBA ? 1 : 0;
}

} // namespace

QList<PLCaptureFormat> CaptureInputController::menuFormats(const QList<PLCaptureFormat>& formats)
{
    QList<PLCaptureFormat> kept;
    for (const auto& f : formats) {
        const auto same = std::find_if(kept.begin(), kept.end(), [&](const PLCaptureFormat& k) { return k.width == f.width && k.height == f.height; });
        if (same == kept.end())
            kept.append(f);
        else if (rank(same->pixelFormat) > rank(f.pixelFormat))
            *same = f;
    }
    std::stable_sort(kept.begin(), kept.end(), [](const PLCaptureFormat& a, const PLCaptureFormat& b) {
        return a.width != b.width ? a.width > b.width : a.height > b.height;
    });
    return kept;
}

CaptureInputController::CaptureInputController(const std::shared_ptr<CaptureInput>& input) : LiveInputControllerOf(input, QStringLiteral("Unknown Capture Input"))
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("captureInputController"));
    auto* row = new QHBoxLayout(view);
    row->setContentsMargins(6, 4, 6, 4);
    row->addWidget(new QLabel(QStringLiteral("Resolution:"), view));
    formatPUB_ = new QComboBox(view);
    formatPUB_->setObjectName(QStringLiteral("captureInputFormatPUB"));
    row->addWidget(formatPUB_, 1);
    smoothFPSToggle_ = new QCheckBox(QStringLiteral("Smooth FPS"), view);
    smoothFPSToggle_->setObjectName(QStringLiteral("captureInputSmoothFPSToggle"));
    row->addWidget(smoothFPSToggle_);
    view->adjustSize();
    setContentView(view);
    QObject::connect(formatPUB_, &QComboBox::activated, formatPUB_, [this](int i) { formatPUBUsed(i); });
    QObject::connect(smoothFPSToggle_, &QCheckBox::clicked, smoothFPSToggle_, [this] { smoothFPSToggleUsed(); });
    if (input)
        formats_ = menuFormats(input->device().formats);
    for (const auto& f : formats_)
        formatPUB_->addItem(QStringLiteral("%1 x %2").arg(f.width).arg(f.height));
}

void CaptureInputController::refresh()
{
    const auto in = refreshTitle();
    if (!in || !formatPUB_)
        return;
    const auto current = in->videoDeviceFormat();
    const auto at = std::find_if(formats_.begin(), formats_.end(), [&](const PLCaptureFormat& f) { return f.width == current.width && f.height == current.height; });
    const QSignalBlocker quiet(formatPUB_);
    formatPUB_->setCurrentIndex(at == formats_.end() ? -1 : int(at - formats_.begin()));
    smoothFPSToggle_->setChecked(in->smoothFPS());
}

void CaptureInputController::formatPUBUsed(int index)
{
    const auto in = videoInput();
    if (deleted() || !in || index < 0 || index >= formats_.size())
        return;
    in->setVideoDeviceFormat(formats_[index]);
    refresh();
}

void CaptureInputController::smoothFPSToggleUsed()
{
    const auto in = videoInput();
    if (deleted() || !in)
        return;
    in->setSmoothFPS(smoothFPSToggle_->isChecked());
    refresh();
}
