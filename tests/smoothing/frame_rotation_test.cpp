// The frame rotations against vtkTransform itself: the matrix after Identity()
// and RotateWXYZ, and the points its TransformPoints turns, bit for bit, for
// normals of every direction and the special ones (the poles, the equator,
// signed zeros, tiny tilts, NaN).
#include "smoothing/frame_rotation.h"
#include "smoothing/relocation_steps.h"

#include <gtest/gtest.h>

#include "vtkFloatArray.h"
#include "vtkMatrix4x4.h"
#include "vtkNew.h"
#include "vtkPoints.h"
#include "vtkTransform.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
// Thirteen hand-picked normals come first, then 100000 random ones, so the caller checks 100013
// directions. The entries of 1e-300 are so small that their squares underflow to zero, which
// leaves a tilt that a squared length cannot see.
std::vector<std::array<double, 3>> TestNormals()
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<std::array<double, 3>> normals = { { 0.0, 0.0, 1.0 }, { 0.0, 0.0, -1.0 },
    { -0.0, 0.0, 1.0 }, { 0.0, -0.0, -1.0 }, { 1.0, 0.0, 0.0 }, { -1.0, 0.0, 0.0 },
    { 0.0, 1.0, 0.0 }, { 0.0, -1.0, 0.0 }, { 0.6, 0.8, 0.0 }, { 1e-300, 0.0, 1.0 },
    { 0.0, 1e-300, -1.0 }, { nan, 0.0, 0.0 }, { 0.0, 0.0, nan } };
  // The fixed seed gives the same engine sequence on each run, so a mismatch can be reproduced.
  std::mt19937_64 engine(20261218u);
  std::normal_distribution<double> gauss;
  for (int i = 0; i < 100000; ++i)
  {
    double n[3] = { gauss(engine), gauss(engine), gauss(engine) };
    // Every fifth normal is squeezed to within roughly 1e-9 of the z axis, towards whichever pole
    // the sign of n[2] selects. Random directions alone would hardly ever land there.
    if (i % 5 == 0)
    {
      n[0] *= 1e-9;
      n[1] *= 1e-9;
    }
    // Three independent Gaussian components divided by their length give directions spread evenly
    // over the sphere.
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    normals.push_back({ n[0] / length, n[1] / length, n[2] / length });
  }
  return normals;
}

// Comparing bytes tells -0.0 from 0.0 and accepts a NaN that has the same bits on both sides; the
// == operator would do the opposite in both cases.
bool SameBits(const void* a, const void* b, std::size_t bytes)
{
  return std::memcmp(a, b, bytes) == 0;
}
}

TEST(FrameRotation, MatchesVtkTransformBitForBit)
{
  vtkNew<vtkTransform> transform;
  vtkNew<vtkPoints> in;
  vtkNew<vtkPoints> out;
  in->SetDataTypeToFloat();
  out->SetDataTypeToFloat();
  std::mt19937 engine(7u);
  std::uniform_real_distribution<float> coordinate(-2.0f, 2.0f);
  int matrixMismatches = 0;
  int pointMismatches = 0;
  int checked = 0;
  for (const auto& n : TestNormals())
  {
    const NormalFrame frame = FrameOfNormal(n.data());
    for (const double angle : { frame.Angle, -frame.Angle })
    {
      double matrix[16];
      RotationMatrix(angle, frame.Axis[0], frame.Axis[1], frame.Axis[2], matrix);
      // RotateWXYZ concatenates onto the current matrix, so without this reset each rotation would
      // pile up on the previous ones.
      transform->Identity();
      transform->RotateWXYZ(angle, frame.Axis[0], frame.Axis[1], frame.Axis[2]);
      double expected[16];
      vtkMatrix4x4::DeepCopy(expected, transform->GetMatrix());
      matrixMismatches += !SameBits(matrix, expected, sizeof matrix);

      if (checked++ % 20 == 0)
      {
        in->Reset();
        for (int k = 0; k < 9; ++k)
        {
          in->InsertNextPoint(coordinate(engine), coordinate(engine), coordinate(engine));
        }
        // The tenth point is made of signed zeros, which show whether the sums treat -0.0 as VTK
        // does.
        in->InsertNextPoint(-0.0, 0.0, -0.0);
        out->Reset();
        transform->TransformPoints(in, out);
        float turned[30];
        // The cast relies on SetDataTypeToFloat above. Ten points of three floats fill the 30
        // entries of turned.
        RotatePoints(matrix, static_cast<vtkFloatArray*>(in->GetData())->GetPointer(0), turned, 10);
        pointMismatches += !SameBits(
          turned, static_cast<vtkFloatArray*>(out->GetData())->GetPointer(0), sizeof turned);
      }
    }
  }
  EXPECT_EQ(matrixMismatches, 0) << "of " << checked << " matrices";
  EXPECT_EQ(pointMismatches, 0);
}

TEST(FrameRotation, ZeroAngleOrAxisIsTheIdentity)
{
  const double identity[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
  double matrix[16];
  // The angle is zero here while the axis is not of unit length; the second call has a half turn
  // about an axis of zero length.
  RotationMatrix(0.0, 0.3, -0.2, 0.0, matrix);
  EXPECT_TRUE(SameBits(matrix, identity, sizeof matrix));
  RotationMatrix(180.0, 0.0, -0.0, 0.0, matrix);
  EXPECT_TRUE(SameBits(matrix, identity, sizeof matrix));

  const float points[6] = { -0.0f, 1.5f, -2.25f, 3.0f, -0.0f, 0.0f };
  float turned[6];
  RotatePoints(identity, points, turned, 2);
  // m[r][0] * x + ... + m[r][3] adds +0.0 to a -0.0 coordinate, as VTK does.
  const float expected[6] = { 0.0f, 1.5f, -2.25f, 3.0f, 0.0f, 0.0f };
  EXPECT_TRUE(SameBits(turned, expected, sizeof turned));
}
