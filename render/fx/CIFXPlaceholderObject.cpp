/*
 * Refuses an empty name or unusable size, then leaves everything else to the base class.
 */
#include "render/fx/CIFXPlaceholderObject.h"

std::shared_ptr<CIFXPlaceholderObject> CIFXPlaceholderObject::createWithFilterName(const QString& filterName, const QSizeF& size)
{
    if (!_acceptable(filterName, size, "-[CIFXObject initWithCIFilter:sized:]"))
        return nullptr;
    return createEffect<CIFXPlaceholderObject>(filterName, size);
}

// The flags keep a dotted filter name whole and silence the missing-settings log.
CIFXPlaceholderObject::CIFXPlaceholderObject(const QString& filterName, const QSizeF& size)
    : HostedFileFXObject(filterName, size, true, false)
{
}
