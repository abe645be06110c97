#include "io/mesh_writers.h"

#include "io/bare_writers.h"
#include "io/memory_file.h"
#include "io/vtkPrecompressedZLibCompressor.h"
#include "io/write_signals.h"

#include "vtkCallbackCommand.h"
#include "vtkCellArray.h"
#include "vtkCellData.h"
#include "vtkCommand.h"
#include "vtkDataArray.h"
#include "vtkErrorCode.h"
#include "vtkFloatArray.h"
#include "vtkNew.h"
#include "vtkOBJWriter.h"
#include "vtkPLYWriter.h"
#include "vtkPointData.h"
#include "vtkPoints.h"
#include "vtkPolyData.h"
#include "vtkPolyDataWriter.h"
#include "vtkSTLWriter.h"
#include "vtkXMLPolyDataWriter.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace
{
std::string Failure(unsigned long errorCode, int savedErrno)
{
  if (savedErrno == ENOSPC || savedErrno == EFBIG || savedErrno == EDQUOT || savedErrno == ENOMEM)
  {
    return std::strerror(savedErrno);
  }
  if (errorCode == vtkErrorCode::OutOfDiskSpaceError)
  {
    return "no space left for the content in memory";
  }
  return std::string("the VTK writer failed (") + vtkErrorCode::GetStringFromErrorCode(errorCode) +
    ")";
}

// The writer reports through VTK's error output in several lines; the caller
// reports the failure as one line instead.
void SwallowMessage(vtkObject*, unsigned long, void*, void*) {}

template <typename Writer>
std::string RunWriter(Writer* writer, vtkPolyData* mesh, const std::string& path)
{
  vtkNew<vtkCallbackCommand> silence;
  silence->SetCallback(SwallowMessage);
  writer->AddObserver(vtkCommand::ErrorEvent, silence);
  writer->AddObserver(vtkCommand::WarningEvent, silence);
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

// A name ending in ".ply" for a memory file, as VTK's PLY writer adds ".ply"
// to any other (and never fills its output string): a symbolic link so named
// in a private folder of the system's temporary folder. Both are removed with
// the object; the termination signals are held meanwhile, so that neither is
// left behind.
class PlyName
{
public:
  explicit PlyName(const MemoryFile& content)
  {
    const char* variable = std::getenv("TMPDIR");
    std::string pattern = variable != nullptr && variable[0] == '/' ? variable : "/tmp";
    pattern += "/velmora-ply-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr)
    {
      this->Error = std::strerror(errno);
      return;
    }
    this->Folder = pattern;
    const std::string link = this->Folder + "/model.ply";
    if (symlink(content.Path().c_str(), link.c_str()) != 0)
    {
      this->Error = std::strerror(errno);
      return;
    }
    this->Link = link;
  }
  ~PlyName()
  {
    if (!this->Link.empty())
    {
      unlink(this->Link.c_str());
    }
    if (!this->Folder.empty())
    {
      rmdir(this->Folder.c_str());
    }
  }
  PlyName(const PlyName&) = delete;
  PlyName& operator=(const PlyName&) = delete;

  const std::string& Path() const { return this->Link; }
  const std::string& Failure() const { return this->Error; }

private:
  HeldSignals Held;
  std::string Folder;
  std::string Link;
  std::string Error;
};
}

// Rendering caches value ranges in the points' information; a legacy file
// holds the mesh, not what was done with it.
std::string WriteLegacyMesh(vtkPolyData* mesh, const std::string& path, int)
{
  vtkNew<vtkPolyDataWriter> writer;
  writer->WriteArrayMetaDataOff();
  return RunWriter(writer.Get(), mesh, path);
}

namespace
{
// The writer takes colours from an array of the name it is given, for the
// vertices and for the faces: the model's active colours (unsigned char RGB
// or RGBA scalars, as VTK's reader makes them), the vertices' first.
void WritePlyColours(vtkPLYWriter* writer, vtkPolyData* mesh)
{
  for (vtkDataSetAttributes* data : { static_cast<vtkDataSetAttributes*>(mesh->GetPointData()),
         static_cast<vtkDataSetAttributes*>(mesh->GetCellData()) })
  {
    vtkDataArray* colours = data->GetScalars();
    if (colours && colours->GetName() && colours->GetDataType() == VTK_UNSIGNED_CHAR &&
      (colours->GetNumberOfComponents() == 3 || colours->GetNumberOfComponents() == 4))
    {
      writer->SetArrayName(colours->GetName());
      writer->SetEnableAlpha(colours->GetNumberOfComponents() == 4);
      return;
    }
  }
}
}

std::string WritePlyMesh(vtkPolyData* mesh, const std::string& path, int)
{
  vtkNew<vtkPLYWriter> writer;
  writer->SetFileTypeToBinary();
  WritePlyColours(writer, mesh);
  return RunWriter(writer.Get(), mesh, path);
}

std::string WriteStlMesh(vtkPolyData* mesh, const std::string& path, int)
{
  vtkNew<vtkSTLWriter> writer;
  writer->SetFileTypeToBinary();
  return RunWriter(writer.Get(), mesh, path);
}

std::string WriteObjMesh(vtkPolyData* mesh, const std::string& path, int)
{
  vtkNew<vtkOBJWriter> writer;
  return RunWriter(writer.Get(), mesh, path);
}

// VTK's XML writer with its own compressor's settings (the zlib default
// level), the model's points and cells compressed ahead on every thread the
// run has.
std::string WriteVtpMesh(vtkPolyData* mesh, const std::string& path, int threads)
{
  vtkNew<vtkXMLPolyDataWriter> writer;
  vtkNew<vtkPrecompressedZLibCompressor> compressor;
  const std::size_t block = writer->GetBlockSize();
  vtkFloatArray* points =
    mesh->GetPoints() ? vtkFloatArray::SafeDownCast(mesh->GetPoints()->GetData()) : nullptr;
  if (points)
  {
    compressor->Precompress(reinterpret_cast<const unsigned char*>(points->GetPointer(0)),
      sizeof(float) * static_cast<std::size_t>(points->GetNumberOfValues()), block, threads);
  }
  vtkCellArray* polys = mesh->GetPolys();
  if (polys && polys->IsStorage64Bit() && polys->GetNumberOfCells() > 0)
  {
    // The file's offsets are each cell's end: the cell array's without its
    // first.
    compressor->Precompress(
      reinterpret_cast<const unsigned char*>(polys->GetConnectivityArray64()->GetPointer(0)),
      8 * static_cast<std::size_t>(polys->GetNumberOfConnectivityIds()), block, threads);
    compressor->Precompress(
      reinterpret_cast<const unsigned char*>(polys->GetOffsetsArray64()->GetPointer(0) + 1),
      8 * static_cast<std::size_t>(polys->GetNumberOfCells()), block, threads);
  }
  writer->SetCompressor(compressor);
  return RunWriter(writer.Get(), mesh, path);
}

namespace
{
std::string WriteBareStlOnThreads(vtkPolyData* mesh, const std::string& path, int)
{
  return WriteBareStl(mesh, path);
}
}

ModelWriter CheckedWriterFor(vtkPolyData* mesh, ModelFormat format)
{
  switch (format)
  {
    case ModelFormat::Ply:
      return IsBarePlyMesh(mesh) ? WriteBarePly : nullptr;
    case ModelFormat::Stl:
      return IsBareStlMesh(mesh) ? WriteBareStlOnThreads : nullptr;
    case ModelFormat::Obj:
      return IsBareObjMesh(mesh) ? WriteBareObj : nullptr;
    case ModelFormat::XmlVtk:
      return nullptr;
    case ModelFormat::LegacyVtk:
    case ModelFormat::Unknown:
      break;
  }
  return IsBareLegacyMesh(mesh) ? WriteBareLegacy : nullptr;
}

std::string WriteMeshContent(
  vtkPolyData* mesh, ModelFormat format, const MemoryFile& content, int threads)
{
  FileSizeWatch fileSize;
  std::string failure;
  if (format == ModelFormat::Ply)
  {
    const PlyName name(content);
    failure = name.Failure().empty()
      ? RowOf(format).Write(mesh, name.Path(), threads)
      : "no name for the content in the temporary folder: " + name.Failure();
  }
  else
  {
    failure = RowOf(format).Write(mesh, content.Path(), threads);
  }
  return fileSize.Exceeded() ? std::strerror(EFBIG) : failure;
}
