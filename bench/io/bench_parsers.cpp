// The model parsers' speed on a model file against VTK's readers of the same
// format: our parser on the bytes in memory, the program's whole reading (the
// file read once and parsed), and VTK's reader from the file.
// Usage: bench_parsers <model.ply|model.stl> [benchmark options]
//        bench_parsers --convert <in.vtk|in.ply|in.stl> <out.ply|out.stl> ascii|binary|binary_be
// (--convert writes a model again with VTK's writer, to make the ASCII or
// binary form of a model to measure or compare.)
#include "io/model_bytes.h"
#include "io/model_format.h"
#include "io/ply_reader.h"
#include "io/stl_reader.h"

#include "vtkCellArray.h"
#include "vtkNew.h"
#include "vtkPLYReader.h"
#include "vtkPLYWriter.h"
#include "vtkPolyData.h"
#include "vtkPolyDataReader.h"
#include "vtkSTLReader.h"
#include "vtkSTLWriter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <iostream>
#include <string>

namespace
{
std::string Model;

bool IsPly(const std::string& path)
{
  return path.size() > 4 && path.compare(path.size() - 4, 4, ".ply") == 0;
}

void Count(benchmark::State& state, vtkPolyData* mesh, std::size_t bytes)
{
  state.counters["MB/s"] =
    benchmark::Counter(static_cast<double>(bytes) * 1e-6 * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
  state.counters["points"] = static_cast<double>(mesh->GetNumberOfPoints());
  state.counters["polygons"] = static_cast<double>(mesh->GetNumberOfPolys());
}

void BM_OurParser(benchmark::State& state)
{
  const ModelBytes bytes = ReadModelBytes(Model);
  vtkSmartPointer<vtkPolyData> mesh;
  for (auto _ : state)
  {
    mesh = IsPly(Model) ? ReadPlyBytes(Model, bytes.Data(), bytes.Size())
                        : ReadStlBytes(Model, bytes.Data(), bytes.Size());
    benchmark::DoNotOptimize(mesh->GetNumberOfPoints());
  }
  Count(state, mesh, bytes.Size());
}

void BM_OurReading(benchmark::State& state)
{
  vtkSmartPointer<vtkPolyData> mesh;
  std::size_t size = 0;
  for (auto _ : state)
  {
    const ModelBytes bytes = ReadModelBytes(Model);
    size = bytes.Size();
    mesh = RowOf(FormatOfFileName(Model)).Parse(Model, bytes, 1);
    benchmark::DoNotOptimize(mesh->GetNumberOfPoints());
  }
  Count(state, mesh, size);
}

template <typename Reader>
void BM_VtkReader(benchmark::State& state)
{
  vtkSmartPointer<vtkPolyData> mesh;
  for (auto _ : state)
  {
    vtkNew<Reader> reader;
    reader->SetFileName(Model.c_str());
    reader->Update();
    mesh = reader->GetOutput();
    benchmark::DoNotOptimize(mesh->GetNumberOfPoints());
  }
  Count(state, mesh, ReadModelBytes(Model).Size());
}

int Convert(const std::string& in, const std::string& out, const std::string& encoding)
{
  const bool ascii = encoding == "ascii";
  vtkSmartPointer<vtkPolyData> mesh;
  if (in.size() > 4 && in.compare(in.size() - 4, 4, ".vtk") == 0)
  {
    vtkNew<vtkPolyDataReader> reader;
    reader->SetFileName(in.c_str());
    reader->Update();
    mesh = reader->GetOutput();
  }
  else if (IsPly(in))
  {
    vtkNew<vtkPLYReader> reader;
    reader->SetFileName(in.c_str());
    reader->Update();
    mesh = reader->GetOutput();
  }
  else
  {
    vtkNew<vtkSTLReader> reader;
    reader->SetFileName(in.c_str());
    reader->Update();
    mesh = reader->GetOutput();
  }
  if (IsPly(out))
  {
    vtkNew<vtkPLYWriter> writer;
    writer->SetInputData(mesh);
    writer->SetFileName(out.c_str());
    ascii ? writer->SetFileTypeToASCII() : writer->SetFileTypeToBinary();
    encoding == "binary_be" ? writer->SetDataByteOrderToBigEndian()
                            : writer->SetDataByteOrderToLittleEndian();
    return writer->Write() == 1 ? 0 : 1;
  }
  vtkNew<vtkSTLWriter> writer;
  writer->SetInputData(mesh);
  writer->SetFileName(out.c_str());
  ascii ? writer->SetFileTypeToASCII() : writer->SetFileTypeToBinary();
  return writer->Write() == 1 ? 0 : 1;
}
}

int main(int argc, char** argv)
{
  if (argc == 5 && std::strcmp(argv[1], "--convert") == 0)
  {
    return Convert(argv[2], argv[3], argv[4]);
  }
  if (argc < 2 || argv[1][0] == '-')
  {
    std::cerr << "Usage: bench_parsers <model.ply|model.stl> [benchmark options]\n";
    return 2;
  }
  Model = argv[1];
  benchmark::RegisterBenchmark("OurParser", BM_OurParser)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("OurReading", BM_OurReading)->Unit(benchmark::kMillisecond);
  if (IsPly(Model))
  {
    benchmark::RegisterBenchmark("VtkReader", BM_VtkReader<vtkPLYReader>)
      ->Unit(benchmark::kMillisecond);
  }
  else
  {
    benchmark::RegisterBenchmark("VtkReader", BM_VtkReader<vtkSTLReader>)
      ->Unit(benchmark::kMillisecond);
  }
  argv[1] = argv[0];
  int rest = argc - 1;
  benchmark::Initialize(&rest, argv + 1);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
