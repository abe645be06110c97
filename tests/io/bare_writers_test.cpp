// A bare mesh is written as binary PLY, as ASCII legacy VTK, as binary STL and
// as OBJ by writers of our own (the text ones on one thread or several): their bytes must be those
// of VTK's writers on every kind of polygon list and number they may be given, and any mesh they
// would not write exactly is left to VTK's writers.
#include "io/bare_writers.h"
#include "support/model_files.h"
#include "support/temp_dir.h"
#include "support/vtk_files.h"

#include "vtkCellArray.h"
#include "vtkCellData.h"
#include "vtkDoubleArray.h"
#include "vtkFieldData.h"
#include "vtkIdList.h"
#include "vtkNew.h"
#include "vtkNumberToString.h"
#include "vtkOBJWriter.h"
#include "vtkPLYWriter.h"
#include "vtkPointData.h"
#include "vtkPoints.h"
#include "vtkPolyDataWriter.h"
#include "vtkSTLWriter.h"
#include "vtkUnsignedCharArray.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The points and polygons of mesh alone, and its lines and vertices when asked.
vtkSmartPointer<vtkPolyData> Bare(vtkPolyData* mesh, bool keepOtherCells = false)
{
  auto bare = vtkSmartPointer<vtkPolyData>::New();
  bare->SetPoints(mesh->GetPoints());
  vtkNew<vtkCellArray> polys;
  polys->DeepCopy(mesh->GetPolys());
  bare->SetPolys(polys);
  if (keepOtherCells)
  {
    bare->SetLines(mesh->GetLines());
    bare->SetVerts(mesh->GetVerts());
  }
  return bare;
}

// A fan of polygons of 3 to 255 corners round a circle, with a line and a
// vertex cell beside them (a PLY file holds only the polygons).
vtkSmartPointer<vtkPolyData> PolygonsOfEverySize()
{
  vtkNew<vtkPoints> points;
  for (int i = 0; i < 300; ++i)
  {
    points->InsertNextPoint(std::cos(0.021 * i), std::sin(0.021 * i), 0.001 * i);
  }
  vtkNew<vtkCellArray> polys;
  for (const int corners : { 3, 4, 5, 17, 254, 255, 3 })
  {
    polys->InsertNextCell(corners);
    for (int c = 0; c < corners; ++c)
    {
      polys->InsertCellPoint((7 * c + corners) % 300);
    }
  }
  vtkNew<vtkCellArray> lines;
  lines->InsertNextCell({ 0, 1, 2 });
  vtkNew<vtkCellArray> verts;
  verts->InsertNextCell({ 5 });
  auto mesh = vtkSmartPointer<vtkPolyData>::New();
  mesh->SetPoints(points);
  mesh->SetPolys(polys);
  mesh->SetLines(lines);
  mesh->SetVerts(verts);
  return mesh;
}

// Triangles whose normal has no length (a corner repeated, three corners on
// a line) beside a sliver and an ordinary one.
vtkSmartPointer<vtkPolyData> DegenerateTriangles()
{
  vtkNew<vtkPoints> points;
  for (const auto& p : std::vector<std::array<float, 3>>{
         { 0, 0, 0 }, { 1, 0, 0 }, { 2, 0, 0 }, { 0, 1, 0 }, { 1e-6f, 1e-6f, 3 }, { 0, 0, 1 } })
  {
    points->InsertNextPoint(p[0], p[1], p[2]);
  }
  vtkNew<vtkCellArray> polys;
  for (const auto& t :
    std::vector<std::array<vtkIdType, 3>>{ { 0, 0, 1 }, { 0, 1, 2 }, { 0, 4, 5 }, { 0, 1, 3 } })
  {
    polys->InsertNextCell({ t[0], t[1], t[2] });
  }
  auto mesh = vtkSmartPointer<vtkPolyData>::New();
  mesh->SetPoints(points);
  mesh->SetPolys(polys);
  return mesh;
}

// A wavy grid of 70 x 70 points and its triangles: text of several slices,
// made on several threads.
vtkSmartPointer<vtkPolyData> WavyGrid()
{
  constexpr int Side = 70;
  vtkNew<vtkPoints> points;
  for (int y = 0; y < Side; ++y)
  {
    for (int x = 0; x < Side; ++x)
    {
      points->InsertNextPoint(0.013 * x, 0.017 * y, 0.05 * std::sin(0.3 * x) * std::cos(0.2 * y));
    }
  }
  vtkNew<vtkCellArray> polys;
  for (vtkIdType y = 0; y + 1 < Side; ++y)
  {
    for (vtkIdType x = 0; x + 1 < Side; ++x)
    {
      const vtkIdType corner = y * Side + x;
      polys->InsertNextCell({ corner, corner + 1, corner + Side });
      polys->InsertNextCell({ corner + 1, corner + Side + 1, corner + Side });
    }
  }
  auto mesh = vtkSmartPointer<vtkPolyData>::New();
  mesh->SetPoints(points);
  mesh->SetPolys(polys);
  return mesh;
}

// Coordinates in every form "%g" gives (exponents both ways, signed zeros,
// the largest and smallest floats, six digits rounded up), on a count of
// values that is not a multiple of nine.
vtkSmartPointer<vtkPolyData> NumbersOfEveryForm()
{
  const float values[] = { -0.0f, 0.0f, 1e-7f, 0.0001f, 0.00001f, 123456.0f, 1234567.0f, 999999.5f,
    0.1f, -2.5f, std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min(),
    -std::numeric_limits<float>::min(), 1.0f / 3.0f, 65504.0f };
  vtkNew<vtkPoints> points;
  for (std::size_t i = 0; i + 2 < sizeof values / sizeof values[0]; i += 3)
  {
    points->InsertNextPoint(values[i], values[i + 1], values[i + 2]);
  }
  vtkNew<vtkCellArray> polys;
  polys->InsertNextCell({ 0, 1, 2 });
  polys->InsertNextCell({ 2, 3, 4, 1 });
  auto mesh = vtkSmartPointer<vtkPolyData>::New();
  mesh->SetPoints(points);
  mesh->SetPolys(polys);
  return mesh;
}

struct BareCase
{
  std::string Name;
  std::function<vtkSmartPointer<vtkPolyData>()> Make;
  bool Legacy; // whether the legacy writer of our own takes it too
  bool Stl;    // and the STL one (triangles alone)
  bool Obj;    // and the OBJ one (polygons alone)
};

const std::vector<BareCase> BareCases = {
  { "Tetrahedron", [] { return Bare(ReadTestModel("tetra.vtk")); }, true, true, true },
  { "Bunny", [] { return Bare(ReadTestModel("bunny_res4_e005.vtk")); }, true, true, true },
  { "NumbersOfEveryForm", [] { return NumbersOfEveryForm(); }, true, false, true },
  { "WavyGrid", [] { return WavyGrid(); }, true, true, true },
  { "DegenerateTriangles", [] { return DegenerateTriangles(); }, true, true, true },
  { "PolygonsOfEverySizeWithLinesAndVertices", [] { return PolygonsOfEverySize(); }, false, false,
    false },
  { "ThirtyTwoBitCellStorage",
    []
    {
      auto mesh = Bare(ReadTestModel("small_sphere.vtk"));
      mesh->GetPolys()->ConvertTo32BitStorage();
      return mesh;
    },
    false, false, false },
  { "PointsOnly",
    []
    {
      auto mesh = Bare(ReadTestModel("tetra.vtk"));
      mesh->SetPolys(vtkNew<vtkCellArray>());
      return mesh;
    },
    false, true, true },
};

void PrintTo(const BareCase& row, std::ostream* out)
{
  *out << row.Name;
}

class BareMesh : public testing::TestWithParam<BareCase>
{
};

TEST_P(BareMesh, WritesTheBytesOfVtksWriters)
{
  vtkSmartPointer<vtkPolyData> mesh = GetParam().Make();
  TempDir dir;
  ASSERT_TRUE(IsBarePlyMesh(mesh));
  const std::string theirs = BytesWrittenByVtk<vtkPLYWriter>(
    mesh, dir.File("vtk.ply"), [](vtkPLYWriter* writer) { writer->SetFileTypeToBinary(); });
  for (const int threads : { 1, 3 })
  {
    ASSERT_EQ(WriteBarePly(mesh, dir.File("ours.ply"), threads), "");
    const std::string ours = ReadFile(dir.File("ours.ply"));
    EXPECT_EQ(ours.size(), theirs.size()) << threads << " threads";
    EXPECT_TRUE(ours == theirs) << "the PLY bytes differ on " << threads << " threads";
  }

  ASSERT_EQ(IsBareLegacyMesh(mesh), GetParam().Legacy);
  if (GetParam().Legacy)
  {
    const std::string theirs = BytesWrittenByVtk<vtkPolyDataWriter>(mesh, dir.File("vtk.vtk"),
      [](vtkPolyDataWriter* writer) { writer->WriteArrayMetaDataOff(); });
    for (const int threads : { 1, 3 })
    {
      ASSERT_EQ(WriteBareLegacy(mesh, dir.File("ours.vtk"), threads), "");
      EXPECT_EQ(ReadFile(dir.File("ours.vtk")), theirs) << threads << " threads";
    }
  }
  ASSERT_EQ(IsBareStlMesh(mesh), GetParam().Stl);
  if (GetParam().Stl)
  {
    ASSERT_EQ(WriteBareStl(mesh, dir.File("ours.stl")), "");
    EXPECT_TRUE(ReadFile(dir.File("ours.stl")) ==
      BytesWrittenByVtk<vtkSTLWriter>(
        mesh, dir.File("vtk.stl"), [](vtkSTLWriter* writer) { writer->SetFileTypeToBinary(); }))
      << "the STL bytes differ";
  }
  ASSERT_EQ(IsBareObjMesh(mesh), GetParam().Obj);
  if (GetParam().Obj)
  {
    const std::string theirs = BytesWrittenByVtk<vtkOBJWriter>(mesh, dir.File("vtk.obj"));
    for (const int threads : { 1, 3 })
    {
      ASSERT_EQ(WriteBareObj(mesh, dir.File("ours.obj"), threads), "");
      EXPECT_EQ(ReadFile(dir.File("ours.obj")), theirs) << threads << " threads";
    }
  }
}

// Every float's text as VTK's vtkNumberToString gives it, on floats of every
// exponent and the values at the edges of the plain notation.
TEST(BareMesh, NumbersAreVtksShortestText)
{
  std::vector<double> values = { 0.0, -0.0, 1.0, -1.0, 1e-6, 1e-7, 9.999999e-7, 1e20, 1e21,
    123456789012345678901.0, 0.1, 5e-324, std::numeric_limits<double>::max(),
    std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
    std::numeric_limits<double>::quiet_NaN() };
  std::mt19937 random(7);
  for (int i = 0; i < 300000; ++i)
  {
    const std::uint32_t bits = static_cast<std::uint32_t>(random());
    float f;
    std::memcpy(&f, &bits, sizeof f);
    values.push_back(static_cast<double>(f));
  }
  const vtkNumberToString text;
  int wrong = 0;
  for (const double x : values)
  {
    std::ostringstream theirs;
    theirs << text(x);
    char ours[40];
    const std::string mine(ours, EcmaScriptNumber(ours, x));
    if (mine != theirs.str() && ++wrong <= 5)
    {
      ADD_FAILURE() << "ours " << mine << ", VTK's " << theirs.str();
    }
  }
  EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Meshes, BareMesh, testing::ValuesIn(BareCases),
  [](const testing::TestParamInfo<BareCase>& info) { return info.param.Name; });

TEST(BareMesh, LeavesToVtksWritersWhatTheyWouldNotWriteTheSame)
{
  const auto withPointColours = [](vtkPolyData* mesh)
  {
    vtkNew<vtkUnsignedCharArray> colours;
    colours->SetName("RGB");
    colours->SetNumberOfComponents(3);
    colours->SetNumberOfTuples(mesh->GetNumberOfPoints());
    colours->Fill(200);
    mesh->GetPointData()->SetScalars(colours);
  };
  const auto withCellValues = [](vtkPolyData* mesh)
  {
    vtkNew<vtkDoubleArray> values;
    values->SetName("Pressure");
    values->SetNumberOfTuples(mesh->GetNumberOfCells());
    values->Fill(1.5);
    mesh->GetCellData()->AddArray(values);
  };
  const auto withPolygonOf256 = [](vtkPolyData* mesh)
  {
    vtkNew<vtkIdList> corners;
    for (vtkIdType c = 0; c < 256; ++c)
    {
      corners->InsertNextId(c % mesh->GetNumberOfPoints());
    }
    mesh->GetPolys()->InsertNextCell(corners);
  };
  const std::vector<std::pair<const char*, std::function<void(vtkPolyData*)>>> changes = {
    { "point colours", withPointColours },
    { "cell values", withCellValues },
    { "a polygon of 256 corners", withPolygonOf256 },
  };
  for (const auto& change : changes)
  {
    auto mesh = Bare(ReadTestModel("small_sphere.vtk"));
    change.second(mesh);
    EXPECT_FALSE(IsBarePlyMesh(mesh)) << change.first;
    EXPECT_FALSE(IsBareStlMesh(mesh)) << change.first;
    EXPECT_FALSE(IsBareObjMesh(mesh) && change.first != std::string("a polygon of 256 corners"))
      << change.first;
    EXPECT_FALSE(IsBareLegacyMesh(mesh) && change.first != std::string("a polygon of 256 corners"))
      << change.first;
  }
  const auto doublePoints = WithDoublePoints(Bare(ReadTestModel("small_sphere.vtk")));
  EXPECT_FALSE(IsBarePlyMesh(doublePoints)) << "double points";
  EXPECT_FALSE(IsBareLegacyMesh(doublePoints)) << "double points";
  EXPECT_FALSE(IsBareStlMesh(doublePoints)) << "double points";
  EXPECT_FALSE(IsBareObjMesh(doublePoints)) << "double points";
  auto withFieldData = Bare(ReadTestModel("small_sphere.vtk"));
  withFieldData->GetFieldData()->AddArray(vtkNew<vtkDoubleArray>());
  EXPECT_FALSE(IsBareLegacyMesh(withFieldData)) << "field data";
}

TEST(BareMesh, AFailedWriteSaysWhy)
{
  auto mesh = Bare(ReadTestModel("bunny_res4_e005.vtk"));
  EXPECT_EQ(WriteBarePly(mesh, "/dev/full"), "No space left on device");
  TempDir dir;
  EXPECT_EQ(WriteBarePly(mesh, dir.File("gone/model.ply")), "No such file or directory");
  EXPECT_EQ(WriteBareLegacy(mesh, "/dev/full"), "No space left on device");
  EXPECT_EQ(WriteBareStl(mesh, "/dev/full"), "No space left on device");
  EXPECT_EQ(WriteBareObj(mesh, "/dev/full"), "No space left on device");
}
}
