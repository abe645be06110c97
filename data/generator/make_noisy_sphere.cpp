// Writes a noisy unit sphere as a legacy VTK polydata file.
// Usage: make_noisy_sphere <output.vtk> <resolution> <sigma> <seed>
#include "noisy_sphere.h"

#include "vtkPolyDataWriter.h"

#include <cstdlib>
#include <iostream>

int main(int argc, char** argv)
{
  if (argc != 5)
  {
    std::cerr << "usage: make_noisy_sphere <output.vtk> <resolution> <sigma> <seed>\n";
    return 2;
  }
  const int resolution = std::atoi(argv[2]);
  if (resolution < 3)
  {
    std::cerr << "make_noisy_sphere: resolution must be at least 3\n";
    return 2;
  }
  vtkNew<vtkPolyDataWriter> writer;
  writer->SetInputData(MakeNoisySphere(resolution, std::atof(argv[3]), std::strtoull(argv[4], nullptr, 10)));
  writer->SetFileName(argv[1]);
  return writer->Write() == 1 ? 0 : 1;
}
