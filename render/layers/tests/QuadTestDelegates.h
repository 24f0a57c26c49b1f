#pragma once
// What a vertex and a quad tell their owners, counted, for the quad tests here and the vertex
// inspector's tests in the panels.
#include "render/layers/CompositeeQuad.h"
#include "render/layers/CompositeeQuadVertex.h"

#include <QSizeF>

#include <memory>
#include <optional>

class RecordingVertexDelegate : public CompositeeQuadVertexDelegate {
public:
    int updated = 0;
    int inspectChanges = 0;
    void compQuadVertexUpdated(const std::shared_ptr<CompositeeQuadVertex>&) override { ++updated; }
    void compQuadVertexInspectUpdated(const std::shared_ptr<CompositeeQuadVertex>&) override { ++inspectChanges; }
};

class RecordingQuadDelegate : public CompositeeQuadDelegate {
public:
    int updated = 0;
    int redraws = 0;
    bool controller = false;
    std::optional<QSizeF> surface;
    void compositeeQuadUpdated(const std::shared_ptr<CompositeeQuad>&) override { ++updated; }
    void compositeeQuadNeedsRedraw(const std::shared_ptr<CompositeeQuad>&) override { ++redraws; }
    bool isACompositeeController() const override { return controller; }
    std::optional<QSizeF> quadSurfaceSize() const override { return surface; }
};
