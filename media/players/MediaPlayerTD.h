#pragma once
// Plays TouchDesigner components (file kind 45) and text files through a TouchDesigner text
// source, with a TDCompHolder. There is no TouchEngine here: the layer holds the file and its
// settings and shows nothing (MediaPlayerInertGenerator).
// Threads as MediaPlayerInertGenerator.
#include "hosts/TDCompHolder.h"
#include "media/players/MediaPlayerInertGenerator.h"

class MediaPlayerTD : public MediaPlayerInertGenerator<TDCompHolder> {
public:
    MediaPlayerTD();
    static const GeneratorSourceTraits& kindTraits();
    QString notice() const override { return TDCompHolder::notice(); }

protected:
    Decision decide(const PLFile* file) override;
    bool isCompositionType(qint64 fileType) const override { return fileType == PLFile::typeTouchDesigner; }
};
