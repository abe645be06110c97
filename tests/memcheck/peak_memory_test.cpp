// Peak memory of a whole run must not grow with the number of passes: each
// pass releases what the previous one made, so ten passes may peak higher than
// one by less than a single copy of the mesh. Measured on the real program as
// a child process (its peak resident set, from wait4).
#include "generator/noisy_sphere.h"
#include "support/temp_dir.h"

#include "vtkNew.h"
#include "vtkPolyDataReader.h"
#include "vtkPolyDataWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true; // its quarantine keeps freed memory resident
#else
constexpr bool Sanitized = false;
#endif

// Runs velmora headless in folder; returns its peak resident set in KiB.
long PeakKilobytes(const std::string& folder, const std::string& model, int n, int iterations)
{
  const std::string nText = std::to_string(n);
  const std::string iterationsText = std::to_string(iterations);
  const pid_t child = fork();
  if (child == 0)
  {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    unsetenv("DISPLAY");
    if (chdir(folder.c_str()) == 0)
    {
      execl(VELMORA_BINARY, "velmora", model.c_str(), nText.c_str(), iterationsText.c_str(),
        static_cast<char*>(nullptr));
    }
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  EXPECT_EQ(wait4(child, &status, 0, &usage), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
    << "velmora " << model << " " << n << " " << iterations << " failed";
  return usage.ru_maxrss;
}

TEST(PeakMemory, TenPassesPeakLessThanOneMeshAboveOnePass)
{
  if (Sanitized)
  {
    GTEST_SKIP() << "resident memory means nothing under AddressSanitizer";
  }
  const TempDir scratch;
  const std::string folder = scratch.Path();
  const std::string model = folder + "/sphere.vtk";

  // About 14 000 vertices: a mesh of a megabyte, well above the run-to-run
  // noise of the peak, and ten passes with a small N still take seconds.
  vtkNew<vtkPolyDataWriter> writer;
  writer->SetInputData(MakeNoisySphere(120, 0.01, 11));
  writer->SetFileName(model.c_str());
  writer->SetFileTypeToBinary();
  ASSERT_EQ(writer->Write(), 1);
  vtkNew<vtkPolyDataReader> reader;
  reader->SetFileName(model.c_str());
  reader->Update();
  const long meshKilobytes = static_cast<long>(reader->GetOutput()->GetActualMemorySize());

  const long onePass = PeakKilobytes(folder, model, 6, 1);
  const long tenPasses = PeakKilobytes(folder, model, 6, 10);
  RecordProperty("peak_kib_1_pass", std::to_string(onePass));
  RecordProperty("peak_kib_10_passes", std::to_string(tenPasses));
  RecordProperty("mesh_kib", std::to_string(meshKilobytes));
  EXPECT_LT(tenPasses - onePass, meshKilobytes)
    << "peak " << onePass << " KiB after 1 pass, " << tenPasses << " KiB after 10; the mesh is "
    << meshKilobytes << " KiB";
}
}
