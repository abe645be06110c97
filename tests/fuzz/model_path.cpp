/*
 * Turns a block of bytes into a complete smoothing run without a display. PrepareModelPath must
 * come first: it makes a temporary folder the current one, and RunModelBytes writes the model
 * there under a relative name, overwriting the last. A run that finishes gives true; a RunError or
 * a thrown message gives false, with the text in "refusal" if the caller passed one. Other
 * exceptions go through to the caller.
 */
#include "model_path.h"

#include "app/results.h"
#include "app/run.h"

#include "console/console.h"

#include "vtkObject.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace
{
std::string ModelFileName = "model.vtk";
std::string WorkingFolder;

void RemoveWorkingFolder()
{
  // The files go first because rmdir removes only an empty folder.
  for (const std::string& name : { ModelFileName, std::string("smoothed_shape.vtk") })
  {
    std::remove((WorkingFolder + "/" + name).c_str());
  }
  rmdir(WorkingFolder.c_str());
}
}

void PrepareModelPath(const std::string& extension)
{
  ModelFileName = "model" + extension;
  // An array, not a pointer to a literal, because mkdtemp writes the final name into it.
  char folder[] = "/tmp/velmora-fuzz-XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0)
  {
    std::perror("velmora fuzz: cannot make a working folder");
    std::exit(2);
  }
  WorkingFolder = folder;
  std::atexit(RemoveWorkingFolder);
  unsetenv("DISPLAY");
  const int null = open("/dev/null", O_WRONLY);
  if (null >= 0)
  {
    dup2(null, STDOUT_FILENO);
    close(null);
  }
  // VTK's reader explains every malformed file on standard error; the fuzzer's
  // own reports are what matter there.
  vtkObject::GlobalWarningDisplayOff();
}

bool RunModelBytes(const std::uint8_t* data, std::size_t size, std::string* refusal)
{
  std::FILE* file = std::fopen(ModelFileName.c_str(), "wb");
  if (!file)
  {
    std::perror("velmora fuzz: cannot write the model file");
    std::abort();
  }
  if (size > 0)
  {
    std::fwrite(data, 1, size, file);
  }
  std::fclose(file);

  try
  {
    PassObserver silent;
    const SmoothedModel smoothed = SmoothModelFile(ModelFileName, 3, 1, silent);
    PresentResults(smoothed.Input.Mesh, smoothed.Result);
    return true;
  }
  catch (const RunError& error)
  {
    if (refusal)
    {
      *refusal = error.what();
    }
    return false;
  }
  catch (const char* message)
  {
    if (refusal)
    {
      *refusal = message;
    }
    return false;
  }
}
