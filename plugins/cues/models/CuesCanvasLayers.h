#pragma once
// The layers of the main canvas as a cue list's media cues see them: the names of all layers
// (group members included, groups not), loading a clip on a layer by its file path, ejecting it,
// and the clip the layer's player has settled on. CuesEngineHost answers with these unless the
// plugin answers itself.
//
// Threads: names and look-ups on any thread (the canvas's layer list is read under its lock);
// loading and ejecting are sent to main, holding the layer weakly, so a layer deleted meanwhile is
// skipped.
#include <QString>
#include <QStringList>

namespace CuesCanvasLayers {
QStringList layerNames();
bool layerExists(const QString& layerName);
// The media-library file at the path, loaded with restart on the layer; nothing for a path the
// library does not know or a layer that is gone.
void loadFileOnLayer(const QString& layerName, const QString& filePath);
void ejectLayer(const QString& layerName);
QString settledFilePathOnLayer(const QString& layerName);
} // namespace CuesCanvasLayers
