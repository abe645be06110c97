#include "io/model_checks.h"

#include "io/model_refusal.h"

#include "console/console.h"

#include "vtkCellArray.h"
#include "vtkErrorCode.h"
#include "vtkPoints.h"
#include "vtkPolyData.h"
#include "vtkPolyDataReader.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace
{
// The first error VTK's reader gave, without its source location and object
// address: "ERROR: In <file>, line <n>\n<class> (<address>): <text>".
std::string FirstReaderError(const std::string& messages)
{
  const std::size_t error = messages.find("ERROR:");
  if (error == std::string::npos)
  {
    return std::string();
  }
  const std::size_t lineEnd = messages.find('\n', error);
  const std::size_t textStart = messages.find("): ", lineEnd);
  if (lineEnd == std::string::npos || textStart == std::string::npos)
  {
    return std::string();
  }
  std::string text = messages.substr(textStart + 3);
  text = text.substr(0, text.find('\n'));
  text = text.substr(0, text.find(" for file:"));
  while (!text.empty() && (text.back() == ' ' || text.back() == '!'))
  {
    text.pop_back();
  }
  return text.size() > 60 ? text.substr(0, 60) + "..." : text;
}

std::string ShownCoordinate(double value)
{
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

void CheckReadable(
  const std::string& fileName, vtkPolyDataReader* reader, const std::string& readerMessages)
{
  if (reader->GetErrorCode() != vtkErrorCode::NoError || !reader->IsFilePolyData())
  {
    const std::string reason = FirstReaderError(readerMessages);
    RefuseModel(fileName,
      "the file cannot be read as legacy VTK polygonal data" +
        (reason.empty() ? std::string() : " (VTK: " + EscapeControlCharacters(reason) + ")"));
  }
}

void CheckPoints(const std::string& fileName, vtkPolyData* mesh)
{
  vtkPoints* points = mesh->GetPoints();
  if (!points || points->GetNumberOfPoints() == 0)
  {
    RefuseModel(fileName, "the model has no points");
  }
  for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i)
  {
    double p[3];
    points->GetPoint(i, p);
    for (const double coordinate : p)
    {
      if (!std::isfinite(static_cast<float>(coordinate)))
      {
        RefuseModel(fileName,
          "point " + FormatInt(i) + " has a coordinate that is not a finite number" +
            (std::isfinite(coordinate)
                ? " once rounded to float (" + ShownCoordinate(coordinate) + ")"
                : std::string()));
      }
    }
  }
}

// VTK's normals filter crashes on a polygon of fewer than three points (a
// triangle strip is cut the same way), so such a cell is refused with the rest.
void CheckCellPointIds(const std::string& fileName, vtkCellArray* cells, const char* kind,
  vtkIdType pointCount, vtkIdType minimumSize = 1)
{
  if (!cells)
  {
    return;
  }
  if (!cells->IsValid())
  {
    RefuseModel(fileName,
      std::string("the ") + kind +
        " list does not hold together (its offsets "
        "must start at 0, never decrease and end at the number of point ids)");
  }
  vtkIdType cellId = 0;
  vtkIdType size = 0;
  const vtkIdType* ids = nullptr;
  for (cells->InitTraversal(); cells->GetNextCell(size, ids); ++cellId)
  {
    if (size < minimumSize)
    {
      RefuseModel(fileName,
        std::string(kind) + " " + FormatInt(cellId) + " has " + FormatInt(size) +
          (size == 1 ? " point" : " points") + "; it needs at least " + FormatInt(minimumSize));
    }
    for (vtkIdType k = 0; k < size; ++k)
    {
      if (ids[k] < 0 || ids[k] >= pointCount)
      {
        RefuseModel(fileName,
          std::string(kind) + " " + FormatInt(cellId) + " names point " + FormatInt(ids[k]) +
            ", but the model's points are numbered 0 to " + FormatInt(pointCount - 1));
      }
    }
  }
}
}

void CheckModelFileOpens(const std::string& fileName)
{
  std::error_code ignored;
  if (std::filesystem::is_directory(fileName, ignored))
  {
    RefuseModel(fileName, "it is a directory, not a model file");
  }
  // A named pipe is opened once, when the model is read: opening it here
  // would wait for a writer and then leave it writing to no one.
  if (std::filesystem::is_fifo(fileName, ignored))
  {
    return;
  }
  std::ifstream probe(fileName, std::ios::binary);
  if (!probe)
  {
    RefuseModel(fileName, "the file cannot be opened");
  }
}

void CheckModelFileNotEmpty(const std::string& fileName)
{
  std::ifstream probe(fileName, std::ios::binary);
  if (probe.peek() == std::ifstream::traits_type::eof())
  {
    RefuseModel(fileName, "the file is empty");
  }
}

void CheckModel(
  const std::string& fileName, vtkPolyDataReader* reader, const std::string& readerMessages)
{
  CheckReadable(fileName, reader, readerMessages);
  CheckMesh(fileName, reader->GetOutput());
}

void CheckMesh(const std::string& fileName, vtkPolyData* mesh)
{
  CheckPoints(fileName, mesh);
  if (mesh->GetNumberOfPolys() == 0)
  {
    RefuseModel(fileName, "the model has no polygons");
  }
  const vtkIdType pointCount = mesh->GetNumberOfPoints();
  CheckCellPointIds(fileName, mesh->GetPolys(), "polygon", pointCount, 3);
  CheckCellPointIds(fileName, mesh->GetVerts(), "vertex cell", pointCount);
  CheckCellPointIds(fileName, mesh->GetLines(), "line cell", pointCount);
  CheckCellPointIds(fileName, mesh->GetStrips(), "triangle strip", pointCount, 3);
}

void CheckRunParameters(const std::string& fileName, vtkPolyData* mesh, int n, int iterations)
{
  const vtkIdType pointCount = mesh->GetNumberOfPoints();
  if (n < 0)
  {
    RefuseModel(fileName, "N = " + FormatInt(n) + " local points; N must be 0 or more");
  }
  if (static_cast<vtkIdType>(n) + 1 > pointCount)
  {
    RefuseModel(fileName,
      "N = " + FormatInt(n) + " local points needs at least " +
        FormatInt(static_cast<long long>(n) + 1) + " points, the model has " +
        FormatInt(pointCount) + "; the largest N this model allows is " +
        FormatInt(pointCount - 1));
  }
  if (iterations < 1)
  {
    RefuseModel(fileName, FormatInt(iterations) + " iterations requested; at least 1 is needed");
  }
}
