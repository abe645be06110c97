#include "model_path.h"

#include "passes.h"
#include "results.h"

#include "console.h"

#include "vtkObject.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace
{
const char* const ModelFileName = "model.vtk";
std::string WorkingFolder;

void RemoveWorkingFolder()
{
  for (const char* name : { ModelFileName, "smoothed_shape.vtk" })
  {
    std::remove((WorkingFolder + "/" + name).c_str());
  }
  rmdir(WorkingFolder.c_str());
}
}

void PrepareModelPath()
{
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
  std::FILE* file = std::fopen(ModelFileName, "wb");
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
    SmoothingRun run = RunSmoothingPasses(ModelFileName, 3, 1);
    PresentResults(run.InputMesh, run.ResultMesh);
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
