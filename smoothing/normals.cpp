/*
 * Sets the switches on a caller's normals filter without running it.
 */
#include "smoothing/normals.h"

#include "vtkPolyDataNormals.h"

void ConfigureNormalsFilter(vtkPolyDataNormals* filter)
{
  filter->ConsistencyOn();
  filter->SplittingOff();
  filter->AutoOrientNormalsOn();
  filter->ComputeCellNormalsOn();
}
