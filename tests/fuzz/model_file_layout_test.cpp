// The look at a model file before VTK's reader: every file VTK's own writer
// makes passes it untouched, and the malformed layouts the reader crashes on
// or over-allocates for are refused with a line naming the file and section.
#include "io/model_file_layout.h"

#include "support/case_names.h"
#include "support/model_files.h"

#include "console/console.h"

#include "vtkBitArray.h"
#include "vtkCellArray.h"
#include "vtkCellData.h"
#include "vtkDoubleArray.h"
#include "vtkFloatArray.h"
#include "vtkIdTypeArray.h"
#include "vtkIntArray.h"
#include "vtkLookupTable.h"
#include "vtkNew.h"
#include "vtkPointData.h"
#include "vtkPolyData.h"
#include "vtkPolyDataReader.h"
#include "vtkPolyDataWriter.h"
#include "vtkStringArray.h"
#include "vtkUnsignedCharArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <ostream>

namespace
{
// Reads the file back from disk and hands its bytes to the check, together with the path that the
// check's message has to name. Whatever the check throws goes through to the caller.
void CheckLayoutOf(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first iterator keep this line from being parsed as the
  // declaration of a function.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  CheckModelFileLayout(path, bytes);
}

// A square of two triangles with a vertex, a line and a strip cell, point and
// cell data of every kind, and field data of ids, ints and strings.
vtkSmartPointer<vtkPolyData> EverythingModel()
{
  vtkNew<vtkPoints> points;
  points->InsertNextPoint(0, 0, 0);
  points->InsertNextPoint(1, 0, 0);
  points->InsertNextPoint(1, 1, 0);
  points->InsertNextPoint(0, 1, 0.25);
  // Builds a cell array from lists of point ids, one inner list for each cell. The returned smart
  // pointer takes its own reference, so the array outlives the vtkNew that lets go of it here.
  auto cells = [](std::initializer_list<std::initializer_list<vtkIdType>> list)
  {
    vtkNew<vtkCellArray> array;
    for (const auto& cell : list)
    {
      array->InsertNextCell(static_cast<vtkIdType>(cell.size()), cell.begin());
    }
    return vtkSmartPointer<vtkCellArray>(array);
  };
  auto mesh = vtkSmartPointer<vtkPolyData>::New();
  mesh->SetPoints(points);
  mesh->SetPolys(cells({ { 0, 1, 2 }, { 0, 2, 3 } }));
  mesh->SetVerts(cells({ { 1 } }));
  mesh->SetLines(cells({ { 0, 3 } }));
  mesh->SetStrips(cells({ { 0, 1, 3, 2 } }));

  vtkNew<vtkFloatArray> scalars;
  scalars->SetName("height");
  vtkNew<vtkFloatArray> normals;
  normals->SetNumberOfComponents(3);
  for (int i = 0; i < 4; ++i)
  {
    scalars->InsertNextValue(0.5f * i);
    normals->InsertNextTuple3(0, 0, 1);
  }
  mesh->GetPointData()->SetScalars(scalars);
  mesh->GetPointData()->SetNormals(normals);

  // Every other kind of point and cell data the writer writes: texture
  // coordinates, tensors, ids, colours, bits, strings, a lookup table, and
  // arrays with metadata (component names, cached ranges).
  vtkNew<vtkFloatArray> tcoords;
  tcoords->SetName("uv");
  tcoords->SetNumberOfComponents(2);
  vtkNew<vtkDoubleArray> tensors;
  tensors->SetName("stress");
  tensors->SetNumberOfComponents(9);
  vtkNew<vtkIdTypeArray> globalIds;
  globalIds->SetName("global");
  vtkNew<vtkStringArray> pedigree;
  pedigree->SetName("origin");
  vtkNew<vtkUnsignedCharArray> colours;
  colours->SetName("colours");
  colours->SetNumberOfComponents(4);
  vtkNew<vtkBitArray> flags;
  flags->SetName("flags");
  for (int i = 0; i < 4; ++i)
  {
    tcoords->InsertNextTuple2(0.25 * i, 1 - 0.25 * i);
    const double t[9] = { 1.0 * i, 2, 3, 4, 5, 6, 7, 8, 9 };
    tensors->InsertNextTuple(t);
    globalIds->InsertNextValue(100 + i);
    pedigree->InsertNextValue("vertex " + std::to_string(i));
    colours->InsertNextTuple4(10 * i, 20, 30, 255);
    flags->InsertNextValue(i % 2);
  }
  normals->SetComponentName(0, "nx");
  double range[2];
  // Called for its side effect: the array keeps the computed range in its information, and the
  // values put in "range" are not used. Component -1 asks for the range of the vectors' lengths.
  normals->GetRange(range, -1);
  scalars->GetRange(range, 0);
  mesh->GetPointData()->SetTCoords(tcoords);
  mesh->GetPointData()->SetTensors(tensors);
  mesh->GetPointData()->SetGlobalIds(globalIds);
  mesh->GetPointData()->SetPedigreeIds(pedigree);
  // Added without an attribute role, unlike the six arrays set above, so the colours and flags are
  // written as plain field arrays of the point data.
  mesh->GetPointData()->AddArray(colours);
  mesh->GetPointData()->AddArray(flags);

  vtkNew<vtkIntArray> cellScalars;
  cellScalars->SetName("part");
  vtkNew<vtkLookupTable> table;
  // Three entries, one for each of the values 0, 1 and 2 that the cell scalars take below.
  table->SetNumberOfTableValues(3);
  table->Build();
  cellScalars->SetLookupTable(table);
  vtkNew<vtkDoubleArray> cellVectors;
  cellVectors->SetName("flow");
  cellVectors->SetNumberOfComponents(3);
  // One tuple for each cell: VTK counts vertices, lines, polygons and strips together, here 1 + 1
  // + 2 + 1 = 5. A cell added to the mesh above needs a tuple here too.
  for (int i = 0; i < 5; ++i)
  {
    cellScalars->InsertNextValue(i % 3);
    cellVectors->InsertNextTuple3(i, -i, 0.5);
  }
  mesh->GetCellData()->SetScalars(cellScalars);
  mesh->GetCellData()->SetVectors(cellVectors);

  vtkNew<vtkIdTypeArray> ids;
  ids->SetName("ids");
  for (vtkIdType id : { 5, 6, 7 })
  {
    ids->InsertNextValue(id);
  }
  vtkNew<vtkIntArray> counts;
  counts->SetName("counts");
  counts->SetNumberOfComponents(2);
  counts->InsertNextTuple2(7, -3);
  vtkNew<vtkStringArray> labels;
  labels->SetName("labels");
  labels->InsertNextValue("a label with blanks");
  mesh->GetFieldData()->AddArray(ids);
  mesh->GetFieldData()->AddArray(counts);
  mesh->GetFieldData()->AddArray(labels);
  return mesh;
}

// Writes the mesh in the legacy format and returns the path. ASCII is the writer's default, so
// only binary is set. Version 42 stands for 4.2, where a cell is its point count followed by its
// ids, and 51 for 5.1, where cells are stored as offsets and connectivity.
std::string WriteWithVtk(const std::string& name, vtkPolyData* mesh, bool binary, int version)
{
  const std::string path = TestFilePath(name);
  vtkNew<vtkPolyDataWriter> writer;
  writer->SetInputData(mesh);
  writer->SetFileName(path.c_str());
  writer->SetFileVersion(version);
  if (binary)
  {
    writer->SetFileTypeToBinary();
  }
  EXPECT_EQ(writer->Write(), 1);
  return path;
}

// Writes the bytes unchanged, zero bytes included. The stream is a temporary that closes at the
// end of its statement, so the file is complete before the path is returned.
std::string WriteBytes(const std::string& name, const std::string& bytes)
{
  const std::string path = TestFilePath(name);
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// Binary legacy files hold their numbers with the highest byte first, whatever the machine's own
// order. The cast to unsigned gives negative values a defined bit pattern to shift: -7 becomes the
// bytes ff ff ff f9.
std::string BigEndianInts(std::initializer_list<std::int32_t> values)
{
  std::string bytes;
  for (std::int32_t v : values)
  {
    const auto u = static_cast<std::uint32_t>(v);
    for (int shift = 24; shift >= 0; shift -= 8)
    {
      bytes += static_cast<char>((u >> shift) & 0xff);
    }
  }
  return bytes;
}

// A valid start of a 4.2 file, to which a case adds the section it breaks. In "POLYGONS 2 8" the 8
// counts all the numbers that follow: two triangles of one point count and three ids each.
const char* const Legacy = "# vtk DataFile Version 4.2\nm\nASCII\nDATASET POLYDATA\n"
                           "POINTS 4 float\n0 0 0 1 0 0 1 1 0 0 1 0\n";
// The same points under a 5.1 header, where the two numbers after POLYGONS are the lengths of the
// offsets and connectivity arrays.
const char* const Current = "# vtk DataFile Version 5.1\nm\nASCII\nDATASET POLYDATA\n"
                            "POINTS 4 float\n0 0 0 1 0 0 1 1 0 0 1 0\n";

// One file to be refused. Bytes is a std::string because the binary cases contain zero bytes, at
// which a plain C string would end. Expected is only a part of the message; the test checks the
// beginning with the path by itself.
struct Malformed
{
  const char* Case;
  std::string Bytes;
  const char* Expected;
};

// The numbers in the messages follow from the bytes. In "legacy cell longer than its section", 8
// numbers are declared, the first cell takes 4 and the count 9 takes one more, so 3 are left.
// Counts are given in values, not points: 1000000 points make 3000000, and the 4 binary points
// make 12, which need 96 bytes where 40 follow. The binary polygons cut short supply 5 of their 8
// integers. Both strips together use up all 8 numbers, so only the declared count of 3 is wrong.
const Malformed MalformedFiles[] = {
  { "legacy cell id not a number", std::string(Legacy) + "POLYGONS 2 8\n3 0 1 2\n3 0 x 3\n",
    "the polygons section has \"x\" where a whole number should be" },
  { "legacy cell id with trailing letters", std::string(Legacy) + "POLYGONS 1 4\n3 0 1 2f\n",
    "the polygons section has \"2f\" where a whole number should be" },
  { "legacy cells end early", std::string(Legacy) + "POLYGONS 2 8\n3 0 1 2\n3 0\n      \n",
    "the file ends inside the polygons section" },
  { "legacy cell longer than its section", std::string(Legacy) + "POLYGONS 2 8\n3 0 1 2\n9 0 2 3\n",
    "the polygons section has a cell of 9 points where 3 numbers are left in it" },
  { "legacy negative point count", std::string(Legacy) + "LINES 1 3\n-2 0 1\n",
    "the lines section has a cell of -2 points" },
  { "legacy cell count disagrees", std::string(Legacy) + "TRIANGLE_STRIPS 3 8\n3 0 1 2\n3 0 2 3\n",
    "the triangle strips section declares 3 cells but lists 2" },
  { "more cells than numbers", std::string(Legacy) + "VERTICES 5 2\n1 0\n",
    "the vertices section declares 5 cells in only 2 numbers" },
  { "cell id past a 32-bit int", std::string(Legacy) + "POLYGONS 1 4\n3 0 1 4294967296\n",
    "has \"4294967296\" where a whole number should be" },
  { "point count far past the file",
    "# vtk DataFile Version 4.2\nm\nASCII\nDATASET POLYDATA\nPOINTS 1000000 float\n0 0 0\n",
    "the points section declares 3000000 values, more than the rest of the file" },
  { "point count past an int",
    "# vtk DataFile Version 4.2\nm\nASCII\nDATASET POLYDATA\nPOINTS 4000000000 float\n0 0 0\n",
    "the points header has \"4000000000\" where a count from 0 to 2147483647 should be" },
  { "point coordinate not a number",
    "# vtk DataFile Version 4.2\nm\nASCII\nDATASET POLYDATA\nPOINTS 2 float\n0 0 0 1 nan 0\n",
    "the points section has \"nan\" where a number should be" },
  { "points cut short, then a keyword",
    "# vtk DataFile Version 4.2\nm\nASCII\nDATASET POLYDATA\nPOINTS 2 float\n0 0 0 1\n"
    "POLYGONS 1 4\n3 0 1 1\n",
    "the points section has \"POLYGONS\" where a number should be" },
  { "float coordinate past the float range",
    "# vtk DataFile Version 4.2\nm\nASCII\nDATASET POLYDATA\nPOINTS 1 float\n0 1e39 0\n",
    "the points section has \"1e39\" where a number should be" },
  { "points of an unknown type",
    "# vtk DataFile Version 4.2\nm\nASCII\nDATASET POLYDATA\nPOINTS 1 quad\n0 0 0\n",
    "the points have the unknown data type \"quad\"" },
  { "offsets far past the file",
    std::string(Current) + "POLYGONS 90000 3\nOFFSETS vtktypeint64\n0 3\n",
    "the polygons section declares 90000 values" },
  { "field data count not a number", std::string(Legacy) + "FIELD FieldData x\n",
    "the field data header has \"x\" where a count" },
  { "field data array cut short",
    std::string(Legacy) + "FIELD FieldData 1\nv 1 3 float\n1 2\nPOLYGONS 1 4\n3 0 1 2\n",
    "the field data section has \"POLYGONS\" where a number should be" },
  { "field data array of an unknown type",
    std::string(Legacy) + "FIELD FieldData 1\nv 1 1 quad\n1\nPOLYGONS 1 4\n3 0 1 2\n",
    "the field data array \"v\" has the unknown data type \"quad\"" },
  { "binary legacy cells cut short",
    "# vtk DataFile Version 4.2\nm\nBINARY\nDATASET POLYDATA\nPOINTS 0 float\n\n"
    "POLYGONS 2 8\n" +
      BigEndianInts({ 3, 0, 1, 2, 3 }),
    "the polygons section declares 8 values, more than the rest of the file" },
  { "binary legacy cells whose header line runs to the end",
    std::string("# vtk DataFile Version 4.2\nm\nBINARY\nDATASET POLYDATA\nPOINTS 0 float\n\n"
                "POLYGONS 0 0"),
    "the file ends before the binary values of the polygons" },
  { "binary legacy negative point count",
    "# vtk DataFile Version 4.2\nm\nBINARY\nDATASET POLYDATA\nPOINTS 0 float\n\n"
    "POLYGONS 1 4\n" +
      BigEndianInts({ -7, 0, 1, 2 }),
    "the polygons section has a cell of -7 points where 3 numbers are left in it" },
  { "binary points cut short",
    "# vtk DataFile Version 5.1\nm\nBINARY\nDATASET POLYDATA\nPOINTS 4 double\n" +
      std::string(40, '\0'),
    "the points section declares 12 values, more than the rest of the file" },
};

// GoogleTest prints a failing parameter through this operator, which it finds because it stands in
// the same namespace as the type. A new case therefore needs a telling name.
std::ostream& operator<<(std::ostream& out, const Malformed& row)
{
  return out << row.Case;
}

class RefusedLayout : public testing::TestWithParam<Malformed>
{
};

// A case passes only if the check throws a RunError. FAIL is reached when nothing was thrown, and
// it returns from the test instead of throwing, so the handler below does not see it. An exception
// of another type is not caught here, and GoogleTest reports it as a failure.
TEST_P(RefusedLayout, IsOneLineNamingTheFileAndSection)
{
  const std::string path = WriteBytes("malformed.vtk", GetParam().Bytes);
  try
  {
    CheckLayoutOf(path);
    FAIL() << "not refused";
  }
  catch (const RunError& error)
  {
    const std::string message = error.what();
    // A search backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(message.rfind("Cannot smooth \"" + path + "\": ", 0), 0u) << message;
    EXPECT_NE(message.find(GetParam().Expected), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  }
}

INSTANTIATE_TEST_SUITE_P(
  Malformed, RefusedLayout, testing::ValuesIn(MalformedFiles), CaseName<Malformed>);

// Goes through all four pairings of ASCII or binary with version 4.2 or 5.1, since each lays out
// the same mesh differently. The trace names the pairing in any failure.
TEST(ModelFileLayout, EveryFileVtksWriterMakesPasses)
{
  const vtkSmartPointer<vtkPolyData> mesh = EverythingModel();
  for (const bool binary : { false, true })
  {
    for (const int version : { 42, 51 })
    {
      SCOPED_TRACE(std::string(binary ? "binary " : "ASCII ") + std::to_string(version));
      const std::string path = WriteWithVtk("written.vtk", mesh, binary, version);
      EXPECT_NO_THROW(CheckLayoutOf(path));

      // Reading the file back shows that it really held the whole model; otherwise the check could
      // pass on a file with sections absent.
      vtkNew<vtkPolyDataReader> reader;
      reader->SetFileName(path.c_str());
      reader->Update();
      EXPECT_EQ(reader->GetOutput()->GetNumberOfPolys(), 2);
      EXPECT_EQ(reader->GetOutput()->GetNumberOfStrips(), 1);
      EXPECT_EQ(reader->GetOutput()->GetFieldData()->GetNumberOfArrays(), 3);
      // Eight arrays: scalars, normals, texture coordinates, tensors, global ids and pedigree ids,
      // and the added colours and flags. An array added to the model changes the count.
      EXPECT_EQ(reader->GetOutput()->GetPointData()->GetNumberOfArrays(), 8);
      EXPECT_EQ(reader->GetOutput()->GetCellData()->GetNumberOfArrays(), 2);
    }
  }
}

// Counterpart of the refused float coordinate 1e39: the range depends on the declared type. Both
// exponents of 300 lie outside what a float can hold but fit a double. The last number, which is
// 50, tries a leading plus sign, no digit before the point and a capital E.
TEST(ModelFileLayout, DoublePointsTakeTheDoubleRange)
{
  const std::string path = WriteBytes("doubles.vtk",
    "# vtk DataFile Version 4.2\nm\nASCII\nDATASET POLYDATA\nPOINTS 1 double\n-1.5e300 1e-300 "
    "+.5E+2\n");
  EXPECT_NO_THROW(CheckLayoutOf(path));
}

// The check must not throw for input it cannot place: an empty file, one without the header, one
// whose third line is neither ASCII nor BINARY, and a dataset other than POLYDATA.
TEST(ModelFileLayout, LeavesWhatItDoesNotKnowToTheReader)
{
  for (const char* text : { "", "not a model at all\n", "# vtk DataFile Version 4.2\nm\nXML\n",
         "# vtk DataFile Version 4.2\nm\nASCII\nDATASET STRUCTURED_POINTS\nDIMENSIONS 9 9 9\n" })
  {
    EXPECT_NO_THROW(CheckLayoutOf(WriteBytes("other.vtk", text))) << text;
  }
}
}
