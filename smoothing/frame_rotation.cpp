/*
 * Builds a rotation about an axis through the origin and applies it to packed float points.
 * RotationMatrix works in double by way of a quaternion and writes a row-major 4 x 4 matrix, which
 * RotatePoints then multiplies with each point as a column vector, rounding to float only at the
 * end.
 */
#include "smoothing/frame_rotation.h"

#include <cmath>
#include <cstring>

namespace
{
// pi / 180 rounded to double, the factor VTK converts degrees with.
constexpr double RadiansPerDegree = 0.017453292519943295;

const double Identity[16] = { 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0,
  0.0, 1.0 };

// c = a * b for row-major 4 x 4 matrices, each entry summed over k = 0..3 in
// turn (vtkMatrix4x4::Multiply4x4's order).
void Multiply(const double a[16], const double b[16], double c[16])
{
  // Filled apart from c, so that c may be the same array as a or b.
  double product[16];
  for (int i = 0; i < 16; i += 4)
  {
    for (int j = 0; j < 4; ++j)
    {
      product[i + j] =
        a[i] * b[j] + a[i + 1] * b[j + 4] + a[i + 2] * b[j + 8] + a[i + 3] * b[j + 12];
    }
  }
  std::memcpy(c, product, sizeof product);
}
}

void RotationMatrix(double angle, double x, double y, double z, double matrix[16])
{
  std::memcpy(matrix, Identity, sizeof Identity);
  // A zero axis has no direction and would divide by zero below; the identity already copied is
  // the result.
  if (angle == 0.0 || (x == 0.0 && y == 0.0 && z == 0.0))
  {
    return;
  }
  const double radians = angle * RadiansPerDegree;
  const double w = std::cos(0.5 * radians);
  // Dividing by the axis length lets the caller pass an axis of any nonzero length.
  const double f = std::sin(0.5 * radians) / std::sqrt(x * x + y * y + z * z);
  x *= f;
  y *= f;
  z *= f;

  const double ww = w * w;
  const double wx = w * x;
  const double wy = w * y;
  const double wz = w * z;
  const double xx = x * x;
  const double yy = y * y;
  const double zz = z * z;
  const double xy = x * y;
  const double xz = x * z;
  const double yz = y * z;
  // For 90 degrees about z, w and z are both about 0.7071, so s is 0, entry 4 is 1 and entry 1 is
  // -1: (1, 0, 0) turns to (0, 1, 0).
  const double s = ww - xx - yy - zz;

  double rotation[16];
  std::memcpy(rotation, Identity, sizeof Identity);
  rotation[0] = xx * 2 + s;
  rotation[4] = (xy + wz) * 2;
  rotation[8] = (xz - wy) * 2;
  rotation[1] = (xy - wz) * 2;
  rotation[5] = yy * 2 + s;
  rotation[9] = (yz + wx) * 2;
  rotation[2] = (xz + wy) * 2;
  rotation[6] = (yz - wx) * 2;
  rotation[10] = zz * 2 + s;

  double concatenated[16];
  Multiply(Identity, rotation, concatenated);
  Multiply(Identity, concatenated, matrix);
}

// Each point is read whole before it is written, so in and out may be the same array. The bottom
// row of the matrix is not used.
void RotatePoints(const double matrix[16], const float* in, float* out, int count)
{
  const double* m = matrix;
  for (int k = 0; k < count; ++k)
  {
    const double x = in[3 * k];
    const double y = in[3 * k + 1];
    const double z = in[3 * k + 2];
    const float px = static_cast<float>(m[0] * x + m[1] * y + m[2] * z + m[3]);
    const float py = static_cast<float>(m[4] * x + m[5] * y + m[6] * z + m[7]);
    const float pz = static_cast<float>(m[8] * x + m[9] * y + m[10] * z + m[11]);
    out[3 * k] = px;
    out[3 * k + 1] = py;
    out[3 * k + 2] = pz;
  }
}
