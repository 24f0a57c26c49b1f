#pragma once
// A blend recipe: steps executed in array order over a texture (the first at the bottom).
// Built by one thread (the blend pass) and read by the scene on the same thread.
#include "platform/blend/MSLCompRecipeStep.h"

#include <QList>

#include <memory>

class MSLCompRecipe {
public:
    QList<std::shared_ptr<MSLCompRecipeStep>>& steps() { return steps_; }
    const QList<std::shared_ptr<MSLCompRecipeStep>>& steps() const { return steps_; }

private:
    QList<std::shared_ptr<MSLCompRecipeStep>> steps_;
};
