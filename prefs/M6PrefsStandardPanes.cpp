// The sidebar's rows in order. A row whose pane is not built yet makes nothing and shows an empty
// pane with its titles.
#include "prefs/M6PrefsPaneLoader.h"

#include "prefs/M6LightingPrefsController.h"
#include "prefs/M6PermissionsPrefsController.h"
#include "prefs/M6PrefsAppPanes.h"
#include "prefs/M6PrefsDataIOPanes.h"
#include "prefs/M6PrefsFilePanes.h"
#include "prefs/M6PrefsMediaPanes.h"
#include "prefs/M6PrefsOutputPanes.h"
#include "prefs/M6ThemePrefsController.h"
#include "prefs/M6PrefsUIControlPanes.h"

namespace {

// Pane must derive from M6PrefsPaneController and be constructible from a QWidget*. What comes
// back is only a factory, so building the row table constructs no pane.
template <class Pane>
std::function<M6PrefsPaneController*(QWidget*)> pane()
{
    // Each call makes a new pane whose lifetime Qt ties to the given parent; with a null parent
    // the caller has to delete it.
    return [](QWidget* parent) -> M6PrefsPaneController* { return new Pane(parent); };
}

// A heading is marked by what it lacks: a null thumbnail name and an empty make function, which
// must be tested before it is called.
M6PrefsPaneRow group(const char* title)
{
    return {QString::fromUtf8(title), QString::fromUtf8(title), QString(), nullptr};
}

M6PrefsPaneRow row(const char* title, const char* shortTitle, const char* thumbnail,
                   std::function<M6PrefsPaneController*(QWidget*)> make, int makeOrder = 0)
{
    // The titles are decoded as UTF-8 because some hold non-ASCII characters, such as the sign in
    // "NDI®".
    return {QString::fromUtf8(title), QString::fromUtf8(shortTitle), QString::fromUtf8(thumbnail), std::move(make),
            makeOrder};
}

} // namespace

std::vector<M6PrefsPaneRow> M6PrefsStandardPaneRows()
{
    // A row belongs to the nearest group() above it; position is the only link, so moving a row
    // can change its heading. The Buttons, Sliders and Section Presets panes pass the same titles
    // and thumbnail name to setIdentity, so a rename has to be made in both places. The last
    // number is independent of the position: Recording stands before Advanced Rendering but
    // carries 2 against its 1, and rows that give none get 0.
    return {
        group("Application"),
        row("General", "General", "general-prefs", pane<M6AppSysPrefsController>()),
        row("User Paths", "User Paths", "user-paths-prefs", pane<M6UserPathPrefsController>()),
        row("Project Loading", "Projects", "project-files-prefs", pane<M6ProjFilesPrefsController>()),
        row("Themes", "Themes", "themes-prefs", pane<M6ThemePrefsController>()),
        row("Permissions", "Permissions", "permissions-prefs", pane<M6PermissionsPrefsController>()),
        group("Media"),
        row("Media Files", "Files", "media-files-prefs", pane<M6FilePrefsController>()),
        row("Movie", "Movie", "symbol:film", pane<M6MoviePrefsController>()),
        row("Audio", "Audio", "symbol:speaker.wave.2", pane<M6AudioPrefsController>()),
        row("NDI®", "NDI®", "ndi-prefs", pane<M6NDIPrefsController>()),
        row("Vuo", "Vuo", "vuo-prefs", pane<M6VuoPrefsController>()),
        group("Data IO"),
        row("MIDI", "MIDI", "midi-prefs", pane<M6MIDIPrefsController>()),
        row("OSC", "OSC", "osc-prefs", pane<M6OSCPrefsController>()),
        row("DMX", "DMX", "lighting-prefs", pane<M6LightingPrefsController>()),
        group("UI Controls"),
        row("Buttons", "Buttons", "buttons-prefs", pane<M6ButtonPrefsController>()),
        row("Sliders", "Sliders", "sliders-prefs", pane<M6SliderPrefsController>()),
        row("Section Presets", "Presets", "section-presets-prefs", pane<M6SectionPresetsPrefsController>()),
        row("Usage Graph", "Usage Graph", "usage-graph-prefs", pane<M6UsageGraphPrefsController>()),
        group("Outputs"),
        row("Rendering", "Rendering", "rendering-prefs", pane<M6RenderingPrefsController>(), 0),
        row("Recording", "Recording", "recording-prefs", pane<M6RecordingPrefsController>(), 2),
        row("Advanced Rendering", "Advanced", "advanced-rendering-prefs", pane<M6AdvancedRenderingPrefsController>(), 1),
    };
}
