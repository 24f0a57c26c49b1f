#include "io/video-in/panels/ProjVideoInputsPane.h"

#include "io/video-in/CaptureInput.h"
#include "io/video-in/ProjVideoInputs.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PLLog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

std::shared_ptr<ProjVideoInputsPane> ProjVideoInputsPane::installOnWorkspaceInspector(WorkspaceInspector& workspaceInspector,
                                                                                      std::shared_ptr<ProjVideoInputs> registry)
{
    auto pane = std::make_shared<ProjVideoInputsPane>(std::move(registry));
    workspaceInspector.setTabList(WorkspaceInspector::VidInTab, pane);
    return pane;
}

ProjVideoInputsPane::ProjVideoInputsPane(std::shared_ptr<ProjVideoInputs> registry) : registry_(std::move(registry))
{
    view_ = new QWidget;
    view_->setObjectName(QStringLiteral("videoInputsView"));
    auto* layout = new QVBoxLayout(view_);
    layout->setContentsMargins(2, 2, 2, 2);
    typeButton_ = new QComboBox(view_);
    typeButton_->setObjectName(QStringLiteral("inputTypeButton"));
    typeButton_->addItems({QStringLiteral("AVFoundation-compatible digitizers"), QStringLiteral("Windows in other Applications"),
                           QStringLiteral("BlackMagic capture devices"), QStringLiteral("Displays"), QStringLiteral("NDI®")});
    layout->addWidget(typeButton_);
    table_ = new QTableWidget(0, 3, view_);
    table_->setObjectName(QStringLiteral("captureInputsTable"));
    table_->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Enable"), QStringLiteral("Status")});
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table_->verticalHeader()->hide();
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(table_, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Format:"), view_));
    formatButton_ = new QComboBox(view_);
    formatButton_->setObjectName(QStringLiteral("captureFormatButton"));
    row->addWidget(formatButton_, 1);
    smoothBox_ = new QCheckBox(QStringLiteral("Smooth FPS"), view_);
    smoothBox_->setObjectName(QStringLiteral("captureSmoothBox"));
    row->addWidget(smoothBox_);
    layout->addLayout(row);

    QObject::connect(typeButton_, &QComboBox::currentIndexChanged, view_, [this](int i) { inputTypeChanged(i); });
    QObject::connect(table_, &QTableWidget::itemSelectionChanged, view_, [this] { selectionChanged(); });
    QObject::connect(formatButton_, &QComboBox::activated, view_, [this](int i) {
        if (auto in = selectedInput(); in && i >= 0 && i < in->device().formats.size())
            in->setVideoDeviceFormat(in->device().formats[i]);
    });
    QObject::connect(smoothBox_, &QCheckBox::toggled, view_, [this](bool on) {
        if (auto in = selectedInput(); in && !reloading_)
            in->setSmoothFPS(on);
    });
    auto& nc = NotificationCenter::defaultCenter();
    QPointer<QWidget> guard = view_;
    auto reload = [this, guard](const PLNotification&) {
        if (guard)
            reloadData();
    };
    tokens_[0] = nc.addMainThreadObserver(CaptureInputRunningChangedNotifcation, nullptr, reload);
    tokens_[1] = nc.addMainThreadObserver(VideoInputDevicesReloaded, nullptr, reload);
    reloadData();
}

ProjVideoInputsPane::~ProjVideoInputsPane()
{
    for (auto t : tokens_)
        if (t)
            NotificationCenter::defaultCenter().removeObserver(t);
    if (view_)
        view_->deleteLater();
}

void ProjVideoInputsPane::inputTypeChanged(int index)
{
    if (index < 0 || index > 4)
        return;
    reloadData();
}

std::shared_ptr<CaptureInput> ProjVideoInputsPane::selectedInput() const
{
    const int r = table_ ? table_->currentRow() : -1;
    return r >= 0 && r < rows_.size() ? rows_[r] : nullptr;
}

void ProjVideoInputsPane::reloadData()
{
    if (!table_)
        return;
    reloading_ = true;
    const auto selected = selectedInput();
    rows_ = typeButton_->currentIndex() == 0 ? ProjVideoInputs::captureInputs() : QList<std::shared_ptr<CaptureInput>>{};
    table_->setRowCount(int(rows_.size()));
    for (int r = 0; r < rows_.size(); ++r) {
        const auto& in = rows_[r];
        table_->setItem(r, 0, new QTableWidgetItem(in->MirxName()));
        table_->setItem(r, 2, new QTableWidgetItem(CaptureInput::statusText(in->status())));
        auto* box = qobject_cast<QCheckBox*>(table_->cellWidget(r, 1));
        if (!box) {
            box = new QCheckBox(QStringLiteral("On"));
            table_->setCellWidget(r, 1, box);
            QObject::connect(box, &QCheckBox::clicked, box, [this, box](bool on) {
                for (int i = 0; i < table_->rowCount(); ++i)
                    if (table_->cellWidget(i, 1) == box && i < rows_.size()) {
                        const auto input = rows_[i];
                        if (on)
                            input->start();
                        else
                            input->stop();
                    }
                reloadData();
            });
        }
        box->setObjectName(QStringLiteral("enable ") + in->MirxName());
        box->setChecked(in->status() == CaptureInput::Running);
        if (in == selected)
            table_->selectRow(r);
    }
    reloading_ = false;
    selectionChanged();
}

void ProjVideoInputsPane::selectionChanged()
{
    const auto in = selectedInput();
    const bool was = reloading_;
    reloading_ = true;
    formatButton_->clear();
    formatButton_->setEnabled(bool(in));
    smoothBox_->setEnabled(bool(in));
    if (in) {
        const auto current = in->videoDeviceFormat();
        const auto formats = in->device().formats;
        for (const auto& f : formats)
            formatButton_->addItem(f.description());
        formatButton_->setCurrentIndex(int(formats.indexOf(current)));
        smoothBox_->setChecked(in->smoothFPS());
    }
    reloading_ = was;
}

void ProjVideoInputsPane::showAndInspectNamed(const QString& kind, const QString& name)
{
    if (name.isNull())
        return;
    if (kind != QLatin1String("Capture") || !ProjVideoInputs::captureInputWithMirxName(name)) {
        PLLog("\t\terr: %s, can't find capture input for name %s", "showAndInspectCaptureInputNamed:", qPrintable(name));
        return;
    }
    typeButton_->setCurrentIndex(0);
    reloadData();
    for (int r = 0; r < rows_.size(); ++r)
        if (rows_[r]->MirxName() == name)
            table_->selectRow(r);
}
