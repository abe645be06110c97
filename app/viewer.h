// The comparison viewer: the model before smoothing on the left, after on the
// right, in one 1020 x 510 window with white surfaces on a white background,
// so the surfaces show through their shading alone.
#ifndef VELMORA_VIEWER_H
#define VELMORA_VIEWER_H

#include "vtkPolyData.h"

// Opens the window and returns when the user ends the interaction (the key q
// or e, or closing the window). Needs a display; see DisplayAvailable.
// @param[in] inputMesh     shown on the left as it is, without normals
// @param[in] smoothedMesh  shown on the right, with its point normals
void ShowComparison(vtkPolyData* inputMesh, vtkPolyData* smoothedMesh);

#endif
