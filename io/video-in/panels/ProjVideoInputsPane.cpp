/*
 * Builds and runs a tab that lists video inputs of one chosen kind and edits the selected one. A
 * kind change, a notification or a tab refresh leads to reloadData(), which rebuilds rows_ and the
 * table, restores the selection by object identity, then has selectionChanged() load the lower
 * controls. User edits travel the other way, from a control's signal to the selected input. Both
 * directions share reloading_: while it is set, handlers that also fire on programmatic changes
 * must not write back or inspect. rows_ and the table run in parallel, so a table row number
 * indexes both.
 */
#include "io/video-in/panels/ProjVideoInputsPane.h"

#include "app/services/ApplicationSeams.h"
#include "io/video-in/CaptureInput.h"
#include "io/video-in/DisplayInput.h"
#include "io/video-in/ProjVideoInputs.h"
#include "io/video-in/WindowInput.h"
#include "io/video-in/WindowVidInputsCtrlr.h"
#include "io/video-in/panels/CaptureInputController.h"
#include "io/video-in/panels/CaptureInputSoundPopUp.h"
#include "io/video-in/panels/DisplayInputController.h"
#include "io/video-in/panels/WindowInputController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Values are positions in the typeButton_ list, so reordering its items means changing these too.
// Positions 2 and 4 have no enumerator, and rowsForKind() gives an empty list for them.
enum Kind { CaptureKind = 0, WindowKind = 1, DisplayKind = 3 };

// setRange() also clamps values set from code: with a max of 16384, setValue(20000) shows 16384.
QSpinBox* spinBox(QWidget* parent, const QString& name, int max)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setRange(0, max);
    // Without this, typing 1920 would emit valueChanged for 1, 19, 192 and 1920, and each step
    // would be applied to the window. Now the typed value arrives once, on Enter or focus loss.
    box->setKeyboardTracking(false);
    return box;
}

} // namespace

// The pane's constructor ends with a reload, so the list is already filled when the inspector
// receives it. The caller and the inspector work with the same pane object.
std::shared_ptr<ProjVideoInputsPane> ProjVideoInputsPane::installOnWorkspaceInspector(WorkspaceInspector& workspaceInspector,
                                                                                      std::shared_ptr<ProjVideoInputs> registry)
{
    auto pane = std::make_shared<ProjVideoInputsPane>(std::move(registry));
    workspaceInspector.setTabList(WorkspaceInspector::VidInTab, pane);
    // The application's uninspect steps (a new or opened project among them) reach the panels.
    ApplicationSeams::uninspectAll.set(QStringLiteral("CaptureInputController"), [] { CaptureInputController::uninspectAll(); });
    ApplicationSeams::uninspectAll.set(QStringLiteral("WindowInputController"), [] { WindowInputController::uninspectAll(); });
    ApplicationSeams::uninspectAll.set(QStringLiteral("DisplayInputController"), [] { DisplayInputController::uninspectAll(); });
    return pane;
}

ProjVideoInputsPane::ProjVideoInputsPane(std::shared_ptr<ProjVideoInputs> registry) : registry_(std::move(registry))
{
    // Created without a parent, so the destructor has to dispose of it. If a later parent deletes
    // it first, the QPointer turns null and the destructor skips it.
    view_ = new QWidget;
    view_->setObjectName(QStringLiteral("videoInputsView"));
    auto* layout = new QVBoxLayout(view_);
    layout->setContentsMargins(2, 2, 2, 2);
    typeButton_ = new QComboBox(view_);
    typeButton_->setObjectName(QStringLiteral("inputTypeButton"));
    typeButton_->addItems({QStringLiteral("AVFoundation-compatible digitizers"), QStringLiteral("Windows in other Applications"),
                           QStringLiteral("BlackMagic capture devices"), QStringLiteral("Displays"), QStringLiteral("NDI®")});
    layout->addWidget(typeButton_);
    windowCaptureToggle_ = new QCheckBox(QStringLiteral("Capture windows"), view_);
    windowCaptureToggle_->setObjectName(QStringLiteral("windowCaptureToggle"));
    layout->addWidget(windowCaptureToggle_);
    table_ = new QTableWidget(0, 3, view_);
    table_->setObjectName(QStringLiteral("captureInputsTable"));
    table_->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Enable"), QStringLiteral("Status")});
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table_->verticalHeader()->hide();
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells are display only; changes go through the enable box and the controls below the table.
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(table_, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Format:"), view_));
    formatButton_ = new QComboBox(view_);
    formatButton_->setObjectName(QStringLiteral("captureFormatButton"));
    row->addWidget(formatButton_, 1);
    // The selected capture input's sound.
    auto* soundLabel = new QLabel(QStringLiteral("Sound:"), view_);
    row->addWidget(soundLabel);
    auto* sound = new CaptureInputSoundPopUp(view_);
    soundButton_ = sound;
    row->addWidget(sound, 1);
    // The view outlives the pane until its deferred deletion: the pop-up asks the pane only while it lives.
    std::weak_ptr<int> alive = soundAlive_;
    sound->setInputSource([this, alive] { return alive.expired() ? nullptr : selectedInput(); });
    QObject::connect(table_, &QTableWidget::itemSelectionChanged, sound, [sound] { sound->refresh(); });
    // addItems() has already put the pop-up on index 0, which is CaptureKind, so the sound
    // controls start out visible without this signal having fired.
    QObject::connect(typeButton_, &QComboBox::currentIndexChanged, sound, [sound, soundLabel](int i) {
        soundLabel->setVisible(i == CaptureKind);
        sound->setVisible(i == CaptureKind);
        sound->refresh();
    });
    smoothBox_ = new QCheckBox(QStringLiteral("Smooth FPS"), view_);
    smoothBox_->setObjectName(QStringLiteral("captureSmoothBox"));
    row->addWidget(smoothBox_);
    layout->addLayout(row);

    // The selected window's capture rate, padding and size limit.
    windowSettings_ = new QWidget(view_);
    auto* ws = new QHBoxLayout(windowSettings_);
    ws->setContentsMargins(0, 0, 0, 0);
    ws->addWidget(new QLabel(QStringLiteral("FPS:"), windowSettings_));
    fpsField_ = new QLineEdit(windowSettings_);
    fpsField_->setObjectName(QStringLiteral("windowFPSField"));
    ws->addWidget(fpsField_);
    const char* padNames[] = {"windowLPad", "windowRPad", "windowTPad", "windowBPad"};
    const char* padLabels[] = {"L:", "R:", "T:", "B:"};
    for (int i = 0; i < 4; ++i) {
        ws->addWidget(new QLabel(QString::fromLatin1(padLabels[i]), windowSettings_));
        padBoxes_[i] = spinBox(windowSettings_, QString::fromLatin1(padNames[i]), 16384);
        ws->addWidget(padBoxes_[i]);
    }
    sizeButton_ = new QCheckBox(QStringLiteral("Limit"), windowSettings_);
    sizeButton_->setObjectName(QStringLiteral("windowLimitSizeBox"));
    ws->addWidget(sizeButton_);
    wField_ = spinBox(windowSettings_, QStringLiteral("windowLimitW"), 16384);
    hField_ = spinBox(windowSettings_, QStringLiteral("windowLimitH"), 16384);
    ws->addWidget(wField_);
    ws->addWidget(hField_);
    layout->addWidget(windowSettings_);

    // view_ is the context object of these connections, so Qt drops them when the view is
    // destroyed.
    QObject::connect(typeButton_, &QComboBox::currentIndexChanged, view_, [this](int i) { inputTypeChanged(i); });
    // Reloading moves the selection as well. The lower controls are refreshed either way, but the
    // inspector is left alone until reloadData() has finished and can compare the old and new
    // selection.
    QObject::connect(table_, &QTableWidget::itemSelectionChanged, view_, [this] {
        selectionChanged();
        if (!reloading_)
            inspectSelected();
    });
    // activated fires for a user's choice and not for setCurrentIndex(), so refilling the pop-up
    // does not set a format.
    QObject::connect(formatButton_, &QComboBox::activated, view_, [this](int i) {
        // The pop-up was filled from this same list in the same order, so the index carries over.
        // The list is read anew here, hence the bounds check in case it has become shorter.
        if (auto in = selectedInput(); in && i >= 0 && i < in->device().formats.size())
            in->setVideoDeviceFormat(in->device().formats[i]);
        // Displays are matched by title instead of by index, the same key selectionChanged() uses
        // to find the current entry.
        if (auto d = selectedDisplayInput(); d && i >= 0)
            d->selectFormat(formatButton_->itemText(i));
    });
    // toggled also fires when selectionChanged() calls setChecked(), so the flag check keeps a
    // loaded value from being written back.
    QObject::connect(smoothBox_, &QCheckBox::toggled, view_, [this](bool on) {
        if (auto in = selectedInput(); in && !reloading_)
            in->setSmoothFPS(on);
    });
    // clicked, unlike toggled, stays silent when reloadData() calls setChecked(), so a reload
    // cannot start or stop capture. The reload afterwards sets the box to what isRunning()
    // reports, not to what was clicked.
    QObject::connect(windowCaptureToggle_, &QCheckBox::clicked, view_, [this](bool on) {
        if (auto ctrl = registry_ ? registry_->winCtrlr() : nullptr)
            on ? ctrl->start() : ctrl->stop();
        reloadData();
    });
    QObject::connect(fpsField_, &QLineEdit::editingFinished, view_, [this] {
        auto in = selectedWindowInput();
        if (!in || reloading_)
            return;
        bool ok = false;
        // The user's locale is tried first, then plain C notation. With a decimal comma locale
        // "29,97" is read by the first call, and text that call rejects gets a second try with a
        // decimal point.
        const double fps = QLocale().toDouble(fpsField_->text(), &ok);
        const double c = ok ? fps : fpsField_->text().toDouble(&ok);
        if (!ok) {
            PLLog("\t\terr: %s, couldnt parse string %s, bailing", "textFieldUsed:", qPrintable(fpsField_->text()));
            // Puts the window's actual rate back in the field in place of the unreadable text.
            selectionChanged();
            return;
        }
        in->setThrottlerFPS(c);
        if (const auto panel = WindowInputController::controllerFor(in))
            panel->refresh();
    });
    // Each of these controls leads to the same handler, which writes the whole group of settings,
    // so it does not matter which one changed.
    for (auto* box : {padBoxes_[0].data(), padBoxes_[1].data(), padBoxes_[2].data(), padBoxes_[3].data(), wField_.data(), hField_.data()})
        QObject::connect(box, &QSpinBox::valueChanged, view_, [this] { windowFieldsUsed(); });
    QObject::connect(sizeButton_, &QCheckBox::toggled, view_, [this] { windowFieldsUsed(); });

    auto& nc = NotificationCenter::defaultCenter();
    QPointer<QWidget> guard = view_;
    // The observers are registered with the notification centre, not tied to the view's lifetime.
    // If the view is deleted before the pane, the guard is null and the notification is ignored.
    auto reload = [this, guard](const PLNotification&) {
        if (guard)
            reloadData();
    };
    // Each registration fills one slot of tokens_, and the destructor walks that array to remove
    // them. Another observer needs a larger array, or it would be written past the end.
    tokens_[0] = nc.addMainThreadObserver(CaptureInputRunningChangedNotifcation, nullptr, reload);
    tokens_[1] = nc.addMainThreadObserver(VideoInputDevicesReloaded, nullptr, reload);
    tokens_[2] = nc.addMainThreadObserver(WinVidInputListChangedNotification, nullptr, reload);
    tokens_[3] = nc.addMainThreadObserver(WinVidInputPropertyChangedNotification, nullptr, reload);
    tokens_[4] = nc.addMainThreadObserver(kDisplayInputRunningChangedNotification, nullptr, reload);
    tokens_[5] = nc.addMainThreadObserver(DisplayInputDevicesReloaded, nullptr, reload);
    reloadData();
}

// A token of 0 marks an unused slot. Observers are removed first, so no later notification calls
// into a destroyed pane; the view and its child widgets go when control returns to the event loop.
ProjVideoInputsPane::~ProjVideoInputsPane()
{
    for (auto t : tokens_)
        if (t)
            NotificationCenter::defaultCenter().removeObserver(t);
    if (view_)
        view_->deleteLater();
}

// Qt reports -1 when a combo box has no current item. The accepted range 0 to 4 matches the five
// entries added in the constructor.
void ProjVideoInputsPane::inputTypeChanged(int index)
{
    if (index < 0 || index > 4)
        return;
    reloadData();
}

// Returns null with no current row, or when the row holds another kind. The size check matters
// during a reload, when rows_ is replaced before the table is resized: with row 4 current and just
// 2 new rows, 4 < 2 fails and the result is null.
std::shared_ptr<CaptureInput> ProjVideoInputsPane::selectedInput() const
{
    const int r = table_ ? table_->currentRow() : -1;
    return r >= 0 && r < rows_.size() ? rows_[r].capture : nullptr;
}

// Follows the same rules as selectedInput(), reading the row's window pointer, so a capture or
// display row gives null.
std::shared_ptr<WindowInput> ProjVideoInputsPane::selectedWindowInput() const
{
    const int r = table_ ? table_->currentRow() : -1;
    return r >= 0 && r < rows_.size() ? rows_[r].window : nullptr;
}

std::shared_ptr<DisplayInput> ProjVideoInputsPane::selectedDisplayInput() const
{
    const int r = table_ ? table_->currentRow() : -1;
    return r >= 0 && r < rows_.size() ? rows_[r].display : nullptr;
}

// Rows are filled by position in the order of Row's fields: name, on, status, capture, window,
// display. Exactly one of the three pointers is set per row, and the rest of the class tells kinds
// apart by that. An unlisted kind gives an empty list.
QList<ProjVideoInputsPane::Row> ProjVideoInputsPane::rowsForKind(int kind) const
{
    QList<Row> out;
    if (kind == CaptureKind) {
        // The box is ticked just for the Running status; any other status shows as off, with its
        // text in the status column.
        for (const auto& in : ProjVideoInputs::captureInputs())
            out.append({in->MirxName(), in->status() == CaptureInput::Running, CaptureInput::statusText(in->status()), in, {}, {}});
    } else if (kind == WindowKind) {
        // Applications by name, regardless of case; their windows by number text.
        const auto table = ProjVideoInputs::windowInputs();
        QStringList apps = table.keys();
        std::stable_sort(apps.begin(), apps.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        for (const QString& app : apps) {
            const auto windows = table.value(app);
            QStringList keys = windows.keys();
            // Keys compare as text, not as numbers, so "1000" comes before "999".
            std::stable_sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
            for (const QString& k : keys) {
                const auto& in = windows.value(k);
                const QSizeF size = in->calcFrame();
                // The int conversion drops fractions: a width of 1279.6 reads as 1279.
                // windowFieldsUsed() formats the same text and should be kept in step.
                out.append({in->MirxName(), in->enabled(), QStringLiteral("size: %1 x %2").arg(int(size.width())).arg(int(size.height())), {}, in, {}});
            }
        }
    } else if (kind == DisplayKind) {
        for (const auto& d : ProjVideoInputs::displayInputs())
            out.append({d->MirxName(), d->isRunning(), d->isRunning() ? QStringLiteral("Running!") : QStringLiteral("Ready..."), {}, {}, d});
    }
    return out;
}

// Windows are force-enabled instead of started and stopped one by one; running window capture
// itself belongs to the toggle above the table.
void ProjVideoInputsPane::rowToggled(const Row& row, bool on)
{
    if (row.capture)
        on ? row.capture->start() : row.capture->stop();
    else if (row.window)
        row.window->setForceEnabled(on);
    else if (row.display)
        on ? row.display->start() : row.display->stop();
}

// Rebuilds the list for the current kind while keeping the selected object selected, even if its
// row number changed. Existing enable boxes are reused, and the inspector is updated at the end if
// the selected object differs.
void ProjVideoInputsPane::reloadData()
{
    if (!table_)
        return;
    // Must be set before the widgets are touched: selecting rows below emits the same signals as a
    // user's click.
    reloading_ = true;
    const int kind = typeButton_->currentIndex();
    // Taken before rows_ is replaced. value() returns an empty Row for an index out of range, so
    // having no current row (-1) gives three null pointers. The copy's shared pointers also keep
    // the old input alive for the comparisons below.
    const auto selected = rows_.value(table_->currentRow());
    const auto winCtrlr = registry_ ? registry_->winCtrlr() : nullptr;
    windowCaptureToggle_->setVisible(kind == WindowKind);
    windowCaptureToggle_->setEnabled(winCtrlr && winCtrlr->capture());
    windowCaptureToggle_->setChecked(winCtrlr && winCtrlr->isRunning());
    windowSettings_->setVisible(kind == WindowKind);
    smoothBox_->setVisible(kind == CaptureKind);
    // Replaced before the table is resized, so handlers that run meanwhile look up the new rows.
    rows_ = rowsForKind(kind);
    table_->setRowCount(int(rows_.size()));
    for (int r = 0; r < rows_.size(); ++r) {
        const auto& in = rows_[r];
        table_->setItem(r, 0, new QTableWidgetItem(in.name));
        table_->setItem(r, 2, new QTableWidgetItem(in.status));
        // A box kept from an earlier reload already has its click connection. Connecting again
        // would run the toggle twice per click.
        auto* box = qobject_cast<QCheckBox*>(table_->cellWidget(r, 1));
        if (!box) {
            box = new QCheckBox(QStringLiteral("On"));
            table_->setCellWidget(r, 1, box);
            // The row is looked up at click time by finding the box in the table. A row number
            // captured here would go stale if the box moved, and a captured input would go stale
            // at the next reload, which reuses the box for whatever the row then holds.
            QObject::connect(box, &QCheckBox::clicked, box, [this, box](bool on) {
                for (int i = 0; i < table_->rowCount(); ++i)
                    if (table_->cellWidget(i, 1) == box && i < rows_.size())
                        rowToggled(rows_[i], on);
                // Shows the state the input reports after the toggle, which may differ from the
                // tick.
                reloadData();
            });
        }
        box->setObjectName(QStringLiteral("enable ") + in.name);
        box->setChecked(in.on);
        // The null checks are essential. With a window selected, selected.capture is null and so
        // is every window row's capture; comparing them alone would match each row and leave the
        // last one selected.
        if ((selected.capture && in.capture == selected.capture) || (selected.window && in.window == selected.window) ||
            (selected.display && in.display == selected.display))
            table_->selectRow(r);
    }
    reloading_ = false;
    // Called directly because the selection signal does not fire when the same row stays selected,
    // though its formats or settings may have changed.
    selectionChanged();
    // Another kind, or the row gone: the inspector follows what is selected now.
    const auto now = rows_.value(table_->currentRow());
    // A row number can survive a kind change while the object behind it does not: row 2 may go
    // from a capture input to a window. Comparing pointers catches that, and a plain refresh of
    // the same object leaves the inspector alone.
    if (now.capture != selected.capture || now.window != selected.window || now.display != selected.display)
        inspectSelected();
}

// Loads the selected input's settings into the lower controls. The old flag value is saved and
// restored, not simply cleared, because reloadData() can reach this through the selection signal
// and still needs the flag set afterwards.
void ProjVideoInputsPane::selectionChanged()
{
    const bool was = reloading_;
    reloading_ = true;
    formatButton_->clear();
    const auto in = selectedInput();
    const auto display = selectedDisplayInput();
    const auto window = selectedWindowInput();
    // A window row, or no row, leaves the format pop-up empty and disabled.
    formatButton_->setEnabled(in || display);
    smoothBox_->setEnabled(bool(in));
    if (in) {
        const auto current = in->videoDeviceFormat();
        const auto formats = in->device().formats;
        for (const auto& f : formats)
            formatButton_->addItem(f.description());
        // indexOf() gives -1 when the current format is not listed, which leaves the pop-up blank
        // instead of showing a wrong entry.
        formatButton_->setCurrentIndex(int(formats.indexOf(current)));
        smoothBox_->setChecked(in->smoothFPS());
    } else if (display) {
        for (const auto& e : display->formats())
            formatButton_->addItem(e.title);
        formatButton_->setCurrentIndex(formatButton_->findText(display->selectedFormatTitle()));
    }
    windowSettings_->setEnabled(bool(window));
    if (window) {
        const double fps = window->throttlerFPS();
        // Zero and negative rates both show as 0.0. The text uses the locale that the field's
        // handler tries first, with one decimal: 59.94 shows as 59.9.
        fpsField_->setText(QLocale().toString(fps > 0 ? fps : 0.0, 'f', 1));
        const int pads[] = {window->lPad(), window->rPad(), window->tPad(), window->bPad()};
        // Each setValue() that changes a box emits valueChanged. Without reloading_ set, the first
        // one would make windowFieldsUsed() write the previous window's remaining values into the
        // newly selected window.
        for (int i = 0; i < 4; ++i)
            padBoxes_[i]->setValue(pads[i]);
        sizeButton_->setChecked(window->limitSizeFlag());
        wField_->setValue(int(window->limitSize().width()));
        hField_->setValue(int(window->limitSize().height()));
    }
    reloading_ = was;
}

// At most one of the three lookups is non-null for a row, so the order of the branches does not
// affect the result.
void ProjVideoInputsPane::inspectSelected()
{
    // Inspecting one kind closes the others' inspections; no input closes them all.
    if (const auto in = selectedWindowInput()) {
        WindowInputController::inspectThisObject(WindowInputController::controllerFor(in));
    } else if (const auto display = selectedDisplayInput()) {
        DisplayInputController::inspectThisObject(DisplayInputController::controllerFor(display));
    } else if (const auto capture = selectedInput()) {
        CaptureInputController::inspectThisObject(CaptureInputController::controllerFor(capture));
    } else {
        WindowInputController::uninspectAll();
        DisplayInputController::uninspectAll();
        CaptureInputController::uninspectAll();
    }
}

// Writes all the padding and limit controls to the selected window, then updates the places that
// show them. It returns early while selectionChanged() is loading those same controls.
void ProjVideoInputsPane::windowFieldsUsed()
{
    auto in = selectedWindowInput();
    if (!in || reloading_)
        return;
    in->setLPad(padBoxes_[0]->value());
    in->setRPad(padBoxes_[1]->value());
    in->setTPad(padBoxes_[2]->value());
    in->setBPad(padBoxes_[3]->value());
    in->setLimitSizeFlag(sizeButton_->isChecked());
    // The size is stored even when the limit box is off, so ticking it later has a size to work
    // with.
    in->setLimitSize(QSizeF(wField_->value(), hField_->value()));
    // The size the settings leave, in the row's status.
    const int r = table_->currentRow();
    // Computed after the setters so that it reflects the new padding and limit. Just the status
    // cell is rewritten, without rebuilding the table under the control being edited.
    const QSizeF size = in->calcFrame();
    if (auto* item = table_->item(r, 2))
        item->setText(QStringLiteral("size: %1 x %2").arg(int(size.width())).arg(int(size.height())));
    if (const auto panel = WindowInputController::controllerFor(in))
        panel->refresh();   // its panel shows the same settings
}

// Switches to the named input's kind and selects its row, which triggers inspection through the
// selection signal. A null name is ignored silently; an empty but non-null one still goes through
// the lookup. An unknown kind or name is logged and leaves the tab as it was.
void ProjVideoInputsPane::showAndInspectNamed(const QString& kind, const QString& name)
{
    if (name.isNull())
        return;
    int index = -1;
    // The index is set only if the input exists, so a failed lookup ends in the error branches
    // with index still -1.
    if (kind == QLatin1String("Capture") && ProjVideoInputs::captureInputWithMirxName(name))
        index = CaptureKind;
    else if (kind == QLatin1String("Window") && ProjVideoInputs::windowInputWithMirxName(name))
        index = WindowKind;
    else if (kind == QLatin1String("Display") && ProjVideoInputs::displayInputWithMirxName(name))
        index = DisplayKind;
    if (index < 0 && kind == QLatin1String("Capture")) {
        PLLog("\t\terr: %s, can't find capture input for name %s", "showAndInspectCaptureInputNamed:", qPrintable(name));
        return;
    }
    if (index < 0) {
        PLLog("\t\terr: %s, input nil.  name %s", "showAndInspectInputNamed:", qPrintable(name));
        return;
    }
    typeButton_->setCurrentIndex(index);
    // setCurrentIndex() emits nothing if that kind is already shown, so the list is reloaded
    // explicitly before the search by name.
    reloadData();
    // The loop does not stop at the first match: if two rows share the name, the later one ends up
    // selected.
    for (int r = 0; r < rows_.size(); ++r)
        if (rows_[r].name == name)
            table_->selectRow(r);
}
