// By hand: our PLY or STL parser against VTK's reader of the format on model
// files, bit for bit (tests/io/same_mesh.h). Prints one line a file.
// Usage: compare_parsers <model.ply|model.stl>...
#include "io/model_bytes.h"
#include "io/model_format.h"

#include "console/console.h"
#include "same_mesh.h"
#include "support/vtk_files.h"

#include "vtkPLYReader.h"
#include "vtkSTLReader.h"

#include <iostream>
#include <string>

int main(int argc, char** argv)
{
  int different = 0;
  for (int i = 1; i < argc; ++i)
  {
    const std::string path = argv[i];
    const bool ply = path.size() > 4 && path.compare(path.size() - 4, 4, ".ply") == 0;
    const vtkSmartPointer<vtkPolyData> theirs =
      ply ? ReadWithVtk<vtkPLYReader>(path) : ReadWithVtk<vtkSTLReader>(path);
    std::string difference;
    try
    {
      const ModelBytes bytes = ReadModelBytes(path);
      difference = MeshDifference(RowOf(FormatOfFileName(path)).Parse(path, bytes, 1), theirs);
    }
    catch (const RunError& error)
    {
      difference = error.what();
    }
    std::cout << path << ": " << theirs->GetNumberOfPoints() << " points, "
              << theirs->GetNumberOfPolys()
              << " polygons: " << (difference.empty() ? "the same, bit for bit" : difference)
              << "\n";
    different += difference.empty() ? 0 : 1;
  }
  return different == 0 ? 0 : 1;
}
