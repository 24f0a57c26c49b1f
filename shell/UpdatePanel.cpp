/*
 * Builds the update dialog in code and runs it modally from a stack object that lives for one
 * exec() call. Each button's slot ends the dialog through done(), which is what lets run() return.
 * The details address is kept in the panel until "More Info" needs it.
 */
#include "shell/UpdatePanel.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

UpdatePanel::UpdatePanel(QUrl details, QWidget* parent) : QDialog(parent), details_(std::move(details))
{
    setWindowTitle(QStringLiteral("Mirx Update"));
    setObjectName(QStringLiteral("updatePanel"));
    setWindowModality(Qt::ApplicationModal);
    // Above the workspace and output windows, as a modal panel should be.
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* column = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("A new version of Mirx is available."), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    column->addWidget(new QLabel(QStringLiteral("See what is new and where to get it."), this));
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* more = buttons->addButton(QStringLiteral("More Info"), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    // Return therefore opens the details page, while Escape rejects the dialog as QDialog does by
    // default.
    more->setDefault(true);
    column->addWidget(buttons);
    connect(more, &QPushButton::clicked, this, &UpdatePanel::updateMoreInfoClicked);
    connect(cancel, &QPushButton::clicked, this, &UpdatePanel::updateCancelClicked);
}

void UpdatePanel::run(const QUrl& details)
{
    UpdatePanel panel(details);
    panel.exec();
}

void UpdatePanel::updateMoreInfoClicked()
{
    // Ending the dialog first doesn't destroy it: exec() returns to run() only after this slot has
    // finished, so details_ is still valid below.
    done(QDialog::Accepted);
    hide();
    QDesktopServices::openUrl(details_);
}

void UpdatePanel::updateCancelClicked()
{
    done(QDialog::Rejected);
    hide();
}
