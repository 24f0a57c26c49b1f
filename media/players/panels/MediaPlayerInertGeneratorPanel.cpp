/*
 * Puts two text labels above an embedded generator panel and fills them from the player in
 * refresh(). The constructor calls refresh() once the labels exist, and showEvent() calls it again
 * at each showing; changes made while the panel stays visible appear at the next call. The player
 * is looked up anew each time, since only a weak pointer is kept.
 */
#include "media/players/panels/MediaPlayerInertGeneratorPanel.h"

#include "hosts/InertCompHolder.h"
#include "hosts/panels/HolderPanels.h"
#include "media/players/MediaPlayerInertGenerator.h"
#include "media/players/panels/MediaPlayerGeneratorPanel.h"

#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>

MediaPlayerInertGeneratorPanel* MediaPlayerInertGeneratorPanel::createForPlayer(const std::shared_ptr<MediaPlayer>& player,
                                                                                QWidget* parent)
{
    // A null player needs no test of its own: dynamic_cast of a null pointer gives null, and so no
    // panel.
    auto* inert = dynamic_cast<InertGeneratorPlayerProtocol*>(player.get());
    return inert ? new MediaPlayerInertGeneratorPanel(player, *inert, parent) : nullptr;
}

MediaPlayerInertGeneratorPanel::MediaPlayerInertGeneratorPanel(const std::shared_ptr<MediaPlayer>& player,
                                                               InertGeneratorPlayerProtocol& inert, QWidget* parent)
    : QWidget(parent), player_(player)
{
    setObjectName(QStringLiteral("InertGeneratorPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    notice_ = new QLabel(this);
    notice_->setObjectName(QStringLiteral("inertNotice"));
    notice_->setWordWrap(true);
    layout->addWidget(notice_);
    held_ = new QLabel(this);
    held_->setObjectName(QStringLiteral("inertHeld"));
    held_->setWordWrap(true);
    // File names and setting keys are arbitrary text. By default QLabel guesses the format, so a
    // name with tags in it could be rendered as rich text; plain text shows it as written and
    // keeps the "\n" as a line break.
    held_->setTextFormat(Qt::PlainText);
    layout->addWidget(held_);
    generatorPanel_ = new MediaPlayerGeneratorPanel(HolderPanels::makeInertHolderPanel(inert.inertHolder()), inert.presetItem(),
                                                    inert.inspectButton(), this);
    layout->addWidget(generatorPanel_, 1);
    refresh();
}

QString MediaPlayerInertGeneratorPanel::noticeText() const
{
    return notice_ ? notice_->text() : QString();
}

QString MediaPlayerInertGeneratorPanel::heldText() const
{
    return held_ ? held_->text() : QString();
}

void MediaPlayerInertGeneratorPanel::refresh()
{
    const auto player = player_.lock();
    auto* inert = dynamic_cast<InertGeneratorPlayerProtocol*>(player.get());
    // When the player has gone or is deleted, the labels keep the text they last had.
    if (!inert || player->deleted())
        return;
    notice_->setText(inert->notice());
    const auto holder = inert->inertHolder();
    const QString path = holder ? holder->filePath() : QString();
    // Only the file's name is shown, not its folder: "/a/b/scene.x" with the keys speed and size
    // gives "File: scene.x" and, on a second line, "Kept settings: speed, size". Without keys
    // there is no second line.
    QString held = path.isEmpty() ? QStringLiteral("No file.") : QStringLiteral("File: %1").arg(QFileInfo(path).fileName());
    const QStringList keys = inert->keptSettingKeys();
    if (!keys.isEmpty())
        held += QStringLiteral("\nKept settings: %1").arg(keys.join(QStringLiteral(", ")));
    held_->setText(held);
}

void MediaPlayerInertGeneratorPanel::showEvent(QShowEvent* event)
{
    // Runs before the base handler so that the labels are current when the panel appears.
    refresh();
    QWidget::showEvent(event);
}
