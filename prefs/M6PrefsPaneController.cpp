/*
 * Supplies the common part of a preferences pane: its titles and icon, and the fixed order of a
 * reset, in which the keys are cleared before the forced load puts the factory values back.
 */
#include "prefs/M6PrefsPaneController.h"

#include <QFile>

M6PrefsPaneController::M6PrefsPaneController(const QString& paneTitle, QWidget* parent)
    : QWidget(parent), paneTitle_(QStringLiteral("Untitled")), paneShortTitle_(QStringLiteral("Untitled"))
{
    if (!paneTitle.isEmpty()) {
        paneTitle_ = paneTitle;
        paneShortTitle_ = paneTitle;
    }
}

M6PrefsPaneController::~M6PrefsPaneController() = default;

QString M6PrefsPaneController::description() const
{
    return QStringLiteral("<%1 - %2>").arg(QString::fromLatin1(metaObject()->className()), paneTitle_);
}

void M6PrefsPaneController::resetToDefaults()
{
    clearPreferences();
    loadPreferencesForceRestoreDefaults(true);
}

bool M6PrefsPaneController::showUnsavedChangesAlertIfNeededWithCompletionHandler(AlertCompletion completion)
{
    (void)completion;
    return false;
}

void M6PrefsPaneController::setIdentity(const QString& title, const QString& shortTitle, const QString& thumbnail)
{
    paneTitle_ = title;
    paneShortTitle_ = shortTitle;
    // The prefix is 7 characters long, so "symbol:gear" asks the icon theme for "gear". Any other
    // name, such as "recording-prefs", becomes ":/prefs/recording-prefs.png", and a missing image
    // gives an empty icon.
    if (thumbnail.startsWith(QLatin1String("symbol:"))) {
        paneThumbnail_ = QIcon::fromTheme(thumbnail.mid(7));
        return;
    }
    const QString path = QStringLiteral(":/prefs/%1.png").arg(thumbnail);
    paneThumbnail_ = QFile::exists(path) ? QIcon(path) : QIcon();
}
