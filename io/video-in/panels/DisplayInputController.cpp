/*
 * Fills a pop-up with a display input's format titles and hands the user's pick back to the input
 * by title. The input owns the choice: picks, loaded snapshots and screen notifications all end in
 * refresh(), which rebuilds the list from what the input then reports. Teardown takes back the
 * observers before the base class lets go.
 */
#include "io/video-in/panels/DisplayInputController.h"

#include "io/video-in/DisplayInput.h"
#include "platform/foundation/NotificationCenter.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

DisplayInputController::DisplayInputController(const std::shared_ptr<DisplayInput>& input) : LiveInputControllerOf(input, QStringLiteral("Unknown Display Input"))
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("displayInputController"));
    auto* row = new QHBoxLayout(view);
    row->setContentsMargins(6, 4, 6, 4);
    row->addWidget(new QLabel(QStringLiteral("Resolution:"), view));
    formatPUB_ = new QComboBox(view);
    formatPUB_->setObjectName(QStringLiteral("displayInputFormatPUB"));
    row->addWidget(formatPUB_, 1);
    view->adjustSize();
    setContentView(view);
    // activated fires for the user's picks only, not when refresh() sets the index.
    QObject::connect(formatPUB_, &QComboBox::activated, formatPUB_, [this](int i) { formatPUBUsed(i); });

    // A screen change may change the entries; the pop-up follows the input's choice.
    auto& nc = NotificationCenter::defaultCenter();
    QPointer<QComboBox> guard = formatPUB_;
    auto again = [this, guard](const PLNotification&) {
        if (guard)
            refresh();
    };
    tokens_[0] = nc.addMainThreadObserver(DisplayInputDevicesReloaded, nullptr, again);
    tokens_[1] = nc.addMainThreadObserver(kDisplayInputRunningChangedNotification, nullptr, again);
}

DisplayInputController::~DisplayInputController()
{
    prepareToBeDeleted();
}

void DisplayInputController::refresh()
{
    const auto in = refreshTitle();
    if (!in || !formatPUB_)
        return;
    // Clearing and refilling moves the current index several times; listeners on the pop-up hear
    // none of it.
    const QSignalBlocker quiet(formatPUB_);
    formatPUB_->clear();
    for (const auto& e : in->formats())
        formatPUB_->addItem(e.title);
    // A title no longer in the list gives -1 from findText, which leaves the pop-up with nothing
    // selected.
    formatPUB_->setCurrentIndex(formatPUB_->findText(in->selectedFormatTitle()));
}

void DisplayInputController::formatPUBUsed(int index)
{
    const auto in = videoInput();
    if (deleted() || !in || !formatPUB_ || index < 0 || index >= formatPUB_->count())
        return;
    in->selectFormat(formatPUB_->itemText(index));
    refresh();
}

QVariantMap DisplayInputController::createSnapshot()
{
    const auto in = videoInput();
    return in ? in->createControllerSnapshot() : QVariantMap();
}

void DisplayInputController::loadSnapshot(const QVariantMap& snapshot)
{
    if (const auto in = videoInput())
        in->loadControllerSnapshot(snapshot);
    refresh();
}

void DisplayInputController::prepareToBeDeleted()
{
    if (deleted())
        return;
    // exchange zeroes each token as it is removed, so none can be removed twice.
    for (auto& t : tokens_)
        if (t)
            NotificationCenter::defaultCenter().removeObserver(std::exchange(t, 0));
    LiveInputController::prepareToBeDeleted();
}
