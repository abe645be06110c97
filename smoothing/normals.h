// The point-normals filter settings shared by the passes and the display:
// one normal per point (no splitting), polygons oriented alike, and normals
// facing outward whatever the winding stored in the file.
#ifndef VELMORA_NORMALS_H
#define VELMORA_NORMALS_H

class vtkPolyDataNormals;

void ConfigureNormalsFilter(vtkPolyDataNormals* filter);

#endif
