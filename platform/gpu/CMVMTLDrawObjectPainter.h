#pragma once
// Replays a draw object's triangle strips into a QPainter, for the interface views that draw into
// memory on the sprite draw thread rather than into a GL pass. Untextured geometry only (labels
// are drawn by their own resources); each triangle takes its first vertex's colour.
// Any thread that owns the painter.
class CMVMTLDrawObject;
class QPainter;

namespace CMVMTLDrawObjectPainter {
void paint(QPainter& painter, const CMVMTLDrawObject& object);
}
