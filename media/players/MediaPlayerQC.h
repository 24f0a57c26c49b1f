#pragma once
// Plays Quartz Composer compositions (file kind 2), and text files and still images through a
// Quartz Composer style, with a QCCompHolder. There is no Quartz Composer runtime here: the layer
// holds the file and its settings and shows nothing (MediaPlayerInertGenerator).
// Threads as MediaPlayerInertGenerator.
#include "hosts/QCCompHolder.h"
#include "media/players/MediaPlayerInertGenerator.h"

class MediaPlayerQC : public MediaPlayerInertGenerator<QCCompHolder> {
public:
    MediaPlayerQC();
    static const GeneratorSourceTraits& kindTraits();
    QString notice() const override;

protected:
    Decision decide(const PLFile* file) override;
    QStringList refusedWhileApplying() const override;
    bool isCompositionType(qint64 fileType) const override { return fileType == PLFile::typeQC; }
    // Listed while the builder has items, or while values for it are kept.
    bool listsUIBuilderGroup() const override;
};
