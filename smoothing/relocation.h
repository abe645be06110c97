// Relocation of one vertex onto the local height interpolant of its nearest
// points, and the workspace that every relocation of a run reuses.
//
// The vertex's N + 1 nearest points are turned into the normal frame (the
// rotation about the model's origin that carries the vertex normal onto +z),
// the interpolant is fitted to the heights of the N neighbours and to 12 fixed
// anchors of value 0, and the centre point, given the fitted height, is turned
// back into model coordinates. All objects are created once for N, so a
// relocation neither creates nor releases any of them.
//
// The points are turned as a vtkTransformPolyDataFilter with a vtkTransform
// rotated by RotateWXYZ would turn them, into float points as its output would
// hold them: the same bits without a transform object or a pipeline update per
// vertex (frame_rotation.h).
#ifndef VELMORA_RELOCATION_H
#define VELMORA_RELOCATION_H

#include "vtkFullMatrixSolver.h"

#include "vtkFloatArray.h"
#include "vtkIdList.h"
#include "vtkPoints.h"
#include "vtkPolyData.h"
#include "vtkSmartPointer.h"

class vtkDataArray;
class vtkPointLocator;

// The objects reused by every relocation for one N.
struct RelocationWorkspace
{
  int N = 0;                                      // neighbours per vertex
  vtkSmartPointer<vtkIdList> Ids;                 // the N + 1 nearest ids, empty between vertices
  vtkSmartPointer<vtkFullMatrixSolver> Solver;    // sized for N + 12 samples
  vtkSmartPointer<vtkPoints> Neighbourhood;       // N + 1 current positions, centre first
  vtkSmartPointer<vtkPoints> TurnedNeighbourhood; // the neighbourhood in the normal frame
  vtkSmartPointer<vtkPoints> SamplePoints;        // 12 anchors, then neighbours 1..N at z = 0
  vtkSmartPointer<vtkFloatArray> SampleValues;    // 0 for the anchors, neighbour heights
};

// Number of fixed anchors at the head of the sample set.
constexpr int AnchorCount = 12;

// Creates the workspace for n neighbours per vertex, the solver sized for
// n + 12 samples and the anchors in place.
// @param[in] n  neighbours per vertex, at least 0
// \throw const char* when the solver's storage cannot be had
RelocationWorkspace CreateRelocationWorkspace(int n);

// Appends to newPoints the relocated position of vertex i: its nearest input
// point's current position moved along the vertex normal onto the interpolant.
// @param[in,out] workspace  created for the run's N
// @param[in]     i          index of the vertex in the working mesh
// @param[in]     working    current positions of all vertices
// @param[in]     normals    one normal per point of the working mesh
// @param[in]     locator    built over the input mesh's points (same indices)
// @param[in,out] newPoints  receives exactly one point
void RelocateVertex(RelocationWorkspace& workspace, vtkIdType i, vtkPolyData* working,
  vtkDataArray* normals, vtkPointLocator* locator, vtkPoints* newPoints);

#endif
