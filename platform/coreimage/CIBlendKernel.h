#pragma once
// Core Image's blend kernel: a named two-image operation (foreground over background) taken
// from the blend functions of platform/blend ("SourceOver", "Addition", ...).
// Any thread; immutable.
#include <QString>

#include <memory>

class CIImage;

class CIBlendKernel {
public:
    static std::shared_ptr<CIBlendKernel> sourceOver();
    static std::shared_ptr<CIBlendKernel> sourceAtop();
    // nullptr for a name platform/blend does not know.
    static std::shared_ptr<CIBlendKernel> kernelWithName(const QString& blendFunctionName);

    QString name() const { return name_; }
    // The blend of the two; extent = the union of both extents. nullptr when either is missing.
    std::shared_ptr<CIImage> applyWithForeground(const std::shared_ptr<CIImage>& foreground,
                                                 const std::shared_ptr<CIImage>& background) const;

    explicit CIBlendKernel(QString name) : name_(std::move(name)) {}

private:
    const QString name_;
};
