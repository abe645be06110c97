#include "app/results.h"
#include "console/console.h"

#include "vtkNew.h"
#include "vtkPoints.h"
#include "vtkPolyData.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct Point
{
  float X, Y, Z;
};

vtkSmartPointer<vtkPolyData> MeshOf(const std::vector<Point>& points)
{
  vtkNew<vtkPoints> storage;
  storage->SetDataTypeToFloat();
  for (const Point& p : points)
  {
    storage->InsertNextPoint(p.X, p.Y, p.Z);
  }
  auto mesh = vtkSmartPointer<vtkPolyData>::New();
  mesh->SetPoints(storage);
  return mesh;
}

std::string Reported(const std::vector<Point>& input, const std::vector<Point>& result)
{
  return FormatFloat(RmsError(MeshOf(input), MeshOf(result)));
}
}

TEST(RmsError, IdenticalMeshesGiveZero)
{
  const std::vector<Point> points = { { 0.1f, -2.5f, 3.0f }, { 1e-7f, 4e6f, -0.3f }, { 7, 8, 9 } };
  EXPECT_EQ(Reported(points, points), "0");
}

TEST(RmsError, OneVertexOfFourMovedByTwoGivesOne)
{
  // Squared distances 0, 4, 0, 0: sqrt(4 / 4) = 1. The move is along a
  // diagonal, so all three coordinate differences count.
  const std::vector<Point> input = { { 0, 0, 0 }, { 1, 1, 1 }, { 2, 0, 0 }, { 0, 3, 0 } };
  const float d = 2.0f / 1.7320508f;
  const std::vector<Point> moved = { { 0, 0, 0 }, { 1 + d, 1 + d, 1 + d }, { 2, 0, 0 },
    { 0, 3, 0 } };
  EXPECT_EQ(Reported(input, moved), "1");
  EXPECT_EQ(Reported(moved, input), "1");
}

// One vertex moved by 4096 (squared distance 2^24) and 1000 moved by 1. In
// float, 2^24 + 1 is a tie that rounds back to 2^24, so once the large term is
// in the sum every later 1 is lost: sqrt(2^24 / 1001) = 129.46218 prints
// 129.462. Summed in double, or with the large term last (2^24 + 1000 is a
// float), the sum is 16778216 and sqrt(16778216 / 1001) = 129.46604 prints
// 129.466. So the sum is a float and the vertices are taken in index order.
TEST(RmsError, AccumulatesInFloatInIndexOrder)
{
  struct Case
  {
    bool LargeMoveFirst;
    const char* Expected;
  };
  for (const Case& c : { Case{ true, "129.462" }, Case{ false, "129.466" } })
  {
    std::vector<Point> input(1001, Point{ 0, 0, 0 });
    std::vector<Point> moved(1001, Point{ 0, 0, 1 });
    moved[c.LargeMoveFirst ? 0 : 1000] = Point{ 4096, 0, 0 };
    EXPECT_EQ(Reported(input, moved), c.Expected) << "large move first: " << c.LargeMoveFirst;
  }
}

TEST(RmsError, EmptyModelGivesZero)
{
  EXPECT_EQ(Reported({}, {}), "0");
}

TEST(RmsError, MeshesOfDifferentSizesAreRefused)
{
  const std::vector<Point> three(3, Point{ 0, 0, 0 });
  const std::vector<Point> two(2, Point{ 0, 0, 0 });
  EXPECT_THROW(RmsError(MeshOf(three), MeshOf(two)), RunError);
}
