// The stages of one smoothing pass, in the order RunSmoothingPasses runs them.
#ifndef VELMORA_PASS_H
#define VELMORA_PASS_H

#include "smoothing/passes.h"
#include "smoothing/relocation.h"

#include "vtkPointLocator.h"
#include "vtkPolyDataNormals.h"
#include "vtkSmartPointer.h"

// The point normals of the working mesh, one per point, facing outward.
vtkSmartPointer<vtkPolyDataNormals> ComputePassNormals(vtkPolyData* workingMesh);

// A locator over the input mesh's own points object (not a copy).
vtkSmartPointer<vtkPointLocator> BuildPassLocator(vtkPolyData* inputMesh);

// Relocates every vertex of the working mesh, in index order, into newPoints.
void RelocateAllVertices(RelocationWorkspace& workspace, vtkPolyData* workingMesh,
  vtkDataArray* normals, vtkPointLocator* locator, vtkPoints* newPoints);

// The passes over inputMesh where it lies, whatever its reach: what
// RunSmoothingPasses does with a model within the fit's range.
vtkSmartPointer<vtkPolyData> RunPassesWhereItLies(
  vtkPolyData* inputMesh, int n, int iterations, PassObserver& observer, int threads);

#endif
