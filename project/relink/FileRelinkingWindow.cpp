/*
 * Builds the relinking window's widgets in code and passes two user events, a click on Relink All
 * and the closing of the window, on to the command object. The commands are held weakly, so the
 * window does not keep them alive and both events do nothing once they are gone. Status text and
 * spinner are set from outside through setStatus() and showSpinner().
 */
#include "project/relink/FileRelinkingWindow.h"

#include "project/relink/FileRelinkingCommands.h"
#include "ui/controls/views/PLNSOutlineView.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

FileRelinkingWindow::FileRelinkingWindow(std::weak_ptr<FileRelinkingCommands> commands) : commands_(std::move(commands))
{
    setWindowTitle(QStringLiteral("Relink Missing Files"));
    setObjectName(QStringLiteral("FileRelinkingWindow"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout();
    auto* spinner = new QProgressBar(this);
    spinner->setObjectName(QStringLiteral("spinner"));
    // A range of 0 to 0 turns the bar into Qt's busy indicator, which moves without any progress
    // value.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedWidth(60);
    spinner->hide();
    spinner_ = spinner;
    statusField_ = new QLabel(this);
    statusField_->setObjectName(QStringLiteral("statusField"));
    top->addWidget(spinner);
    top->addWidget(statusField_, 1);
    statusFilterButton_ = new QComboBox(this);
    statusFilterButton_->setObjectName(QStringLiteral("statusFilterButton"));
    // The order counts: the outline controller takes item 0 as every clip and item 1 as missing
    // clips.
    statusFilterButton_->addItems({QStringLiteral("All Files"), QStringLiteral("Missing Files")});
    searchField_ = new QLineEdit(this);
    searchField_->setObjectName(QStringLiteral("searchField"));
    searchField_->setPlaceholderText(QStringLiteral("Search"));
    searchField_->setClearButtonEnabled(true);
    top->addWidget(statusFilterButton_);
    top->addWidget(searchField_);
    layout->addLayout(top);
    outlineView_ = new PLNSOutlineView(this);
    outlineView_->setObjectName(QStringLiteral("relinkingOutline"));
    layout->addWidget(outlineView_, 1);
    auto* bottom = new QHBoxLayout();
    relinkedRelatedFilesButton_ = new QCheckBox(QStringLiteral("Also relink related files"), this);
    relinkedRelatedFilesButton_->setObjectName(QStringLiteral("relinkedRelatedFilesButton"));
    relinkedRelatedFilesButton_->setChecked(true);
    auto* relinkAll = new QPushButton(QStringLiteral("Relink All"), this);
    relinkAll->setObjectName(QStringLiteral("relinkAllButton"));
    QObject::connect(relinkAll, &QPushButton::clicked, this, [this] {
        if (auto c = commands_.lock())
            c->relinkAllAction();
    });
    bottom->addWidget(relinkedRelatedFilesButton_, 1);
    bottom->addWidget(relinkAll);
    layout->addLayout(bottom);
    resize(720, 480);
}

void FileRelinkingWindow::setStatus(const QString& text, bool spinning)
{
    // The widgets are children that Qt may delete first; a QPointer then turns null, so each one
    // is tested before use.
    if (statusField_)
        statusField_->setText(text);
    if (spinner_)
        spinner_->setVisible(spinning);
}

void FileRelinkingWindow::showSpinner()
{
    if (spinner_)
        spinner_->show();
}

void FileRelinkingWindow::closeEvent(QCloseEvent* event)
{
    // The base class handles the event first; the commands hear of it afterwards, if they still
    // exist.
    QWidget::closeEvent(event);
    if (auto c = commands_.lock())
        c->windowWillClose();
}
