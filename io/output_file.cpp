#include "io/output_file.h"

#include "console/console.h"

#include "vtkCallbackCommand.h"
#include "vtkCommand.h"
#include "vtkErrorCode.h"
#include "vtkNew.h"
#include "vtkPolyDataWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
std::string FolderOf(const std::string& fileName)
{
  const std::size_t slash = fileName.rfind('/');
  if (slash == std::string::npos)
  {
    char* cwd = getcwd(nullptr, 0);
    std::string folder = cwd != nullptr ? cwd : ".";
    std::free(cwd);
    return folder;
  }
  return slash == 0 ? "/" : fileName.substr(0, slash);
}

[[noreturn]] void Refuse(const std::string& fileName, const std::string& cause)
{
  throw RunError("Cannot write " + fileName + " in " + FolderOf(fileName) + ": " + cause);
}

std::string WriterFailure(unsigned long errorCode, int savedErrno)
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
  return std::string("the VTK writer failed (") + vtkErrorCode::GetStringFromErrorCode(errorCode) + ")";
}

// A temporary file is created private (0600); the result gets the permissions
// an ordinary new file would have.
void GiveOrdinaryPermissions(int fd)
{
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
}

// The writer reports through VTK's error output in several lines; the caller
// reports the failure as one line instead.
void SwallowMessage(vtkObject*, unsigned long, void*, void*) {}
}

void WriteOutputFile(vtkPolyData* mesh, const std::string& fileName)
{
  std::string pattern = fileName + ".XXXXXX.tmp";
  std::vector<char> tempName(pattern.begin(), pattern.end());
  tempName.push_back('\0');
  const int fd = mkstemps(tempName.data(), 4);
  if (fd < 0)
  {
    Refuse(fileName, std::strerror(errno));
  }
  GiveOrdinaryPermissions(fd);

  vtkNew<vtkCallbackCommand> silence;
  silence->SetCallback(SwallowMessage);
  vtkNew<vtkPolyDataWriter> writer;
  writer->AddObserver(vtkCommand::ErrorEvent, silence);
  writer->AddObserver(vtkCommand::WarningEvent, silence);
  writer->SetInputData(mesh);
  writer->SetFileName(tempName.data());
  errno = 0;
  const int written = writer->Write();
  const int writeErrno = errno;
  const unsigned long errorCode = writer->GetErrorCode();

  // The data must be on the disk before the name points at it.
  const bool synced = written == 1 && errorCode == vtkErrorCode::NoError && fsync(fd) == 0;
  const int syncErrno = errno;
  close(fd);
  if (!synced)
  {
    unlink(tempName.data());
    if (written != 1 || errorCode != vtkErrorCode::NoError)
    {
      Refuse(fileName, WriterFailure(errorCode, writeErrno));
    }
    Refuse(fileName, std::strerror(syncErrno));
  }
  if (std::rename(tempName.data(), fileName.c_str()) != 0)
  {
    const int renameErrno = errno;
    unlink(tempName.data());
    Refuse(fileName, std::strerror(renameErrno));
  }
}
