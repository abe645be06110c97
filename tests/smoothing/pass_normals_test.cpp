// The passes' point normals against vtkPolyDataNormals with the passes'
// switches, bit for bit, over rounds of moving points on meshes of one part
// and of several, open and non-manifold ones, a one-sided one, polygons that
// are not triangles, and points of equal x where the filter's seed is found;
// with each point's polygons kept for the run and let go after the set-up.
#include "smoothing/pass_normals.h"
#include "smoothing/pass_stages.h"
#include "support/model_files.h"

#include "generator/noisy_sphere.h"

#include "vtkAppendPolyData.h"
#include "vtkFloatArray.h"
#include "vtkPointData.h"
#include "vtkPolyDataReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{

vtkSmartPointer<vtkPolyData> Mesh(vtkPoints* points, vtkCellArray* polys)
{
  auto mesh = vtkSmartPointer<vtkPolyData>::New();
  mesh->SetPoints(points);
  mesh->SetPolys(polys);
  return mesh;
}

// Two spheres side by side, the second wound the other way.
vtkSmartPointer<vtkPolyData> TwoSpheres()
{
  vtkSmartPointer<vtkPolyData> first = MakeNoisyGeodesicSphere(6, 0.02, 1);
  vtkSmartPointer<vtkPolyData> second = MakeNoisySphere(10, 0.02, 2);
  vtkNew<vtkPoints> moved;
  moved->SetDataTypeToFloat();
  for (vtkIdType i = 0; i < second->GetNumberOfPoints(); ++i)
  {
    double p[3];
    second->GetPoint(i, p);
    moved->InsertNextPoint(p[0] + 3.0, p[1] * 0.5, p[2]);
  }
  vtkNew<vtkCellArray> reversed;
  vtkNew<vtkIdList> ids;
  for (vtkIdType c = 0; c < second->GetPolys()->GetNumberOfCells(); ++c)
  {
    second->GetPolys()->GetCellAtId(c, ids);
    reversed->InsertNextCell({ ids->GetId(2), ids->GetId(1), ids->GetId(0) });
  }
  vtkNew<vtkAppendPolyData> append;
  append->AddInputData(first);
  append->AddInputData(Mesh(moved, reversed));
  append->Update();
  vtkSmartPointer<vtkPolyData> both = append->GetOutput();
  return both;
}

// A band of rows x columns points around a circle, with a half twist
// (one-sided) or without, as triangles or as quadrilaterals.
vtkSmartPointer<vtkPolyData> Band(bool twisted, bool quads)
{
  const int around = 24;
  vtkNew<vtkPoints> points;
  points->SetDataTypeToFloat();
  for (int i = 0; i < around; ++i)
  {
    const double t = 2.0 * 3.14159265358979 * i / around;
    const double half = twisted ? t / 2.0 : 0.0;
    for (int j = 0; j < 2; ++j)
    {
      const double w = j == 0 ? -0.3 : 0.3;
      const double r = 1.0 + w * std::cos(half);
      points->InsertNextPoint(r * std::cos(t), r * std::sin(t), w * std::sin(half) + 0.01 * i);
    }
  }
  vtkNew<vtkCellArray> polys;
  for (int i = 0; i < around; ++i)
  {
    const int next = (i + 1) % around;
    const bool flip = twisted && next == 0;
    const vtkIdType a = 2 * i;
    const vtkIdType b = 2 * i + 1;
    const vtkIdType c = flip ? 2 * next + 1 : 2 * next;
    const vtkIdType d = flip ? 2 * next : 2 * next + 1;
    if (quads)
    {
      polys->InsertNextCell({ a, c, d, b });
    }
    else
    {
      polys->InsertNextCell({ a, c, d });
      polys->InsertNextCell({ a, d, b });
    }
  }
  return Mesh(points, polys);
}

// The mesh with every seventh triangle wound the other way: consistent
// nowhere, so the filter's traversal decides the orientation.
vtkSmartPointer<vtkPolyData> SomeFlipped(vtkPolyData* mesh)
{
  vtkNew<vtkCellArray> polys;
  vtkNew<vtkIdList> ids;
  for (vtkIdType c = 0; c < mesh->GetPolys()->GetNumberOfCells(); ++c)
  {
    mesh->GetPolys()->GetCellAtId(c, ids);
    if (c % 7 == 3)
    {
      polys->InsertNextCell({ ids->GetId(2), ids->GetId(1), ids->GetId(0) });
    }
    else
    {
      polys->InsertNextCell(ids);
    }
  }
  return Mesh(mesh->GetPoints(), polys);
}

// A sphere and, beside it, a flat square in the plane z = 0 (which never
// seeds: its normals have no x component), wound against itself.
vtkSmartPointer<vtkPolyData> SphereAndSquare()
{
  vtkSmartPointer<vtkPolyData> sphere = MakeNoisyGeodesicSphere(16, 0.02, 3);
  vtkNew<vtkPoints> points;
  points->SetDataTypeToFloat();
  for (vtkIdType i = 0; i < 9; ++i)
  {
    points->InsertNextPoint(
      2.0 + 0.25 * static_cast<double>(i % 3), 0.25 * static_cast<double>(i / 3), 0.0);
  }
  vtkNew<vtkCellArray> polys;
  for (vtkIdType row = 0; row < 2; ++row)
  {
    for (vtkIdType column = 0; column < 2; ++column)
    {
      const vtkIdType a = 3 * row + column;
      polys->InsertNextCell({ a, a + 1, a + 4 });
      polys->InsertNextCell(row == column ? std::initializer_list<vtkIdType>{ a, a + 4, a + 3 }
                                          : std::initializer_list<vtkIdType>{ a, a + 3, a + 4 });
    }
  }
  vtkNew<vtkAppendPolyData> append;
  append->AddInputData(sphere);
  append->AddInputData(Mesh(points, polys));
  append->Update();
  vtkSmartPointer<vtkPolyData> both = append->GetOutput();
  return both;
}

// The mesh with its polygons held in 32-bit storage.
vtkSmartPointer<vtkPolyData> In32BitStorage(vtkPolyData* mesh)
{
  vtkNew<vtkCellArray> polys;
  polys->DeepCopy(mesh->GetPolys());
  polys->ConvertTo32BitStorage();
  return Mesh(mesh->GetPoints(), polys);
}

// The mesh with a second point given the leftmost point's x.
vtkSmartPointer<vtkPolyData> TiedLeftmost(vtkPolyData* mesh)
{
  vtkNew<vtkPoints> points;
  points->DeepCopy(mesh->GetPoints());
  vtkIdType least = 0;
  for (vtkIdType i = 1; i < points->GetNumberOfPoints(); ++i)
  {
    if (points->GetPoint(i)[0] < points->GetPoint(least)[0])
    {
      least = i;
    }
  }
  double p[3];
  points->GetPoint(least == 0 ? 1 : 0, p);
  p[0] = points->GetPoint(least)[0];
  points->SetPoint(least == 0 ? 1 : 0, p);
  return Mesh(points, mesh->GetPolys());
}

// The points of round r: moved a little further each round, then mirrored
// in x (every seed faces the other way), then turned a quarter about z (the
// leftmost point is another one).
vtkSmartPointer<vtkPoints> RoundPoints(vtkPoints* start, int r)
{
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  auto noise = [&state]()
  {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return (static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5) * 0.01;
  };
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetDataTypeToFloat();
  for (vtkIdType i = 0; i < start->GetNumberOfPoints(); ++i)
  {
    double p[3];
    start->GetPoint(i, p);
    for (int k = 0; k < r; ++k)
    {
      for (double& c : p)
      {
        c += noise();
      }
    }
    if (r >= 4)
    {
      p[0] = -p[0];
    }
    if (r >= 5)
    {
      const double x = p[0];
      p[0] = -p[1];
      p[1] = x;
    }
    points->InsertNextPoint(p);
  }
  return points;
}

bool SameBits(vtkDataArray* expected, vtkDataArray* actual)
{
  auto* e = vtkFloatArray::FastDownCast(expected);
  auto* a = vtkFloatArray::FastDownCast(actual);
  return e && a && e->GetNumberOfValues() == a->GetNumberOfValues() &&
    std::memcmp(e->GetPointer(0), a->GetPointer(0), e->GetNumberOfValues() * sizeof(float)) == 0;
}

bool SamePolygons(vtkCellArray* expected, vtkCellArray* actual)
{
  if (expected->GetNumberOfCells() != actual->GetNumberOfCells())
  {
    return false;
  }
  vtkNew<vtkIdList> e;
  vtkNew<vtkIdList> a;
  for (vtkIdType c = 0; c < expected->GetNumberOfCells(); ++c)
  {
    expected->GetCellAtId(c, e);
    actual->GetCellAtId(c, a);
    if (e->GetNumberOfIds() != a->GetNumberOfIds() || !std::equal(e->begin(), e->end(), a->begin()))
    {
      return false;
    }
  }
  return true;
}

TEST(PassNormals, GiveTheFiltersBits)
{
  // Each case with the bounds on the filter's runs over its rounds, two
  // computations a round (on one thread and on four), set up on four threads
  // (a mesh of more than 16384 polygons is set up in slices), and wherever
  // no filter ran, the polygons turned as the filter turns them. The first round
  // runs the filter only for the cases that need it at least once: a mesh
  // whose seeded parts are each consistently wound in the file needs none.
  struct Case
  {
    const char* Name;
    vtkSmartPointer<vtkPolyData> Mesh;
    bool Tied; // the leftmost x given to a second point in every round
    int LeastRuns;
    int MostRuns;
  };
  const int rounds = 6;
  const std::vector<Case> cases = {
    { "sphere", MakeNoisyGeodesicSphere(16, 0.01, 4), false, 0, 0 },
    { "sphere set up in slices", MakeNoisyGeodesicSphere(60, 0.01, 5), false, 0, 0 },
    { "sphere in 32-bit cell storage", In32BitStorage(TwoSpheres()), false, 0, 0 },
    { "sphere with triangles wound the other way",
      SomeFlipped(MakeNoisyGeodesicSphere(16, 0.01, 6)), false, 1, 1 },
    { "scan", ReadTestModel("bunny_res4_e005.vtk"), false, 1, 2 * rounds },
    { "two parts", TwoSpheres(), false, 0, 0 },
    { "a part that never seeds, wound against itself", SphereAndSquare(), false, 0, 2 * rounds },
    { "band", Band(false, false), false, 0, 0 },
    { "one-sided band", Band(true, false), false, 1, 2 * rounds },
    { "band of quadrilaterals", Band(false, true), false, 1, rounds - 1 },
    { "leftmost x tied", MakeNoisyGeodesicSphere(16, 0.01, 4), true, 2 * rounds, 2 * rounds },
  };
  for (const Case& c : cases)
    for (bool keepLinks : { true, false })
    {
      const std::string name = std::string(c.Name) + (keepLinks ? "" : ", links let go");
      PassNormals normals(c.Mesh, 4, keepLinks);
      for (int r = 0; r < rounds; ++r)
      {
        vtkSmartPointer<vtkPolyData> moved =
          r == 0 ? c.Mesh : Mesh(RoundPoints(c.Mesh->GetPoints(), r), c.Mesh->GetPolys());
        if (c.Tied)
        {
          moved = TiedLeftmost(moved);
        }
        vtkSmartPointer<vtkPolyDataNormals> filter = ComputePassNormals(moved);
        for (int threads : { 1, 4 })
        {
          EXPECT_TRUE(SameBits(
            filter->GetOutput()->GetPointData()->GetNormals(), normals.Compute(moved, threads)))
            << name << ", round " << r << ", " << threads << " threads";
          vtkSmartPointer<vtkCellArray> oriented = normals.OrientedPolys(threads);
          if (oriented)
          {
            EXPECT_TRUE(SamePolygons(filter->GetOutput()->GetPolys(), oriented))
              << name << ", round " << r << ", " << threads << " threads";
          }
        }
        if (r == 0)
        {
          EXPECT_EQ(normals.FilterRuns() > 0, c.LeastRuns > 0) << name << ", first round";
        }
      }
      EXPECT_GE(normals.FilterRuns(), c.LeastRuns) << name;
      EXPECT_LE(normals.FilterRuns(), c.MostRuns) << name;
    }
}
}
