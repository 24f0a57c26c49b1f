#pragma once
// What the media library asks of subsystems above it. Each is set by that subsystem at its class
// set-up; unset, the answer is "no".
#include "platform/foundation/PLSeam.h"

#include <QString>
#include <QVariantMap>

#include <memory>

class PLPreloadedMovieHolder;

namespace MediaLibrarySeams {

// Whether the string is the unique identifier of a capture device or of a known capture input
// (live video inputs); a live-input node accepts only those.
inline const PLSeam<bool(const QString& uniqueID)> isLiveInputUniqueID{"MediaLibrary.isLiveInputUniqueID"};
// The display name of the capture input with that unique identifier, which names its tap; unset
// or empty for none.
inline const PLSeam<QString(const QString& uniqueID)> liveInputNameForUniqueID{"MediaLibrary.liveInputNameForUniqueID"};
// Starts the capture input with that unique identifier unless it runs (a live-input item being
// cached); any thread.
inline const PLSeam<void(const QString& uniqueID)> startLiveInput{"MediaLibrary.startLiveInput"};
// Starts the screen or enables the window a display or window item (by type and path) stands for,
// as that item is cached; any thread.
inline const PLSeam<void(qint64 type, const QString& path)> startLiveItem{"MediaLibrary.startLiveItem"};
// A window item unloaded or its cache cleared: its window is disabled unless enabled by hand; any thread.
inline const PLSeam<void(qint64 type, const QString& path)> stopLiveItem{"MediaLibrary.stopLiveItem"};

// What a display or window item's input is now (live video inputs), looked up by the item's type,
// path, name and window number: whether it exists, whether it runs (a screen captured, a window
// enabled), its display name, its window number and whether it is force-enabled. Unset: none.
struct LiveItemInput {
    bool found = false;
    bool running = false;
    bool forceEnabled = false;
    QString name;
    int winNum = -1;
};
inline const PLSeam<LiveItemInput(qint64 type, const QString& path, const QString& name, int winNum)> liveItemInput{
    "MediaLibrary.liveItemInput"};
// Whether window capture runs (the window folders' empty text); unset, it does not.
inline const PLSeam<bool()> windowInputsRunning{"MediaLibrary.windowInputsRunning"};

// A new movie player holder for a movie file's pre-load (the playback engine's); unset, movie
// files are never cached, only loaded.
inline const PLSeam<std::shared_ptr<PLPreloadedMovieHolder>()> makeMoviePlayerHolder{"MediaLibrary.makeMoviePlayerHolder"};

// Whether a built-in source folder that shows only once it has content ("/VuoSources",
// "/TouchDesignerSources") has had any; set by the generator hosts.
inline const PLSeam<bool(const QString& path)> showBuiltInSource{"MediaLibrary.showBuiltInSource"};

// The audio source a new clip of a live kind starts with (the receiver player's default); unset,
// such clips get none.
inline const PLSeam<QVariantMap()> defaultAudioSourceValue{"MediaLibrary.defaultAudioSourceValue"};

} // namespace MediaLibrarySeams
