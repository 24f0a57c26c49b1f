#pragma once
// The panel of a plugin whose content is a UI builder: a scroll view holding the builder's view
// (sized to its items, following the visible width) and the plugin's local-preset strip under it.
// The caller sets it as the content view, after adding what else it needs.
#include <QString>

#include <memory>

class LocalPresetUIObject;
class QVBoxLayout;
class QWidget;
class UIBuilder;
class UIBuilderView;

struct PLBuilderPluginPanel {
    QWidget* panel = nullptr;
    QVBoxLayout* layout = nullptr;
    UIBuilderView* builderView = nullptr;
};

// The panel is named className, the builder's view builderViewName.
PLBuilderPluginPanel PLMakeBuilderPluginPanel(const QString& className, const std::shared_ptr<UIBuilder>& builder,
                                              const QString& builderViewName, LocalPresetUIObject& presets);
