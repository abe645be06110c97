#include "io/mesh_writers.h"

#include "vtkCallbackCommand.h"
#include "vtkCommand.h"
#include "vtkErrorCode.h"
#include "vtkNew.h"
#include "vtkOBJWriter.h"
#include "vtkPLYWriter.h"
#include "vtkPolyData.h"
#include "vtkPolyDataWriter.h"
#include "vtkSTLWriter.h"
#include "vtkXMLPolyDataWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace
{
std::string Failure(unsigned long errorCode, int savedErrno)
{
  const bool spaceErrno = savedErrno == ENOSPC || savedErrno == EFBIG || savedErrno == EDQUOT;
  if (errorCode == vtkErrorCode::OutOfDiskSpaceError)
  {
    return spaceErrno ? std::strerror(savedErrno) : "no space left on the device";
  }
  if (savedErrno != 0)
  {
    return std::strerror(savedErrno);
  }
  return std::string("the VTK writer failed (") + vtkErrorCode::GetStringFromErrorCode(errorCode) +
    ")";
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

// Rendering caches value ranges in the points' information; a legacy file
// holds the mesh, not what was done with it.
std::string WriteLegacy(vtkPolyData* mesh, const std::string& path)
{
  vtkNew<vtkPolyDataWriter> writer;
  writer->WriteArrayMetaDataOff();
  return RunWriter(writer.Get(), mesh, path);
}

std::string WritePly(vtkPolyData* mesh, const std::string& path)
{
  vtkNew<vtkPLYWriter> writer;
  writer->SetFileTypeToBinary();
  return RunWriter(writer.Get(), mesh, path);
}
}

std::string WriteMeshFile(vtkPolyData* mesh, ModelFormat format, const std::string& path)
{
  switch (format)
  {
    case ModelFormat::LegacyVtk:
    case ModelFormat::Unknown:
      return WriteLegacy(mesh, path);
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
      break;
  }
  vtkNew<vtkXMLPolyDataWriter> writer;
  return RunWriter(writer.Get(), mesh, path);
}
