#pragma once
// Plays Vuo compositions (file kind 37) and text files through a Vuo text source, with a
// VuoCompHolder. There is no Vuo runtime here: the layer holds the file and its settings and shows
// nothing (MediaPlayerInertGenerator).
// Threads as MediaPlayerInertGenerator.
#include "hosts/VuoCompHolder.h"
#include "media/players/MediaPlayerInertGenerator.h"

class MediaPlayerVuo : public MediaPlayerInertGenerator<VuoCompHolder> {
public:
    MediaPlayerVuo();
    static const GeneratorSourceTraits& kindTraits();
    QString notice() const override { return VuoCompHolder::notice(); }

protected:
    Decision decide(const PLFile* file) override;
    bool isCompositionType(qint64 fileType) const override { return fileType == PLFile::typeVuo; }
};
