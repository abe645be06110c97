// Our PLY and STL parsers against VTK's readers: every file VTK writes (the
// test models in every encoding, with the point and cell data the PLY reader
// knows) reads to the same mesh bit for bit; valid files VTK's readers get
// wrong read to what their plain equivalents give; malformed ones are refused
// with the line that names the fault.
#include "io/ply_reader.h"
#include "io/stl_reader.h"

#include "console/console.h"
#include "same_mesh.h"
#include "support/case_names.h"
#include "support/model_files.h"
#include "support/vtk_files.h"

#include "vtkCellArray.h"
#include "vtkCellData.h"
#include "vtkFloatArray.h"
#include "vtkNew.h"
#include "vtkPLYReader.h"
#include "vtkPLYWriter.h"
#include "vtkPointData.h"
#include "vtkPoints.h"
#include "vtkSTLReader.h"
#include "vtkSTLWriter.h"
#include "vtkUnsignedCharArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
std::string BinaryPlyHeaderOf(int vertices, int faces)
{
  return "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(vertices) +
    "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
    std::to_string(faces) + "\nproperty list uchar int vertex_indices\nend_header\n";
}

vtkSmartPointer<vtkPolyData> OursOf(const std::string& path)
{
  const std::string bytes = ReadFile(path);
  const bool ply = path.size() > 4 && path.compare(path.size() - 4, 4, ".ply") == 0;
  return ply ? ReadPlyBytes(path, bytes.data(), bytes.size())
             : ReadStlBytes(path, bytes.data(), bytes.size());
}

std::string RefusalOf(const std::string& bytes, bool ply)
{
  try
  {
    ply ? ReadPlyBytes("m", bytes.data(), bytes.size())
        : ReadStlBytes("m", bytes.data(), bytes.size());
  }
  catch (const RunError& error)
  {
    return error.what();
  }
  return "not refused";
}

// The point and cell data the PLY writer writes and the reader reads back.
enum class Attributes
{
  None,
  NormalsUvRgb,        // nx ny nz, u v, red green blue on vertices
  TextureUvRgbaFaceRgb // texture_u texture_v, red green blue alpha; face red green blue
};

vtkSmartPointer<vtkPolyData> WithAttributes(vtkPolyData* source, Attributes attributes)
{
  vtkNew<vtkPolyData> mesh;
  mesh->ShallowCopy(source);
  if (attributes == Attributes::None)
  {
    return mesh.Get();
  }
  const vtkIdType points = mesh->GetNumberOfPoints();
  const bool alpha = attributes == Attributes::TextureUvRgbaFaceRgb;
  vtkNew<vtkFloatArray> normals;
  normals->SetNumberOfComponents(3);
  vtkNew<vtkFloatArray> coordinates;
  coordinates->SetNumberOfComponents(2);
  vtkNew<vtkUnsignedCharArray> colours;
  colours->SetName("Colors");
  colours->SetNumberOfComponents(alpha ? 4 : 3);
  for (vtkIdType i = 0; i < points; ++i)
  {
    double p[3];
    mesh->GetPoint(i, p);
    normals->InsertNextTuple3(p[0] * 0.7, p[1] / 3.0, -p[2]);
    coordinates->InsertNextTuple2(p[0] + 0.1, p[1] * p[2]);
    for (int k = 0; k < (alpha ? 4 : 3); ++k)
    {
      colours->InsertNextValue(static_cast<unsigned char>((i * 37 + k * 101) % 256));
    }
  }
  mesh->GetPointData()->SetNormals(normals);
  mesh->GetPointData()->SetTCoords(coordinates);
  mesh->GetPointData()->SetScalars(colours);
  if (alpha)
  {
    vtkNew<vtkUnsignedCharArray> faceColours;
    faceColours->SetName("Colors");
    faceColours->SetNumberOfComponents(3);
    for (vtkIdType c = 0; c < 3 * mesh->GetNumberOfCells(); ++c)
    {
      faceColours->InsertNextValue(static_cast<unsigned char>((c * 53) % 256));
    }
    mesh->GetCellData()->SetScalars(faceColours);
  }
  return mesh.Get();
}

struct WrittenCase
{
  std::string Case;
  const char* Model;
  const char* Extension;
  int Encoding; // 0 ASCII, 1 binary little-endian, 2 binary big-endian
  Attributes Data;
};

class WrittenByVtk : public testing::TestWithParam<WrittenCase>
{
};

TEST_P(WrittenByVtk, ReadsToWhatVtksReaderGives)
{
  const WrittenCase& row = GetParam();
  const std::string path = TestFilePath(row.Case + row.Extension);
  vtkSmartPointer<vtkPolyData> mesh = WithAttributes(ReadTestModel(row.Model), row.Data);
  vtkSmartPointer<vtkPolyData> theirs;
  if (std::string(row.Extension) == ".ply")
  {
    vtkNew<vtkPLYWriter> writer;
    writer->SetInputData(mesh);
    writer->SetFileName(path.c_str());
    writer->SetArrayName("Colors");
    writer->SetEnableAlpha(row.Data == Attributes::TextureUvRgbaFaceRgb);
    if (row.Data == Attributes::TextureUvRgbaFaceRgb)
    {
      writer->SetTextureCoordinatesNameToTextureUV();
    }
    row.Encoding == 0 ? writer->SetFileTypeToASCII() : writer->SetFileTypeToBinary();
    row.Encoding == 2 ? writer->SetDataByteOrderToBigEndian()
                      : writer->SetDataByteOrderToLittleEndian();
    ASSERT_EQ(writer->Write(), 1);
    theirs = ReadWithVtk<vtkPLYReader>(path);
  }
  else
  {
    vtkNew<vtkSTLWriter> writer;
    writer->SetInputData(mesh);
    writer->SetFileName(path.c_str());
    row.Encoding == 0 ? writer->SetFileTypeToASCII() : writer->SetFileTypeToBinary();
    ASSERT_EQ(writer->Write(), 1);
    theirs = ReadWithVtk<vtkSTLReader>(path);
  }
  ASSERT_GT(theirs->GetNumberOfPoints(), 0);
  EXPECT_EQ(MeshDifference(OursOf(path), theirs), "");
}

std::vector<WrittenCase> WrittenCases()
{
  std::vector<WrittenCase> cases;
  const char* models[] = { "tetra.vtk", "small_sphere.vtk", "noisy_sphere_12.vtk",
    "bunny_res4_e005.vtk" };
  for (const char* model : models)
  {
    const std::string name = std::string(model).substr(0, std::string(model).find('.'));
    for (int encoding = 0; encoding < 3; ++encoding)
    {
      const std::string coding = encoding == 0 ? "ascii" : encoding == 1 ? "le" : "be";
      cases.push_back({ name + "-ply-" + coding, model, ".ply", encoding, Attributes::None });
      cases.push_back({ name + "-ply-" + coding + "-normals-uv-rgb", model, ".ply", encoding,
        Attributes::NormalsUvRgb });
      cases.push_back({ name + "-ply-" + coding + "-rgba-face-rgb", model, ".ply", encoding,
        Attributes::TextureUvRgbaFaceRgb });
    }
    cases.push_back({ name + "-stl-ascii", model, ".stl", 0, Attributes::None });
    cases.push_back({ name + "-stl-binary", model, ".stl", 1, Attributes::None });
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(
  Models, WrittenByVtk, testing::ValuesIn(WrittenCases()), CaseName<WrittenCase>);

const std::string PlyVertices = "element vertex 4\nproperty float x\nproperty float y\n"
                                "property float z\n";
const std::string PlyFaces = "element face 2\nproperty list uchar int vertex_indices\n";
const std::string PlyVertexData = "0 0 0\n1 0 0\n0 1 0\n0 0 1\n";
const std::string PlyFaceData = "3 0 1 2\n3 0 2 3\n";

std::string AsciiPly(const std::string& elements, const std::string& data)
{
  return "ply\nformat ascii 1.0\n" + elements + "end_header\n" + data;
}

std::string WithCrlf(const std::string& text)
{
  std::string crlf;
  for (const char c : text)
  {
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  }
  return crlf;
}

// A valid file and its plain equivalent: ours reads the first to what VTK's
// reader makes of the second (VTK's reader reads the first wrong, or not).
struct EquivalentCase
{
  std::string Case;
  std::string Extension;
  std::string File;
  std::string Plain;
};

class ReadLikeItsPlainForm : public testing::TestWithParam<EquivalentCase>
{
};

TEST_P(ReadLikeItsPlainForm, AsVtkReadsThePlainForm)
{
  const EquivalentCase& row = GetParam();
  const std::string path = WriteTextFile(row.Case + row.Extension, row.File);
  const std::string plain = WriteTextFile(row.Case + "-plain" + row.Extension, row.Plain);
  vtkSmartPointer<vtkPolyData> theirs =
    row.Extension == ".ply" ? ReadWithVtk<vtkPLYReader>(plain) : ReadWithVtk<vtkSTLReader>(plain);
  ASSERT_GT(theirs->GetNumberOfPoints(), 0);
  EXPECT_EQ(MeshDifference(OursOf(path), theirs), "");
}

std::string BinaryStl(
  const std::string& header, std::uint32_t count, const std::vector<std::vector<float>>& triangles)
{
  std::string file = header;
  file.resize(80, ' ');
  file.append(reinterpret_cast<const char*>(&count), 4);
  for (const std::vector<float>& corners : triangles)
  {
    float record[12] = {};
    std::memcpy(record + 3, corners.data(), 9 * sizeof(float));
    file.append(reinterpret_cast<const char*>(record), sizeof record);
    file.append(2, '\0');
  }
  return file;
}

const std::vector<std::vector<float>> StlTriangles = { { 0, 0, 0, 1, 0, 0, 0, 1, 0 },
  { -0.f, 0, 0, 0, 1, 0, 0, 0, 1 }, { 1, 0, 0, 1, 0, 0, 0, 0, 1 }, { 0, 0, 1, 1, 0, 0, 0, 1, 0 } };

const std::string AsciiStl = "solid cube\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\n"
                             "vertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n"
                             "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 0 1 0\n"
                             "vertex 0 0 1.5\nendloop\nendfacet\nendsolid cube\n";

const std::string ExtraVertexProperties =
  "element vertex 4\nproperty double x\nproperty uchar confidence\nproperty int y\n"
  "property float z\n";

const EquivalentCase EquivalentCases[] = {
  { "ply-face-before-vertex", ".ply", AsciiPly(PlyFaces + PlyVertices, PlyFaceData + PlyVertexData),
    AsciiPly(PlyVertices + PlyFaces, PlyVertexData + PlyFaceData) },
  { "ply-crlf", ".ply", WithCrlf(AsciiPly(PlyVertices + PlyFaces, PlyVertexData + PlyFaceData)),
    AsciiPly(PlyVertices + PlyFaces, PlyVertexData + PlyFaceData) },
  { "ply-other-element-first", ".ply",
    AsciiPly("element edge 1\nproperty int a\nproperty int b\n" + PlyVertices + PlyFaces,
      "0 1\n" + PlyVertexData + PlyFaceData),
    AsciiPly(PlyVertices + PlyFaces, PlyVertexData + PlyFaceData) },
  { "ply-one-line-per-file", ".ply",
    AsciiPly(PlyVertices + PlyFaces, "0 0 0 1 0 0 0 1 0 0 0 1 3 0 1 2 3 0 2 3"),
    AsciiPly(PlyVertices + PlyFaces, PlyVertexData + PlyFaceData) },
  { "ply-types-comments-and-unknown-properties", ".ply",
    AsciiPly("comment made by hand\nobj_info none\n" + ExtraVertexProperties +
        "element face 2\nproperty uint8 intensity\nproperty list int ushort vertex_indices\n"
        "property uchar red\nproperty uchar green\nproperty uchar blue\nproperty uchar alpha\n",
      "0 9 0 0\n1.5 9 0 0\n0 9 1 0\n0 9 0 1e-3\n7 3 0 1 2 1 2 3 4\n8 3 0 2 3 5 6 7 8\n"),
    AsciiPly(ExtraVertexProperties +
        "element face 2\nproperty uint8 intensity\nproperty list int ushort vertex_indices\n"
        "property uchar red\nproperty uchar green\nproperty uchar blue\nproperty uchar alpha\n",
      "0 9 0 0\n1.5 9 0 0\n0 9 1 0\n0 9 0 1e-3\n7 3 0 1 2 1 2 3 4\n8 3 0 2 3 5 6 7 8\n") },
  { "stl-utf8-name", ".stl",
    "solid gr\xc3\xbc\xc3\x9f"
    "e w\xc3\xbcrfel\n" +
      AsciiStl.substr(11),
    AsciiStl },
  { "stl-binary-with-a-solid-header", ".stl", BinaryStl("solid made by hand", 4, StlTriangles),
    BinaryStl("made by hand", 4, StlTriangles) },
};

INSTANTIATE_TEST_SUITE_P(
  Files, ReadLikeItsPlainForm, testing::ValuesIn(EquivalentCases), CaseName<EquivalentCase>);

TEST(StlParser, ReadsWhatVtksReaderReadsOfFilesVtkDoesNotWrite)
{
  // Keywords in capitals and CRLF, two solids, colours; a binary count of 0
  // (every triangle read), corners 0 and -0 merged, a triangle of two merged
  // corners left out.
  const std::string files[] = {
    WithCrlf("SOLID a\ncolor 1 0 0\nFACET NORMAL 0 0 1\n OUTER LOOP\n  VERTEX 0 0 0\n"
             "  vertex 1 0 0\n  vertex 0 1 0\n endloop\nendfacet\nendsolid a\n" +
      AsciiStl),
    BinaryStl("triangles", 0, StlTriangles),
    BinaryStl("triangles", 4, StlTriangles),
  };
  int k = 0;
  for (const std::string& file : files)
  {
    const std::string path = WriteTextFile("direct-" + std::to_string(k++) + ".stl", file);
    EXPECT_EQ(MeshDifference(OursOf(path), ReadWithVtk<vtkSTLReader>(path)), "") << path;
  }
}

TEST(PlyParser, ReadsBothByteOrdersOfEveryType)
{
  // The same four vertices and two faces in every type, in both byte orders:
  // VTK's reader reads these too.
  const char* types[] = { "char", "uchar", "short", "ushort", "int", "uint", "float", "double" };
  for (const char* type : types)
  {
    for (const bool big : { false, true })
    {
      const bool real = std::string(type) == "float" || std::string(type) == "double";
      std::string file = std::string("ply\nformat ") +
        (big ? "binary_big_endian" : "binary_little_endian") + " 1.0\nelement vertex 4\n" +
        "property " + type + " x\nproperty " + type + " y\nproperty " + type + " z\n" +
        "element face 2\nproperty list " + (real ? "uchar" : type) +
        " uint vertex_indices\nend_header\n";
      const auto put = [&file, big, type](double value)
      {
        const std::string name = type;
        unsigned char raw[8];
        int size = 0;
        const auto store = [&raw, &size](const void* from, int bytes)
        {
          std::memcpy(raw, from, static_cast<std::size_t>(bytes));
          size = bytes;
        };
        if (name == "char" || name == "uchar")
        {
          const std::int8_t v = static_cast<std::int8_t>(value);
          store(&v, 1);
        }
        else if (name == "short" || name == "ushort")
        {
          const std::int16_t v = static_cast<std::int16_t>(value);
          store(&v, 2);
        }
        else if (name == "int" || name == "uint")
        {
          const std::int32_t v = static_cast<std::int32_t>(value);
          store(&v, 4);
        }
        else if (name == "float")
        {
          const float v = static_cast<float>(value);
          store(&v, 4);
        }
        else
        {
          store(&value, 8);
        }
        for (int b = 0; b < size; ++b)
        {
          file += static_cast<char>(raw[big ? size - 1 - b : b]);
        }
      };
      for (const double v : { 0., 0., 0., 1., 0., 0., 0., 1., 0., 0., 0., 1. })
      {
        put(v);
      }
      for (const int face : { 0, 1 })
      {
        if (real)
        {
          file += '\3'; // a list counted by a real number is refused
        }
        else
        {
          put(3);
        }
        for (const std::uint32_t id : { 0u, face == 0 ? 1u : 2u, face == 0 ? 2u : 3u })
        {
          for (int b = 0; b < 4; ++b)
          {
            file += static_cast<char>((id >> (8 * (big ? 3 - b : b))) & 0xff);
          }
        }
      }
      const std::string path =
        WriteTextFile(std::string("types-") + type + (big ? "-be" : "-le") + ".ply", file);
      EXPECT_EQ(MeshDifference(OursOf(path), ReadWithVtk<vtkPLYReader>(path)), "") << path;
    }
  }
}

// A binary PLY of a strip of 300,000 triangles (past the size at which the
// reader copies on threads), with one face changed by change.
std::string TriangleStripPly(const std::function<void(std::vector<std::int32_t>&, int&)>& change)
{
  constexpr int faces = 300000;
  constexpr int vertices = faces + 2;
  std::string file = BinaryPlyHeaderOf(vertices, faces);
  for (int v = 0; v < vertices; ++v)
  {
    const float xyz[3] = { static_cast<float>(v / 2), static_cast<float>(v % 2), 0.25f * v };
    file.append(reinterpret_cast<const char*>(xyz), sizeof xyz);
  }
  for (int f = 0; f < faces; ++f)
  {
    std::vector<std::int32_t> corners = { f, f + 1, f + 2 };
    int face = f;
    change(corners, face);
    file += static_cast<char>(corners.size());
    file.append(
      reinterpret_cast<const char*>(corners.data()), corners.size() * sizeof(std::int32_t));
  }
  return file;
}

// On several threads the reader gives the mesh, or the refusal, it gives on
// one: faces all of one count, a quad among the triangles near the end, and
// a corner past the last vertex.
TEST(PlyParser, ReadsTheSameOnAnyNumberOfThreads)
{
  const std::string uniform = TriangleStripPly([](std::vector<std::int32_t>&, int&) {});
  const std::string mixed = TriangleStripPly(
    [](std::vector<std::int32_t>& corners, int& face)
    {
      if (face == 299990)
      {
        corners.push_back(0);
      }
    });
  const std::string outside = TriangleStripPly(
    [](std::vector<std::int32_t>& corners, int& face)
    {
      if (face == 250000)
      {
        corners[1] = 300002;
      }
    });
  for (const std::string* file : { &uniform, &mixed })
  {
    const auto one = ReadPlyBytes("m", file->data(), file->size(), 1);
    const std::string path = WriteTextFile("strip.ply", *file);
    EXPECT_EQ(MeshDifference(one, ReadWithVtk<vtkPLYReader>(path)), "");
    for (const int threads : { 2, 4, 7 })
    {
      EXPECT_EQ(MeshDifference(ReadPlyBytes("m", file->data(), file->size(), threads), one), "")
        << threads << " threads";
    }
  }
  EXPECT_EQ(ReadPlyBytes("m", mixed.data(), mixed.size(), 4)->GetPolys()->GetMaxCellSize(), 4);
  for (const int threads : { 1, 4 })
  {
    try
    {
      ReadPlyBytes("m", outside.data(), outside.size(), threads);
      ADD_FAILURE() << "not refused on " << threads << " threads";
    }
    catch (const RunError& error)
    {
      EXPECT_NE(std::string(error.what())
                  .find("PLY face 250000 names vertex 300002, but the file has 300002 vertices"),
        std::string::npos)
        << error.what();
    }
  }
}

struct RefusedCase
{
  std::string Case;
  bool Ply;
  std::string File;
  std::string Problem;
};

void PrintTo(const RefusedCase& row, std::ostream* out)
{
  *out << row.Case;
}

void PrintTo(const EquivalentCase& row, std::ostream* out)
{
  *out << row.Case;
}

void PrintTo(const WrittenCase& row, std::ostream* out)
{
  *out << row.Case;
}

class RefusedByTheParser : public testing::TestWithParam<RefusedCase>
{
};

TEST_P(RefusedByTheParser, WithTheLineThatNamesTheFault)
{
  const RefusedCase& row = GetParam();
  const std::string refusal = RefusalOf(row.File, row.Ply);
  EXPECT_EQ(refusal.rfind("Cannot smooth \"m\": ", 0), 0u) << refusal;
  EXPECT_NE(refusal.find(row.Problem), std::string::npos) << refusal;
}

const std::string OneVertex =
  "element vertex 1\nproperty float x\nproperty float y\nproperty float z\n";
const std::string ThreeVertices =
  "element vertex 3\nproperty float x\nproperty float y\nproperty float z\n";

std::string BinaryPlyHeader(const std::string& elements)
{
  return "ply\nformat binary_little_endian 1.0\n" + elements + "end_header\n";
}

const RefusedCase RefusedCases[] = {
  { "ply-two-vertex-elements", true,
    AsciiPly(PlyVertices + PlyVertices + PlyFaces, PlyVertexData + PlyVertexData + PlyFaceData),
    "it has two PLY vertex elements" },
  { "ply-list-count-1e2", true,
    AsciiPly(PlyVertices + PlyFaces, PlyVertexData + "1e2 0 1 2\n3 0 2 3\n"),
    "PLY face 0 of 2, property vertex_indices: \"1e2\" is not a whole number" },
  { "ply-element-count-1e2", true, AsciiPly("element vertex 1e2\n", ""),
    "the count \"1e2\" of element vertex is not a whole number" },
  { "ply-float-index", true,
    AsciiPly(PlyVertices + "element face 2\nproperty list uchar float vertex_indices\n",
      PlyVertexData + PlyFaceData),
    "property vertex_indices of element face holds float values, not whole numbers" },
  { "ply-float-list-count", true,
    AsciiPly(PlyVertices + "element face 2\nproperty list float int vertex_indices\n",
      PlyVertexData + PlyFaceData),
    "the list vertex_indices is counted by float, not by a whole-number type" },
  { "ply-scalar-vertex-indices-before-the-list", true,
    AsciiPly(PlyVertices +
        "element face 2\nproperty int vertex_indices\n"
        "property list uchar int vertex_indices\n",
      PlyVertexData + "0 3 0 1 2\n0 3 0 2 3\n"),
    "element face declares property vertex_indices twice" },
  { "ply-scalar-vertex-indices", true,
    AsciiPly(
      PlyVertices + "element face 2\nproperty int vertex_indices\n", PlyVertexData + "0\n1\n"),
    "property vertex_indices of element face is one value, not a list" },
  { "ply-index-4294967297-as-uint", true,
    AsciiPly(PlyVertices + "element face 2\nproperty list uchar uint vertex_indices\n",
      PlyVertexData + "3 0 1 4294967297\n3 0 2 3\n"),
    "\"4294967297\" is outside the range of uint" },
  { "ply-index-4294967297-as-int", true,
    AsciiPly(PlyVertices + PlyFaces, PlyVertexData + "3 0 1 4294967297\n3 0 2 3\n"),
    "\"4294967297\" is outside the range of int" },
  { "ply-index-past-the-vertices", true,
    AsciiPly(PlyVertices + PlyFaces, PlyVertexData + "3 0 1 2\n3 0 2 4\n"),
    "PLY face 1 names vertex 4, but the file has 4 vertices" },
  { "ply-binary-index-of-4294967295", true,
    BinaryPlyHeader("element vertex 1\nproperty float x\nproperty float y\nproperty float z\n"
                    "element face 1\nproperty list uchar uint vertex_indices\n") +
      std::string(12, '\0') + std::string("\3\0\0\0\0\0\0\0\0\xff\xff\xff\xff", 13),
    "PLY face 0 names vertex 4294967295, but the file has 1 vertices" },
  { "ply-negative-list-count", true,
    AsciiPly(PlyVertices + "element face 2\nproperty list int int vertex_indices\n",
      PlyVertexData + "-1 0 1 2\n3 0 2 3\n"),
    "a list of -1 values" },
  { "ply-list-past-the-binary-data", true,
    BinaryPlyHeader("element vertex 1\nproperty float x\nproperty float y\nproperty float z\n"
                    "element face 1\nproperty list uint int vertex_indices\n") +
      std::string(12, '\0') + std::string("\xff\xff\xff\x0f", 4),
    "a list of 268435455 values, more than the rest of the file holds" },
  { "ply-binary-data-cut-short", true,
    BinaryPlyHeader("element vertex 2\nproperty float x\nproperty float y\nproperty float z\n"
                    "element face 1\nproperty list uchar int vertex_indices\n") +
      std::string(24, '\0') + std::string("\3\0\0\0\0\1\0\0", 8),
    "PLY face 0 of 1, property vertex_indices: a list of 3 values, more than the rest of the file "
    "holds" },
  { "ply-more-vertices-than-the-data-holds", true,
    AsciiPly("element vertex 4000000000\nproperty float x\nproperty float y\nproperty float z\n",
      "0 0 0\n"),
    "PLY element vertex declares 4000000000 instances, more than the rest of the file holds" },
  { "ply-vertex-element-of-no-vertices", true,
    AsciiPly("element vertex 0\nproperty float x\nproperty float y\nproperty float z\n"
             "property uchar red\nproperty uchar green\nproperty uchar blue\n" +
        PlyFaces,
      PlyFaceData),
    "PLY face 0 names vertex 0, but the file has 0 vertices" },
  { "ply-no-vertex-element", true, AsciiPly(PlyFaces, PlyFaceData),
    "it has no PLY vertex element" },
  { "ply-no-z", true, AsciiPly("element vertex 1\nproperty float x\nproperty float y\n", "0 0\n"),
    "its PLY vertex element has no x, y or z" },
  { "ply-x-a-list", true,
    AsciiPly("element vertex 1\nproperty list uchar float x\nproperty float y\nproperty float z\n",
      "1 0 0 0\n"),
    "property x of element vertex is a list, not one value" },
  { "ply-no-end-header", true, "ply\nformat ascii 1.0\nelement vertex 0\n",
    "its header has no end_header line" },
  { "ply-unknown-type", true, AsciiPly("element vertex 1\nproperty float16 x\n", "0\n"),
    "PLY header line 4: unknown type \"float16\"" },
  { "ply-control-character-in-the-header", true,
    AsciiPly(std::string("element vertex\x01 1\n"), ""), "PLY header line 3: a control character" },
  { "ply-property-before-an-element", true, AsciiPly("property float x\n", ""),
    "PLY header line 3: a property before any element" },
  { "ply-no-format", true, "ply\nelement vertex 0\nend_header\n",
    "PLY header line 2: no format line before it" },
  { "ply-colour-out-of-range", true,
    AsciiPly(OneVertex + "property uchar red\nproperty uchar green\nproperty uchar blue\n",
      "0 0 0 1 2 300\n"),
    "property blue: \"300\" is outside the range of uchar" },
  { "ply-not-a-number", true, AsciiPly(OneVertex, "0 0 1.5x\n"),
    "PLY vertex 0 of 1, property z: \"1.5x\" is not a number" },
  { "ply-hexadecimal", true, AsciiPly(OneVertex, "0 0 0x10\n"), "\"0x10\" is not a number" },
  { "ply-ascii-data-cut-short", true, AsciiPly(ThreeVertices, "100.0 0 0\n1 0 0\n0 1\n"),
    "PLY vertex 2 of 3, property z: the data ends before it" },
  { "ply-magic-with-trailing-words", true, "ply 2\nformat ascii 1.0\nend_header\n",
    "it does not start with the line \"ply\"" },
  { "stl-without-endsolid", false, AsciiStl.substr(0, AsciiStl.size() - 14),
    "the ASCII STL file ends where facet or endsolid belongs" },
  { "stl-vertex-of-two-coordinates", false, "solid a\nfacet\nouter loop\nvertex 0 0\n",
    "ASCII STL line 4: a vertex of fewer than three" },
  { "stl-vertex-of-four-coordinates", false, "solid a\nfacet\nouter loop\nvertex 0 0 0 0\n",
    "ASCII STL line 4: more words than the line's keyword takes" },
  { "stl-coordinate-not-a-number", false, "solid a\nfacet\nouter loop\nvertex 0 0 z\n",
    "ASCII STL line 4: the coordinate \"z\" is not a number" },
  { "stl-outer-without-loop", false, "solid a\nfacet\nouter\n",
    "ASCII STL line 3: \"outer\" without \"loop\"" },
  { "stl-keyword-out-of-place", false, "solid a\nvertex 0 0 0\n",
    "ASCII STL line 2: \"vertex\" where facet or endsolid belongs" },
  { "stl-binary-declaring-more-than-it-holds", false, BinaryStl("x", 5, StlTriangles),
    "the binary STL file declares 5 triangles but holds 4" },
  { "stl-binary-shorter-than-its-header", false, std::string("\1\2\3\4", 4),
    "the binary STL file is shorter than its 84-byte header" },
  { "stl-text-without-solid", false, "facet normal 0 0 1\n",
    "the file is text but does not start with \"solid\"" },
};

INSTANTIATE_TEST_SUITE_P(
  Files, RefusedByTheParser, testing::ValuesIn(RefusedCases), CaseName<RefusedCase>);
}
