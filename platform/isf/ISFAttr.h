#pragma once
// One declared input of a shader document: its name, kind, label and values. The document
// makes them once; the scene keeps a copy whose currentVal follows the values it is given.
#include "platform/isf/ISFMSLSceneVal.h"

#include <QList>
#include <QString>
#include <QStringList>

struct ISFAttr {
    QString name;
    ISFValType type = ISFValType::None;
    QString label;   // empty when the header gives none
    ISFMSLSceneVal currentVal;
    ISFMSLSceneVal minVal;       // null when the header gives none
    ISFMSLSceneVal maxVal;
    ISFMSLSceneVal defaultVal;
    ISFMSLSceneVal identityVal;
    QStringList labelArray;                  // long inputs: "LABELS"
    QList<ISFMSLSceneVal> valArray;          // long inputs: "VALUES"
    int audioMax = 0;                        // audio inputs: "MAX" samples, 0 when not given

    bool isImageLike() const
    {
        return type == ISFValType::Image || type == ISFValType::Audio || type == ISFValType::AudioFFT;
    }
};

// Whether an image input carries the incoming frame of an effect.
bool denotesFXPrimaryInput(const QString& name);
