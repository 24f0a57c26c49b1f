/*
 * Builds the control-surface colour dictionary once and offers an editor that changes it in place.
 * The manager is handed a pointer to that dictionary, so whoever reads it through the accessor
 * sees an edit at once. A change of font also posts the family's redraw notification, on which
 * views read the dictionary again. Both the dictionary and the manager last until the program
 * ends, which keeps the pointer valid.
 */
#include "plugins/control-surface/CSColors.h"

#include "plugins/control-surface/models/CSInspRules.h"
#include "platform/foundation/UserDefaults.h"
#include "ui/controls/models/RedrawNotifications.h"
#include "ui/controls/models/ThemeColorStore.h"

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

QVariantMap& ControlSurfaceViewColorManager::_controlSurfaceViewColorDict()
{
    // The initialiser runs at the first call only, so a theme stored later does not reach this
    // dictionary by itself.
    static QVariantMap dict = [] {
        QVariantMap d = CSInspRules::defaultColorDict();
        const QVariantMap theme = ThemeColorStore::buildColorDict(
            QString::fromLatin1(CSInspRules::kColorDictKey),
            UserDefaults::standardUserDefaults().objectForKey(QString::fromLatin1(ThemeColorStore::kColorsDefaultsKey)));
        // The stored theme's values replace the defaults only where they are of the same kind.
        QStringList refused;
        ThemeColorStore::mergeStoredColors(d, theme, &refused);
        return d;
    }();
    return dict;
}

ControlSurfaceViewColorManager* ControlSurfaceViewColorManager::_controlSurfaceViewColorManager()
{
    static auto* manager = new ControlSurfaceViewColorManager(&_controlSurfaceViewColorDict());
    return manager;
}

// The keys are shared with the expression pane, which looks up the background, text and gutter
// colours by these same strings. A key renamed only here would leave the pane reading an entry
// that is no longer edited.
ControlSurfaceViewColorManager::ControlSurfaceViewColorManager(QVariantMap* colorDict)
    : ThemeColorManager(colorDict, RedrawNotifications::kControlSurfaceView,
                        {
                            {"textBGColor", "Text background", {"textBGColor"}, nullptr},
                            {"textColor", "Text", {"textColor"}, nullptr},
                            {"gutterBGColor", "Gutter background", {"gutterBGColor"}, nullptr},
                            {"gutterTextColor", "Gutter text", {"gutterTextColor"}, nullptr},
                            {"funcColor", "Functions", {"funcColor"}, nullptr},
                            {"trigColor", "Trigonometry", {"trigColor"}, nullptr},
                            {"controlColor", "Control structures", {"controlColor"}, nullptr},
                            {"loopColor", "Loop structures", {"loopColor"}, nullptr},
                        },
                        {
                            {"textFont", "Font", {"NSFont"}, nullptr},
                        })
{
    view_->setObjectName(QStringLiteral("ControlSurfaceViewColorManager"));
}

void ControlSurfaceViewColorManager::fontAttributeChanged(QObject* sender)
{
    if (!view_ || !dict_ || fonts_.isEmpty())
        return;
    const FontControls& c = fonts_.first();
    if (sender != c.name && sender != c.size)
        return;
    const QVariant font = makeFont(c.name->text(), c.size->value());
    if (font.isValid())
        dict_->insert(QString::fromLatin1(CSInspRules::kFontKey), font);
    // The label shows the stored size, not the typed one. With 12 points stored, an unknown font
    // name typed with size 18 stores nothing and the label still reads 12.
    const QVariant shown = dict_->value(QString::fromLatin1(CSInspRules::kFontKey));
    c.label->setText(sizeText(shown.typeId() == QMetaType::QFont ? shown.value<QFont>().pointSizeF() : 0.0));
    post(nullptr);
}
