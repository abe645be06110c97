// The vertex loop on several threads against the same run on one: the same
// bits in every point and the same lines, singular-matrix lines included, in
// the same order; progress told on the calling thread; a thread's failure
// thrown on the calling one.
#include "smoothing/passes.h"
#include "smoothing/relocation.h"
#include "smoothing/vertex_threads.h"
#include "support/model_files.h"

#include "generator/noisy_sphere.h"

#include "vtkFloatArray.h"
#include "vtkPolyDataReader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Prints a line for each pass on standard output, where the solver prints.
class PassLines : public PassObserver
{
public:
  void PassFinished(int pass, float) override { std::cout << "pass " << pass << std::endl; }
};

struct SmoothedRun
{
  vtkSmartPointer<vtkPolyData> Result;
  std::string Printed;
};

SmoothedRun Smooth(vtkPolyData* mesh, int n, int passes, int threads)
{
  PassLines lines;
  testing::internal::CaptureStdout();
  SmoothedRun run;
  run.Result = RunSmoothingPasses(mesh, SmoothingSettings{ n, passes, threads }, lines);
  run.Printed = testing::internal::GetCapturedStdout();
  return run;
}

bool SameBits(vtkPolyData* a, vtkPolyData* b)
{
  auto* fa = vtkFloatArray::FastDownCast(a->GetPoints()->GetData());
  auto* fb = vtkFloatArray::FastDownCast(b->GetPoints()->GetData());
  return fa && fb && fa->GetNumberOfValues() == fb->GetNumberOfValues() &&
    std::memcmp(fa->GetPointer(0), fb->GetPointer(0), fa->GetNumberOfValues() * sizeof(float)) == 0;
}

int Count(const std::string& text, const std::string& line)
{
  int count = 0;
  for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
  {
    ++count;
  }
  return count;
}

TEST(ThreadedPasses, GiveTheOneThreadRunsBitsAndLines)
{
  struct Case
  {
    const char* Name;
    vtkSmartPointer<vtkPolyData> Mesh;
    int N;
    int Passes;
    bool Singular; // whether the run prints singular-matrix lines
  };
  const std::vector<Case> cases = {
    { "sphere with singular systems", MakeNoisySphere(64, 0.01, 3), 6, 10, true },
    { "scan", ReadTestModel("bunny_res4_e005.vtk"), 10, 3, false },
    { "double points", WithDoublePoints(MakeNoisyGeodesicSphere(10, 0.01, 5)), 8, 2, false },
    { "equal distances", MakeNoisyGeodesicSphere(12, 0.0, 1), 12, 2, false },
  };
  for (const Case& c : cases)
  {
    const SmoothedRun one = Smooth(c.Mesh, c.N, c.Passes, 1);
    EXPECT_EQ(Count(one.Printed, "Resulting matrix is singular!\n") > 0, c.Singular) << c.Name;
    for (int threads : { 2, 5, 0 })
    {
      const SmoothedRun many = Smooth(c.Mesh, c.N, c.Passes, threads);
      EXPECT_TRUE(SameBits(one.Result, many.Result)) << c.Name << ", " << threads << " threads";
      EXPECT_EQ(one.Printed, many.Printed) << c.Name << ", " << threads << " threads";
    }
  }
}

// Records where and what progress was told.
class ProgressLog : public PassObserver
{
public:
  void PassProgress(int pass, vtkIdType done, vtkIdType total) override
  {
    this->FromCaller = this->FromCaller && std::this_thread::get_id() == this->Caller;
    this->Ordered = this->Ordered && pass >= this->Pass &&
      (pass > this->Pass || done > this->Done) && done <= total;
    this->Pass = pass;
    this->Done = done;
    ++this->Calls;
    if (pass == 0)
    {
      this->FirstPass.push_back(done);
    }
  }
  std::vector<vtkIdType> FirstPass;
  std::thread::id Caller = std::this_thread::get_id();
  bool FromCaller = true;
  bool Ordered = true;
  int Pass = 0;
  vtkIdType Done = 0;
  int Calls = 0;
};

TEST(ThreadedPasses, TellProgressOnTheCallingThread)
{
  vtkSmartPointer<vtkPolyData> sphere = MakeNoisyGeodesicSphere(40, 0.01, 2);
  for (int threads : { 1, 4 })
  {
    ProgressLog log;
    RunSmoothingPasses(sphere, SmoothingSettings{ 10, 2, threads }, log);
    EXPECT_GT(log.Calls, 1) << threads;
    EXPECT_EQ(log.Pass, 1) << threads;
    EXPECT_TRUE(log.FromCaller) << threads;
    EXPECT_TRUE(log.Ordered) << threads;
    if (threads == 1)
    {
      // Every 4096 vertices whatever the batch size (twelve does not divide it).
      ASSERT_GT(sphere->GetNumberOfPoints(), 2 * 4096);
      std::vector<vtkIdType> marks;
      for (vtkIdType done = 4096; done <= sphere->GetNumberOfPoints(); done += 4096)
      {
        marks.push_back(done);
      }
      const std::vector<vtkIdType> told(log.FirstPass.begin(),
        log.FirstPass.begin() + std::min(log.FirstPass.size(), marks.size()));
      EXPECT_EQ(told, marks);
    }
  }
}

TEST(ThreadedPasses, AThreadsFailureIsThrownOnTheCallingThread)
{
  std::atomic<int> ran{ 0 };
  const char* thrown = nullptr;
  try
  {
    RunOnThreads(4,
      [&](int t)
      {
        ++ran;
        if (t >= 2)
        {
          throw t == 2 ? "allocation faliture for the matrix A" : "a later thread";
        }
      });
  }
  catch (const char* message)
  {
    thrown = message;
  }
  EXPECT_EQ(ran.load(), 4);
  EXPECT_STREQ(thrown, "allocation faliture for the matrix A");
}

TEST(ThreadedPasses, ThreadsForARun)
{
  EXPECT_EQ(ThreadsForRun(0, 1000000, 20), AvailableCores());
  EXPECT_EQ(ThreadsForRun(3, 1000000, 20), 3);
  EXPECT_EQ(ThreadsForRun(8, 100, 20), 2) << "no more threads than blocks of vertices";
  EXPECT_EQ(ThreadsForRun(8, 1000000, 1 << 20), 1) << "a solver of 8 TB is for one thread";
}

// Small systems are solved as many at a time as the processor solves side by
// side (sixteen with AVX-512, else twelve), each with a solver of its own,
// while that many solvers take at most 1 MiB (N + 16 = 103 unknowns: 12 * 4
// * (2 * 103 * 104 + 2 * 103) bytes; sixteen to 89 unknowns), then eight
// while eight do (127 unknowns), then four (180 unknowns); a large N keeps to
// one solver a thread, as much storage as it ever needed.
TEST(ThreadedPasses, VerticesRelocatedTogether)
{
  const int best = SolveLUBatchBestWidth();
  ASSERT_TRUE(best == 12 || best == 16);
  EXPECT_LE(best, RelocationBatchSize);
  const int lastOfBest = best == 12 ? 87 : 73;
  EXPECT_EQ(RelocationLanesFor(0), best);
  EXPECT_EQ(RelocationLanesFor(40), best);
  EXPECT_EQ(RelocationLanesFor(lastOfBest), best);
  EXPECT_EQ(RelocationLanesFor(lastOfBest + 1), 8);
  EXPECT_EQ(RelocationLanesFor(111), 8);
  EXPECT_EQ(RelocationLanesFor(112), 4);
  EXPECT_EQ(RelocationLanesFor(164), 4);
  EXPECT_EQ(RelocationLanesFor(165), 1);
  EXPECT_EQ(RelocationLanesFor(1 << 20), 1);
}
}
