// The rotations of the normal frames, formed and applied without a
// vtkTransform per vertex.
//
// A relocation turns its neighbourhood into the frame of the vertex normal and
// the moved point back, each a rotation given as angle and axis. Building the
// matrix through vtkTransform (Identity, RotateWXYZ, the update of its
// concatenation) costs about a microsecond, twice per vertex. These functions
// carry out the same double operations in the same order: the unit quaternion
// of the angle and axis, its matrix, that matrix premultiplied twice by the
// identity as the concatenation and the transform's update do; and each point
// as vtkLinearTransform::TransformPoints turns float points. The tests hold the
// results to vtkTransform's, bit for bit.
#ifndef VELMORA_FRAME_ROTATION_H
#define VELMORA_FRAME_ROTATION_H

// A rotation's matrix, rows of four: the matrix vtkTransform holds after
// Identity() and RotateWXYZ(angle, x, y, z). The identity when the angle or
// the axis is zero.
// @param[in]  angle    degrees
// @param[in]  x, y, z  the axis, any length
// @param[out] matrix   16 doubles, row-major
void RotationMatrix(double angle, double x, double y, double z, double matrix[16]);

// Turns `count` float points, three coordinates each, as the transform's
// TransformPoints does: each coordinate the float of m[r][0] * x + m[r][1] * y +
// m[r][2] * z + m[r][3], summed left to right in double. `in` and `out` may be
// the same.
void RotatePoints(const double matrix[16], const float* in, float* out, int count);

#endif
