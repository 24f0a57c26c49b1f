#pragma once
// Replays a draw object's triangle strips into a QPainter, for the interface views that draw into
// memory on the sprite draw thread rather than into a GL pass. Untextured geometry only (labels
// are drawn by their own resources); a triangle with two corners of one colour blends to the
// third's (a ramp), any other takes its first corner's colour.
// Any thread that owns the painter.
class CMVMTLDrawObject;
class QPainter;

namespace CMVMTLDrawObjectPainter {
void paint(QPainter& painter, const CMVMTLDrawObject& object);
}
