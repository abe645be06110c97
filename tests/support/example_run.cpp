#include "support/example_run.h"

#include "support/run_process.h"

#include <filesystem>
#include <map>
#include <stdexcept>
#include <tuple>

std::vector<std::string> ExampleRun::Arguments() const
{
  return { VELMORA_BINARY, this->Model, std::to_string(this->N), std::to_string(this->Iterations) };
}

void PutExampleModel(const TempDir& dir, const ExampleRun& run)
{
  std::filesystem::copy_file(
    std::string(VELMORA_SOURCE_DIR) + "/data/" + run.Model, dir.File(run.Model));
  std::filesystem::permissions(dir.Path(),
    std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
      std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
      std::filesystem::perms::others_exec);
}

const std::string& HeadlessResultBytes(const ExampleRun& run)
{
  static std::map<std::tuple<std::string, int, int>, std::string> made;
  const auto key = std::make_tuple(run.Model, run.N, run.Iterations);
  auto found = made.find(key);
  if (found != made.end())
  {
    return found->second;
  }
  TempDir dir;
  PutExampleModel(dir, run);
  ProcessOptions options;
  options.WorkingDirectory = dir.Path();
  options.TimeoutSeconds = 180;
  options.Environment = { { "DISPLAY", "" } };
  const ProcessResult result = RunProcess(VELMORA_BINARY, run.Arguments(), options);
  if (result.ExitCode != 0)
  {
    throw std::runtime_error("the headless run failed: " + result.Err);
  }
  return made[key] = ReadFile(dir.File("smoothed_shape.vtk"));
}
