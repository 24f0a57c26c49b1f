/*
 * Builds the inspector's widgets and keeps them in step with it by pulling: a click calls into the
 * inspector, then reloadFields reads the texts and states back. The inspector is held weakly and
 * locked for each use, so the callbacks do nothing once it is gone. Row chains and preview are
 * refreshed separately, through chainsRebuilt and previewChanged. An application-wide event filter
 * notes the time of the last input, which the inspector can query through a probe.
 */
#include "browser/inspectors/FileInspPanel.h"

#include "browser/inspectors/FileInsp.h"
#include "render/layers/LayerFXController.h"
#include "render/layers/panels/LayerFXControllerPanel.h"
#include "ui/builder/FIChainObject.h"
#include "ui/builder/FIChainObjectView.h"
#include "ui/controls/views/PLNSOutlineView.h"
#include "ui/workspace/InspChainManager.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Any value other than On or Off shows as partially checked.
Qt::CheckState checkOf(int state)
{
    return state == FileInspector::On ? Qt::Checked : state == FileInspector::Off ? Qt::Unchecked : Qt::PartiallyChecked;
}

QScrollArea* chainScroll(QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    return scroll;
}

} // namespace

// The inspector must not be null, as it is used directly here, although only a weak pointer is
// kept. The panel puts itself into a new layout on parent, so parent must not have a layout yet.
FileInspPanel::FileInspPanel(const std::shared_ptr<FileInspector>& inspector, QWidget* parent)
    : QWidget(parent), inspector_(inspector)
{
    setObjectName(QStringLiteral("fileInspectorPanel"));
    auto* outer = new QVBoxLayout(parent);
    outer->setContentsMargins(4, 20, 4, 4);
    outer->addWidget(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    preview_ = new QLabel(this);
    preview_->setObjectName(QStringLiteral("previewView"));
    preview_->setFixedHeight(180);
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setStyleSheet(QStringLiteral("background: black;"));
    column->addWidget(preview_);

    description_ = new QLineEdit(this);
    description_->setObjectName(QStringLiteral("descriptionField"));
    // editingFinished comes on Return and on loss of focus, not on each keystroke, so the
    // inspector gets the finished text.
    connect(description_, &QLineEdit::editingFinished, this, [this] {
        if (const auto i = inspector_.lock())
            i->descriptionFieldUsed(description_->text());
    });
    column->addWidget(description_);
    path_ = new QLabel(this);
    path_->setObjectName(QStringLiteral("selectedFilePathField"));
    path_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(path_);
    info_ = new QLabel(this);
    info_->setObjectName(QStringLiteral("selectedFileInfoField"));
    info_->setWordWrap(true);
    column->addWidget(info_);

    auto* switches = new QHBoxLayout;
    // Builds one switch from two inspector methods: set stores the new state, then used acts on
    // the click, so the order of the two calls matters. The handler hangs on clicked, which
    // setCheckState doesn't emit; reloadFields can therefore update the boxes without setting off
    // the handlers again.
    const auto addSwitch = [&](const QString& name, const QString& title, void (FileInspector::*used)(),
                               void (FileInspector::*set)(int)) {
        auto* box = new QCheckBox(title, this);
        box->setObjectName(name);
        box->setTristate(true);
        // A click moves on to on or off only; mixed is shown, never chosen.
        connect(box, &QCheckBox::clicked, this, [this, box, used, set] {
            const auto i = inspector_.lock();
            if (!i)
                return;
            const int state = box->checkState() == Qt::Unchecked ? FileInspector::Off : FileInspector::On;
            ((*i).*set)(box->checkState() == Qt::PartiallyChecked ? FileInspector::Mixed : state);
            ((*i).*used)();
            // Shows what the inspector made of the click, which may differ from what the box
            // shows.
            reloadFields();
        });
        switches->addWidget(box);
        return box;
    };
    locked_ = addSwitch(QStringLiteral("lockedStateButton"), QStringLiteral("Save Changes"), &FileInspector::lockButtonUsed,
                        &FileInspector::setLockedState);
    revert_ = addSwitch(QStringLiteral("revertSettingsStateButton"), QStringLiteral("Revert on Eject"),
                        &FileInspector::revertSettingsButtonUsed, &FileInspector::setRevertSettingsState);
    fxChain_ = addSwitch(QStringLiteral("enableFXChainAttributeButton"), QStringLiteral("Store FX Chain"),
                         &FileInspector::enableFXChainAttributeButtonUsed, &FileInspector::setFXChainAttributeState);
    column->addLayout(switches);

    auto* buttons = new QHBoxLayout;
    const auto addButton = [&](const QString& name, const QString& title, void (FileInspector::*used)()) {
        auto* b = new QPushButton(title, this);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, [this, used] {
            if (const auto i = inspector_.lock())
                ((*i).*used)();
            reloadFields();
        });
        buttons->addWidget(b);
    };
    addButton(QStringLiteral("updateIconButton"), QStringLiteral("Set Icon"), &FileInspector::updateIconButtonUsed);
    addButton(QStringLiteral("applyButton"), QStringLiteral("Apply"), &FileInspector::applyChangedButtonUsed);
    addButton(QStringLiteral("cancelButton"), QStringLiteral("Cancel"), &FileInspector::cancelButtonUsed);
    addButton(QStringLiteral("revertButton"), QStringLiteral("Revert"), &FileInspector::revertButtonUsed);
    column->addLayout(buttons);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("tabView"));
    srcScroll_ = chainScroll(tabs_);
    tabs_->addTab(srcScroll_, QStringLiteral("Source"));
    fxPanel_ = LayerFXControllerPanel::create(inspector->fxController());
    QWidget* fxView = fxPanel_ ? fxPanel_->contentView() : nullptr;
    // An empty page stands in when there is no FX view, so the tabs after it keep their positions:
    // Composition 2, Attributes 3.
    tabs_->addTab(fxView ? fxView : new QWidget(tabs_), QStringLiteral("FX"));
    compScroll_ = chainScroll(tabs_);
    tabs_->addTab(compScroll_, QStringLiteral("Composition"));
    outline_ = new PLNSOutlineView(tabs_);
    outline_->setObjectName(QStringLiteral("attributeOutline"));
    tabs_->addTab(outline_, QStringLiteral("Attributes"));
    inspector->triggerController().setOutlineView(outline_);
    tabs_->setMinimumHeight(260);
    column->addWidget(tabs_, 1);

    // Installed on the application, because the input of interest goes to many widgets, including
    // some in another window. It has to be removed again in prepareToBeDeleted.
    qApp->installEventFilter(this);
    // The inspector may keep the probe longer than the panel lives; the QPointer then turns null
    // and the answer is false.
    inspector->setUserActionProbe([self = QPointer<FileInspPanel>(this)] { return self && self->_recentUserAction(); });
    reloadFields();
}

FileInspPanel::~FileInspPanel()
{
    prepareToBeDeleted();
}

// May run twice, once by call and again from the destructor: removing an absent filter does
// nothing, and fxPanel_ is null after the first run. qApp is null if the application object has
// already gone.
void FileInspPanel::prepareToBeDeleted()
{
    if (qApp)
        qApp->removeEventFilter(this);
    if (fxPanel_) {
        fxPanel_->prepareToBeDeleted();
        fxPanel_.reset();
    }
}

bool FileInspPanel::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::KeyPress: {
        // Plain hovering doesn't count as an action, only a move with the left button down.
        if (event->type() == QEvent::MouseMove && !(QApplication::mouseButtons() & Qt::LeftButton))
            break;
        // The filter also sees events for objects that aren't widgets; the cast gives null for
        // those and they are ignored.
        auto* w = qobject_cast<QWidget*>(watched);
        QWidget* workspace = InspectorChainManager::mainManager().workspaceChainWindow();
        // Counts input in the panel's own window or in the workspace chain window, if there is
        // one.
        if (w && (w->window() == window() || (workspace && w->window() == workspace)))
            lastInputMs_ = QDateTime::currentMSecsSinceEpoch();
        break;
    }
    default: break;
    }
    // Events are only observed: each one goes on to its receiver, counted or not.
    return QWidget::eventFilter(watched, event);
}

bool FileInspPanel::_recentUserAction() const
{
    // The initial -1 means no input yet. With input at 1000 ms, the answer is true up to 1499 and
    // false from 1500.
    return lastInputMs_ >= 0 && QDateTime::currentMSecsSinceEpoch() - lastInputMs_ < 500;
}

void FileInspPanel::reloadFields()
{
    const auto i = inspector_.lock();
    if (!i)
        return;
    // While the user is typing, a reload must not overwrite the unfinished text.
    if (!description_->hasFocus())
        description_->setText(i->descriptionText());
    path_->setText(i->pathText());
    path_->setToolTip(i->pathText());
    info_->setText(i->infoText());
    locked_->setCheckState(checkOf(i->lockedState()));
    revert_->setCheckState(checkOf(i->revertSettingsState()));
    fxChain_->setCheckState(checkOf(i->fxChainAttributeState()));
}

// takeWidget passes ownership to the caller, so the rows have to be deleted here. It returns null
// for an empty scroll area, which delete accepts.
void FileInspPanel::clearChain(bool source)
{
    QScrollArea* scroll = source ? srcScroll_ : compScroll_;
    // At once: the rows may be torn down right after this.
    delete scroll->takeWidget();
}

// Rebuilds one chain from scratch, with a new view for each item. If the inspector has gone, it
// returns before clearing, so the old rows stay. The new document has no parent until setWidget
// hands it to the scroll area.
void FileInspPanel::_fillChain(bool source)
{
    const auto i = inspector_.lock();
    if (!i)
        return;
    clearChain(source);
    auto* doc = new QWidget;
    auto* rows = new QVBoxLayout(doc);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(1);
    for (const auto& item : source ? i->srcChainItems() : i->compChainItems())
        rows->addWidget(new FIChainObjectView(item, doc));
    // The stretch takes up spare height, so a few rows stay together at the top.
    rows->addStretch(1);
    QScrollArea* scroll = source ? srcScroll_ : compScroll_;
    scroll->setWidget(doc);
    scroll->verticalScrollBar()->setValue(0);   // the top of the document
}

void FileInspPanel::chainsRebuilt()
{
    _fillChain(true);
    _fillChain(false);
    reloadFields();
}

// A missing inspector or a null image empties the label. Otherwise the picture is fitted to the
// label's current size: 1920 x 1080 in a 600 x 180 label becomes 320 x 180.
void FileInspPanel::previewChanged()
{
    const auto i = inspector_.lock();
    const QImage image = i ? i->previewImage() : QImage();
    preview_->setPixmap(image.isNull() ? QPixmap()
                                       : QPixmap::fromImage(image.scaled(preview_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}
