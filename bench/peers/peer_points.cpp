/*
 * Moves models between legacy VTK files, VTK polydata and plain point lists, and condenses point
 * lists into single RMS figures. Failed reads and writes become exceptions that name the file.
 * PointsOf keeps the vertex order, which lets RmsShift pair two states by index.
 */
#include "peer_points.h"

#include "vtkCellArray.h"
#include "vtkPoints.h"
#include "vtkPolyDataReader.h"
#include "vtkPolyDataWriter.h"

#include <cmath>
#include <fstream>
#include <stdexcept>

vtkSmartPointer<vtkPolyData> ReadModel(const std::string& fileName)
{
  // Probed first, so a path that cannot be opened gets its own message and not the one about a
  // missing surface.
  if (!std::ifstream(fileName))
  {
    throw std::runtime_error("cannot open the model file \"" + fileName + "\"");
  }
  auto reader = vtkSmartPointer<vtkPolyDataReader>::New();
  reader->SetFileName(fileName.c_str());
  reader->Update();
  // The smart pointer takes its own reference, so the model outlives the reader.
  vtkSmartPointer<vtkPolyData> model = reader->GetOutput();
  if (!model || model->GetNumberOfPoints() == 0 || model->GetNumberOfPolys() == 0)
  {
    throw std::runtime_error(
      "the model file \"" + fileName + "\" holds no polygonal surface (points and polygons)");
  }
  return model;
}

void WriteModel(vtkPolyData* model, const std::string& fileName)
{
  auto writer = vtkSmartPointer<vtkPolyDataWriter>::New();
  writer->SetInputData(model);
  writer->SetFileName(fileName.c_str());
  writer->SetFileTypeToBinary();
  if (writer->Write() != 1)
  {
    throw std::runtime_error("cannot write the model file \"" + fileName + "\"");
  }
}

PointList PointsOf(vtkPolyData* model)
{
  PointList points(static_cast<std::size_t>(model->GetNumberOfPoints()));
  for (vtkIdType i = 0; i < model->GetNumberOfPoints(); ++i)
  {
    model->GetPoint(i, points[static_cast<std::size_t>(i)].data());
  }
  return points;
}

double RmsToUnitSphere(const PointList& points)
{
  double sum = 0.0;
  for (const auto& p : points)
  {
    // Signed, then squared: points at radius 0.9 and 1.1 both add 0.01.
    const double d = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) - 1.0;
    sum += d * d;
  }
  return std::sqrt(sum / static_cast<double>(points.size()));
}

double RmsShift(const PointList& a, const PointList& b)
{
  double sum = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i)
  {
    for (int c = 0; c < 3; ++c)
    {
      const double d = a[i][c] - b[i][c];
      sum += d * d;
    }
  }
  // Divides by vertices, not coordinates: a lone vertex moved by (3, 4, 0) gives 5. Both lists
  // must be non-empty and equally long.
  return std::sqrt(sum / static_cast<double>(a.size()));
}
