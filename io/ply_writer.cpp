// The binary PLY file of a bare mesh (io/bare_writers.h): VTK's header, the
// points as stored, each face as its count and its int indices.
#include "io/bare_writers.h"

#include "io/block_writer.h"

#include "vtkCellArray.h"
#include "vtkFloatArray.h"
#include "vtkPoints.h"
#include "vtkPolyData.h"

#include <climits>
#include <cstdint>
#include <cstring>

namespace
{
// The header as VTK's writer words it: its comment and object information,
// the vertices' three float coordinates and the faces' index lists.
std::string Header(vtkIdType points, vtkIdType faces)
{
  return "ply\nformat binary_little_endian 1.0\ncomment VTK generated PLY File\n"
         "obj_info vtkPolyData points and polygons: vtk4.0\nelement vertex " +
    std::to_string(points) + "\nproperty float x\nproperty float y\nproperty float z\n" +
    "element face " + std::to_string(faces) +
    "\nproperty list uchar int vertex_indices\nend_header\n";
}

// Each face as its count (an unsigned char) and its indices (ints), as VTK's
// writer narrows them, from the cell array's offsets and connectivity: a
// slice of faces at a time on up to threads threads, added in order.
template <typename Id>
bool AddFaces(
  BlockWriter& out, const Id* offsets, const Id* connectivity, vtkIdType faces, int threads)
{
  const auto room = [offsets](std::int64_t begin, std::int64_t end)
  {
    return static_cast<std::size_t>(end - begin) +
      sizeof(int) * static_cast<std::size_t>(offsets[end] - offsets[begin]);
  };
  const auto text = [offsets, connectivity](std::int64_t begin, std::int64_t end, char* at)
  {
    for (std::int64_t face = begin; face < end; ++face)
    {
      const Id first = offsets[face];
      const Id last = offsets[face + 1];
      *at++ = static_cast<char>(static_cast<unsigned char>(last - first));
      for (Id corner = first; corner < last; ++corner, at += sizeof(int))
      {
        const int index = static_cast<int>(connectivity[corner]);
        std::memcpy(at, &index, sizeof(int));
      }
    }
    return at;
  };
  return AddInSlices(out, faces, threads, room, text);
}

bool WriteContent(BlockWriter& out, vtkPolyData* mesh, int threads)
{
  vtkCellArray* polys = mesh->GetPolys();
  const std::string header = Header(mesh->GetNumberOfPoints(), polys->GetNumberOfCells());
  // The points as stored: VTK's writer narrows each coordinate, read as a
  // double, back to the float it was.
  vtkFloatArray* points = vtkFloatArray::SafeDownCast(mesh->GetPoints()->GetData());
  if (!out.Add(header.data(), header.size()) ||
    !out.Add(points->GetPointer(0), 3 * sizeof(float) * mesh->GetNumberOfPoints()))
  {
    return false;
  }
  const bool faces = polys->IsStorage64Bit()
    ? AddFaces(out, polys->GetOffsetsArray64()->GetPointer(0),
        polys->GetConnectivityArray64()->GetPointer(0), polys->GetNumberOfCells(), threads)
    : AddFaces(out, polys->GetOffsetsArray32()->GetPointer(0),
        polys->GetConnectivityArray32()->GetPointer(0), polys->GetNumberOfCells(), threads);
  return faces;
}
}

bool IsBarePlyMesh(vtkPolyData* mesh)
{
  static_assert(sizeof(int) == 4 && sizeof(float) == 4, "PLY's int and float are 4 bytes");
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
  return false;
#else
  return HasFloatPointsAndNoData(mesh) && mesh->GetNumberOfPoints() <= INT_MAX &&
    mesh->GetPolys()->GetNumberOfCells() <= INT_MAX && mesh->GetPolys()->GetMaxCellSize() <= 255;
#endif
}

std::string WriteBarePly(vtkPolyData* mesh, const std::string& path, int threads)
{
  return WriteBlocks(
    path, [mesh, threads](BlockWriter& out) { return WriteContent(out, mesh, threads); });
}
