// How far smoothing moved a model's vertices and how many of its triangles it
// turned over, measured in the model's own units.
#ifndef VELMORA_MESH_QUALITY_H
#define VELMORA_MESH_QUALITY_H

#include "vtkPolyData.h"

struct MeshQuality
{
  double MedianEdge = 0.0;  // of the input, over its distinct edges
  double MeanMove = 0.0;    // in median edge lengths
  double LargestMove = 0.0; // in median edge lengths
  vtkIdType FarMoved = 0;   // vertices moved more than 10 median edge lengths
  vtkIdType Triangles = 0;
  vtkIdType Flipped = 0;   // triangles whose normal turned by more than 90 degrees
  vtkIdType NotFinite = 0; // result points with an infinite or NaN coordinate
};

// input and result have the same points in the same order and input's triangles.
MeshQuality MeasureSmoothing(vtkPolyData* input, vtkPolyData* result);

#endif
