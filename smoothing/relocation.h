// Relocation of one vertex onto the local height interpolant of its nearest
// points.
//
// The vertex's N + 1 nearest points are turned into the normal frame (the
// rotation about the model's origin that carries the vertex normal onto +z),
// the interpolant is fitted to the heights of the N neighbours and to 12 fixed
// anchors of value 0, and the centre point, given the fitted height, is turned
// back into model coordinates. The objects it works with are created once for
// N (smoothing/relocation_workspace.h).
//
// The points are turned as a vtkTransformPolyDataFilter with a vtkTransform
// rotated by RotateWXYZ would turn them, into float points as its output would
// hold them: the same bits without a transform object or a pipeline update per
// vertex (frame_rotation.h).
#ifndef VELMORA_RELOCATION_H
#define VELMORA_RELOCATION_H

#include "smoothing/fit_check.h"
#include "smoothing/relocation_workspace.h"
#include "solver/solve_lu.h"

class vtkDataArray;

// The relocation of vertex i once its N + 1 nearest input points are in
// workspace.Ids, nearest first: writes its relocated position to moved and
// empties the id list.
// With a tally, a fitted position the failed-fit check refuses is replaced by
// vertex i's current position and counted there; without one (null), every
// fitted position is taken as it comes. A singular system's position is never
// checked.
// @return whether the interpolation system was singular (the position is then
//         the centre point's, unmoved along the normal)
bool RelocateAmongNeighbours(RelocationWorkspace& workspace, vtkIdType i, vtkPolyData* working,
  vtkDataArray* normals, float moved[3], FitCheckTally* check = nullptr);

// Vertices relocated together by RelocateTogether at most: their systems are
// solved side by side (SolveLUBatchWidth).
constexpr int RelocationBatchSize = SolveLUBatchWidth;

// The vertices a loop relocates together for n neighbours a vertex:
// SolveLUBatchBestWidth() while their solvers are small, 8 or 4 while that many
// of them are, else 1, so that a large N never needs more solver storage than
// one vertex at a time did.
int RelocationLanesFor(int n);

// RelocateAmongNeighbours for count vertices (at most RelocationBatchSize),
// vertex vertices[l] with its neighbours in lanes[l]->Ids: the same positions,
// written to moved[l], and the same singular-matrix lines in the same order as
// relocating them one after the other, the failed-fit check's included.
// @param[out] singular  whether vertex l's system was singular
void RelocateTogether(RelocationWorkspace* const* lanes, const vtkIdType* vertices, int count,
  vtkPolyData* working, vtkDataArray* normals, float* const* moved, bool* singular,
  FitCheckTally* check = nullptr);

#endif
