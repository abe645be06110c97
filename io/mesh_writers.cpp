#include "io/mesh_writers.h"

#include "vtkCallbackCommand.h"
#include "vtkCommand.h"
#include "vtkErrorCode.h"
#include "vtkNew.h"
#include "vtkOBJWriter.h"
#include "vtkPLYWriter.h"
#include "vtkPolyData.h"
#include "vtkSTLWriter.h"
#include "vtkXMLPolyDataWriter.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace
{
std::string Failure(unsigned long errorCode, int savedErrno)
{
  if (savedErrno != 0)
  {
    return std::strerror(savedErrno);
  }
  return std::string("the VTK writer failed (") + vtkErrorCode::GetStringFromErrorCode(errorCode) + ")";
}

// The writer reports through VTK's error output in several lines; the caller
// reports the failure as one line instead.
void SwallowMessage(vtkObject*, unsigned long, void*, void*) {}

void Silence(vtkObject* writer, vtkCallbackCommand* silence)
{
  silence->SetCallback(SwallowMessage);
  writer->AddObserver(vtkCommand::ErrorEvent, silence);
  writer->AddObserver(vtkCommand::WarningEvent, silence);
}

template <typename Writer>
std::string RunWriter(Writer* writer, vtkPolyData* mesh, const std::string& path)
{
  vtkNew<vtkCallbackCommand> silence;
  Silence(writer, silence);
  writer->SetInputData(mesh);
  writer->SetFileName(path.c_str());
  errno = 0;
  const int written = writer->Write();
  const int writeErrno = errno;
  const unsigned long errorCode = writer->GetErrorCode();
  if (written != 1 || errorCode != vtkErrorCode::NoError)
  {
    return Failure(errorCode, writeErrno);
  }
  return std::string();
}

// The PLY writer adds ".ply" to a file name that does not end so, which a
// temporary file's name does not: it writes into a string instead.
std::string WritePly(vtkPolyData* mesh, const std::string& path)
{
  vtkNew<vtkPLYWriter> writer;
  vtkNew<vtkCallbackCommand> silence;
  Silence(writer, silence);
  writer->SetFileTypeToBinary();
  writer->WriteToOutputStringOn();
  writer->SetInputData(mesh);
  if (writer->Write() != 1 || writer->GetErrorCode() != vtkErrorCode::NoError)
  {
    return Failure(writer->GetErrorCode(), 0);
  }
  const std::string& bytes = writer->GetOutputString();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  errno = 0;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out)
  {
    return errno != 0 ? std::strerror(errno) : "the file could not be written";
  }
  return std::string();
}
}

std::string WriteMeshFile(vtkPolyData* mesh, ModelFormat format, const std::string& path)
{
  switch (format)
  {
    case ModelFormat::Ply:
      return WritePly(mesh, path);
    case ModelFormat::Stl:
    {
      vtkNew<vtkSTLWriter> writer;
      writer->SetFileTypeToBinary();
      return RunWriter(writer.Get(), mesh, path);
    }
    case ModelFormat::Obj:
    {
      vtkNew<vtkOBJWriter> writer;
      return RunWriter(writer.Get(), mesh, path);
    }
    case ModelFormat::XmlVtk:
    case ModelFormat::LegacyVtk:
    case ModelFormat::Unknown:
      break;
  }
  vtkNew<vtkXMLPolyDataWriter> writer;
  return RunWriter(writer.Get(), mesh, path);
}
