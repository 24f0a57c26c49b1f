#pragma once
// What the registry knows of one filter: its names, categories, inputs with their attributes,
// and how its output is built from the input values. Not part of the folder's public interface.
#include "platform/coreimage/CIImage.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>

struct CIFilterInput {
    QString key;
    QString attributeClass;   // "CIImage", "NSNumber", "CIVector", "NSAffineTransform", "CIColor"
    QString attributeType;    // kCIAttributeType..., empty for none
    QString displayName;
    QVariant defaultValue;    // null for images
    QVariant minimum, maximum, sliderMinimum, sliderMaximum, identity;   // numbers only
};

struct CIFilterDescriptor {
    QString name;
    QString displayName;
    QString summary;
    QStringList categories;
    QList<CIFilterInput> inputs;
    // Null when a needed image is missing.
    std::function<std::shared_ptr<CIImage>(const QVariantMap& values)> apply;

    const CIFilterInput* input(const QString& key) const
    {
        for (const auto& i : inputs)
            if (i.key == key)
                return &i;
        return nullptr;
    }
};
