#pragma once
// The sticky note ("Sticky", class "StickyPlugin"): a tab holding free styled text. The text with
// its styling (Qt rich text, stored as HTML under "attrStr"; the plain text under "string" only
// when there is no styled text) and whether it may be edited ("isEditable") are saved with the
// plugin. Every note shares one theme look (background, text colour, font) from the class-wide
// colour dictionary ("stickyColorDict" of the theme, its "textAttribs") that StickyColorManager
// edits; each note re-reads it on "PLRedrawStickyNotification". The editable switch sits in the
// options inspector ("Sticky Inspector"), shown while the note is inspected.
//
// Threads: main only (interface actions, theme notifications, snapshots, inspection).
#include "plugins/core/PLPlugin.h"

#include "platform/foundation/PLObserverToken.h"

#include <QPointer>
#include <QTextEdit>
#include <QVariantMap>

#include <memory>

class StickyColorManager;
class StickyPluginOptions;

class StickyPlugin : public PLPlugin {
public:
    static constexpr const char* kClassName = "StickyPlugin";
    static constexpr const char* kAttrStrKey = "attrStr";
    static constexpr const char* kStringKey = "string";
    static constexpr const char* kIsEditableKey = "isEditable";
    // The frame of the text's scroll view: a bezel while editable, none when not.
    static constexpr int kBezelBorder = 2;
    static constexpr int kNoBorder = 0;

    // Registers the kind's factory and makes the colour dictionary and the colour manager (once).
    static void classSetUp();
    static std::shared_ptr<StickyPlugin> create();

    // The class-wide colour dictionary (the default theme's "stickyColorDict" overlaid with the
    // stored theme), edited in place by the theme preferences and the colour manager.
    static QVariantMap& _stickyColorDict();
    static StickyColorManager* _stickyColorManager();

    StickyPlugin();   // use create()
    ~StickyPlugin() override;

    QString pluginClassName() const override { return QString::fromLatin1(kClassName); }

    // Applies the theme's "textAttribs" to the whole note: background, text and insertion-point
    // colour, font family and size. Entries that are missing change nothing.
    void updateTheme();
    void colorDictDidChange() { updateTheme(); }

    QVariantMap createSnapshot() override;
    void loadSnapshot(const QVariantMap& snapshot) override;
    void setInspected(bool inspected) override;
    void prepareToBeDeleted() override;

    QTextEdit* textView() const { return textView_.data(); }
    std::shared_ptr<StickyPluginOptions> optionsController() const { return optionsController_; }

    // The editable flag and the matching frame of the text's scroll view.
    static void setTextViewEditable(QTextEdit* textView, bool editable);
    // kBezelBorder or kNoBorder, as the view's frame shows.
    static int borderType(const QTextEdit* textView);

private:
    void generalInit();

    QPointer<QTextEdit> textView_;
    std::shared_ptr<StickyPluginOptions> optionsController_;
    PLObserverToken redrawObserver_;
};
