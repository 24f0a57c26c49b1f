/*
 * Builds a scrolling list of permission rows and keeps each one in step with its module. Adding a
 * module to the manager calls back into the pane, which inserts a row; the row then hooks the
 * module's change callback and redraws itself from the module whenever that fires. A click on a
 * row's button goes straight to the module, and removing a module deletes its row. The pane's
 * callbacks are set in the constructor, so they are in place when awakeFromNib adds the modules.
 */
#include "prefs/M6PermissionsPrefsController.h"

#include "prefs/models/DevicePermissionModules.h"
#include "prefs/models/NetworkPermissionModules.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// Draws the status light: a circle 12 pixels wide set at 1,1 in a 14 pixel square, which leaves a
// one pixel margin for the smoothed edge.
QPixmap dot(const QColor& colour)
{
    QPixmap p(14, 14);
    // A new pixmap has undefined contents, so it is cleared before drawing.
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(1, 1, 12, 12);
    return p;
}
} // namespace

// The module must not be null, as it is used at once. The parameter is moved from in the
// initialiser list, so the body has to go through module_.
PermissionModuleView::PermissionModuleView(std::shared_ptr<PermissionModule> module, QWidget* parent)
    : QFrame(parent), module_(std::move(module)), titleLabel_(new QLabel(this)), statusLabel_(new QLabel(this)),
      descriptionLabel_(new QLabel(this)), errorLabel_(new QLabel(this)), statusIndicator_(new QLabel(this)),
      actionButton_(new QPushButton(this))
{
    setObjectName(module_->permissionUID());
    statusIndicator_->setAccessibleDescription(QStringLiteral("Status indicator"));
    QFont bold = titleLabel_->font();
    bold.setBold(true);
    titleLabel_->setFont(bold);
    descriptionLabel_->setWordWrap(true);
    errorLabel_->setWordWrap(true);
    errorLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* top = new QHBoxLayout;
    top->addWidget(statusIndicator_);
    top->addWidget(titleLabel_);
    top->addStretch(1);
    top->addWidget(statusLabel_);
    top->addWidget(actionButton_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 6, 10, 6);
    column->addLayout(top);
    column->addWidget(descriptionLabel_);
    column->addWidget(errorLabel_);
    setMinimumHeight(90);
    connect(actionButton_, &QPushButton::clicked, this, [this] { module_->requestPermissionOrOpenSettings(); });
    QPointer<PermissionModuleView> self(this);
    // The module has a single callback slot, so it can serve one row at a time. The guarded
    // pointer turns a late call into a no-op once the row is gone.
    module_->onChanged = [self] {
        if (self)
            self->refresh();
    };
    // The callback only reports later changes, so the first state is fetched here.
    refresh();
}

PermissionModuleView::~PermissionModuleView()
{
    // The module is shared and can outlive the row, so the hook is taken off.
    module_->onChanged = nullptr;
}

void PermissionModuleView::refresh()
{
    titleLabel_->setText(module_->permissionName());
    statusLabel_->setText(module_->currentStatusString());
    descriptionLabel_->setText(module_->descriptionText());
    const QString error = module_->currentErrorString();
    errorLabel_->setText(error);
    // A hidden label takes no room in the layout, so rows without an error stay compact.
    errorLabel_->setVisible(!error.isEmpty());
    indicatorColor_ = module_->statusIndicatorColor();
    statusIndicator_->setPixmap(dot(indicatorColor_));
    actionButton_->setText(module_->buttonTitle());
    actionButton_->setEnabled(module_->buttonEnabled());
}

M6PermissionsPrefsController::M6PermissionsPrefsController(QWidget* parent)
    : M6PrefsPaneController(QString(), parent), scrollView_(new QScrollArea(this)), stack_(nullptr)
{
    setIdentity(QStringLiteral("Permissions"), QStringLiteral("Permissions"), QStringLiteral("permissions-prefs"));
    auto* content = new QWidget;
    stack_ = new QVBoxLayout(content);
    stack_->setContentsMargins(10, 10, 10, 10);
    stack_->setSpacing(8);
    // This stretch must stay the last item: it pushes the rows to the top, and the insert
    // positions below are counted from it.
    stack_->addStretch(1);
    scrollView_->setWidget(content);
    // Lets the content follow the viewport's width, so the long texts wrap; there is no horizontal
    // scroll bar to reach anything wider.
    scrollView_->setWidgetResizable(true);
    scrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrollView_);

    modulesManager_.onModuleAdded = [this](const PermissionModulesManager::Module& m) {
        // With only the stretch, count is 1 and at is 0: no separator, and the row goes to 0. For
        // the second row at is 1: the separator goes to 1 and the row to 2, still ahead of the
        // stretch.
        const int at = stack_->count() - 1;   // before the stretch
        if (at > 0) {
            auto* separator = new QFrame;
            separator->setFrameShape(QFrame::HLine);
            separator->setFrameShadow(QFrame::Sunken);
            stack_->insertWidget(at, separator);
        }
        // The count is read again because a separator may have moved the stretch. The layout makes
        // the row a child of the content widget, which rows() relies on.
        stack_->insertWidget(stack_->count() - 1, new PermissionModuleView(m));
    };
    // Rows are matched by module identity. Deletion waits for the event loop, so a row is not
    // destroyed inside one of its own handlers, but rows() can still list it until then.
    modulesManager_.onModuleRemoved = [this](const PermissionModulesManager::Module& m) {
        for (PermissionModuleView* row : rows()) {
            if (row->module() == m)
                row->deleteLater();
        }
    };
}

void M6PermissionsPrefsController::awakeFromNib()
{
    // Set up before it is added, so that its row shows the custom description from the first
    // refresh.
    auto bonjour = BonjourPermissionModule::create();
    bonjour->setServiceTypes({QStringLiteral("_http._tcp"), QStringLiteral("_osc._udp"), QStringLiteral("_ndi._tcp")});
    bonjour->setCustomPermissionDescription(
        QStringLiteral("Allows the app to discover services (eg OSC, NDI) on the local network using Bonjour."));
    modulesManager_.addModules({AudioCapturePermissionModule::create(), VideoCapturePermissionModule::create(),
                                ScreenCapturePermissionModule::create(), DiskAccessPermissionModule::create(),
                                FullDiskAccessPermissionModule::create(), bonjour, MulticastSendPermissionModule::create(),
                                IncomingNetworkDataPermissionModule::create(), BluetoothPermissionModule::create(),
                                NotificationPermissionModule::create()});
    // These probes start with the application, so whatever they find shows at once.
    for (const char* uid : {"multicast-send", "bonjour", "full-disk-access"}) {
        // An identifier that matches no module is skipped silently, so these must agree with the
        // modules' own. The modules have to be added before this lookup.
        if (auto m = modulesManager_.getModuleByUID(QString::fromLatin1(uid)))
            m->requestPermissionOrOpenSettings();
    }
    loadPreferences();
}

QList<PermissionModuleView*> M6PermissionsPrefsController::rows() const
{
    // The separators are plain frames and are not matched by the type; the search does not descend
    // into the rows.
    return scrollView_->widget()->findChildren<PermissionModuleView*>(QString(), Qt::FindDirectChildrenOnly);
}
