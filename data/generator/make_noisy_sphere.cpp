// Writes a noisy unit sphere as a legacy VTK polydata file.
// Usage: make_noisy_sphere <output.vtk> <resolution> <sigma> <seed> [uv|geodesic]
// A UV sphere by default; "geodesic" takes the resolution as the frequency.
#include "generator/noisy_sphere.h"

#include "vtkPolyDataWriter.h"

#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
  const std::string kind = argc == 6 ? argv[5] : "uv";
  if ((argc != 5 && argc != 6) || (kind != "uv" && kind != "geodesic"))
  {
    std::cerr
      << "usage: make_noisy_sphere <output.vtk> <resolution> <sigma> <seed> [uv|geodesic]\n";
    return 2;
  }
  const int resolution = std::atoi(argv[2]);
  const int smallest = kind == "uv" ? 3 : 1;
  if (resolution < smallest)
  {
    std::cerr << "make_noisy_sphere: resolution must be at least " << smallest << "\n";
    return 2;
  }
  const double sigma = std::atof(argv[3]);
  const unsigned long long seed = std::strtoull(argv[4], nullptr, 10);
  vtkNew<vtkPolyDataWriter> writer;
  writer->SetInputData(kind == "uv" ? MakeNoisySphere(resolution, sigma, seed)
                                    : MakeNoisyGeodesicSphere(resolution, sigma, seed));
  writer->SetFileName(argv[1]);
  return writer->Write() == 1 ? 0 : 1;
}
