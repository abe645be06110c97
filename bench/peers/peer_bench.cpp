// Side-by-side bench: our smoother against CGAL's jet smoothing, PCL's moving
// least squares and VTK's windowed-sinc filter on one model, all on the same
// number of threads, with a markdown table of speed and, where the true surface is known (a noisy
// unit sphere), of the distance to it.
//
// velmora_peers [--mesh FILE] [--truth sphere|none] [--passes P] [--threads T[,T...]]
//               [--pin C] [--rounds R] [--only LIST] [N...]
//   --mesh    legacy VTK polydata model; without it a noisy sphere is made
//             (MakeNoisySphere(447, 0.005, 447), about 199k vertices) and
//             written to noisy_sphere_447.vtk in the working directory
//   --truth   sphere: the model is a noisy unit sphere centred at the origin;
//             default: sphere for the made sphere and for files named sphere*
//   --passes  passes per method (>= 2), default 3
//   --threads threads for every method (>= 1), default 1: velmora's vertex
//             loop, CGAL's Parallel_tag on TBB, PCL's OpenMP threads, VTK's
//             SMP tools; a comma-separated list (16,1) runs the bench for
//             each in turn, a table each
//   --pin     the CPU the one-thread runs are held to (the calling thread's
//             affinity, given back after them); default: not held
//   --rounds  rounds (>= 1), default 1: each round runs every method of a
//             neighbour count in turn, and a method's seconds per pass are
//             the median of its rounds, so that a machine whose speed drifts
//             (a shared or virtual one) slows every method alike
//   --only    comma-separated subset of velmora,cgal,pcl,sinc
//   N...      neighbour counts, default 10 20 40
#include "generator/noisy_sphere.h"
#include "peer_methods.h"
#include "peer_points.h"

#include "vtkSMPTools.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <numeric>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
struct Options
{
  std::string MeshFile;
  std::string Truth;
  int Passes = 3;
  std::vector<int> ThreadCounts;
  int Pin = -1;
  int Rounds = 1;
  std::vector<int> Counts;
  std::string Only = "velmora,cgal,pcl,sinc";
};

int ParsePositive(const std::string& text, const std::string& what, int least)
{
  std::size_t used = 0;
  int value = 0;
  try
  {
    value = std::stoi(text, &used);
  }
  catch (const std::exception&)
  {
    used = 0;
  }
  if (used != text.size() || value < least)
  {
    throw std::runtime_error(what + " must be a whole number of at least " + std::to_string(least) +
      ", not \"" + text + "\"");
  }
  return value;
}

Options ParseOptions(int argc, char* argv[])
{
  Options options;
  for (int i = 1; i < argc; ++i)
  {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if ((arg == "--mesh" || arg == "--truth" || arg == "--passes" || arg == "--threads" ||
          arg == "--pin" || arg == "--rounds" || arg == "--only") &&
      !hasValue)
    {
      throw std::runtime_error(arg + " needs a value");
    }
    if (arg == "--mesh")
    {
      options.MeshFile = argv[++i];
    }
    else if (arg == "--truth")
    {
      options.Truth = argv[++i];
      if (options.Truth != "sphere" && options.Truth != "none")
      {
        throw std::runtime_error("--truth must be sphere or none, not \"" + options.Truth + "\"");
      }
    }
    else if (arg == "--passes")
    {
      options.Passes = ParsePositive(argv[++i], "--passes", 2);
    }
    else if (arg == "--threads")
    {
      std::stringstream list(argv[++i]);
      std::string count;
      while (std::getline(list, count, ','))
      {
        options.ThreadCounts.push_back(ParsePositive(count, "--threads", 1));
      }
    }
    else if (arg == "--pin")
    {
      options.Pin = ParsePositive(argv[++i], "--pin", 0);
    }
    else if (arg == "--rounds")
    {
      options.Rounds = ParsePositive(argv[++i], "--rounds", 1);
    }
    else if (arg == "--only")
    {
      options.Only = argv[++i];
    }
    else
    {
      options.Counts.push_back(ParsePositive(arg, "the neighbour count", 3));
    }
  }
  if (options.Counts.empty())
  {
    options.Counts = { 10, 20, 40 };
  }
  if (options.ThreadCounts.empty())
  {
    options.ThreadCounts = { 1 };
  }
  return options;
}

bool Wanted(const Options& options, const std::string& method)
{
  return ("," + options.Only + ",").find("," + method + ",") != std::string::npos;
}

std::string BaseName(const std::string& path)
{
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string CpuModel()
{
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line))
  {
    if (line.rfind("model name", 0) == 0)
    {
      const std::size_t colon = line.find(':');
      return colon == std::string::npos ? line : line.substr(colon + 2);
    }
  }
  return "unknown CPU";
}

std::string Format(const char* format, double value)
{
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Grouped(double value)
{
  std::string digits = std::to_string(static_cast<long long>(std::llround(value)));
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
  {
    digits.insert(static_cast<std::size_t>(i), ",");
  }
  return digits;
}

struct Row
{
  std::string Method;
  std::string Cells;
};

class Table
{
public:
  Table(const PointList& input, bool sphereTruth)
    : Input(input)
    , SphereTruth(sphereTruth)
  {
  }

  void AddInput()
  {
    const std::string truth =
      this->SphereTruth ? Format("%.4g", RmsToUnitSphere(this->Input)) : "–";
    this->Rows.push_back({ "input as read", "– | – | – | – | " + truth + " | " + truth + " | 0" });
  }

  // @param seconds  per pass
  // @return vertices per second
  double Add(const std::string& method, const MethodRun& run, double seconds, double cgalRate,
    double pclRate)
  {
    const double rate = static_cast<double>(this->Input.size()) / seconds;
    std::string cells = Format("%.3g", seconds) + " | " + Grouped(rate) + " | ";
    cells += cgalRate > 0.0 ? Format("%.2f", rate / cgalRate) + "x" : "–";
    cells += " | ";
    cells += pclRate > 0.0 ? Format("%.2f", rate / pclRate) + "x" : "–";
    if (this->SphereTruth)
    {
      cells += " | " + Format("%.4g", RmsToUnitSphere(run.AfterFirst));
      cells += " | " + Format("%.4g", RmsToUnitSphere(run.AfterLast));
    }
    else
    {
      cells += " | – | –";
    }
    cells += " | " + Format("%.4g", RmsShift(run.AfterLast, this->Input));
    this->Rows.push_back({ method, cells });
    return rate;
  }

  void AddFailure(const std::string& method, const std::string& why)
  {
    this->Rows.push_back({ method, "failed: " + why + " | | | | | |" });
  }

  void Print(int passes) const
  {
    std::cout
      << "| method | s per pass | vertices/s | vs CGAL jet at same k | vs PCL MLS at same k | "
         "RMS to truth, 1 pass | RMS to truth, "
      << passes << " passes | RMS shift from input, " << passes << " passes |\n";
    std::cout << "|---|---:|---:|---:|---:|---:|---:|---:|\n";
    for (const Row& row : this->Rows)
    {
      std::cout << "| " << row.Method << " | " << row.Cells << " |\n";
    }
    std::cout.flush();
  }

private:
  const PointList& Input;
  bool SphereTruth;
  std::vector<Row> Rows;
};

// One method's runs at one neighbour count: the first run's points and the
// seconds per pass of every run.
struct Timings
{
  MethodRun First;
  std::vector<double> Seconds;
  std::string Failure;

  void Add(MethodRun run)
  {
    this->Seconds.push_back(std::accumulate(run.PassSeconds.begin(), run.PassSeconds.end(), 0.0) /
      run.PassSeconds.size());
    if (this->Seconds.size() == 1)
    {
      this->First = std::move(run);
    }
  }

  double Median() const
  {
    std::vector<double> sorted = this->Seconds;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    return n % 2 == 1 ? sorted[n / 2] : 0.5 * (sorted[n / 2 - 1] + sorted[n / 2]);
  }
};

void Progress(const std::string& text)
{
  std::cerr << text << std::endl;
}

// The bench on threads threads: every method at every neighbour count, then
// the table.
void RunWithThreads(
  const Options& options, int threads, vtkPolyData* model, const PointList& input, bool sphereTruth)
{
  vtkSMPTools::Initialize(threads);
  Table table(input, sphereTruth);
  table.AddInput();
  for (int n : options.Counts)
  {
    const std::string k = std::to_string(n);
    Timings cgal;
    Timings pcl;
    Timings velmora;
    for (int round = 0; round < options.Rounds; ++round)
    {
      const std::string of = options.Rounds > 1 ? ", round " + std::to_string(round + 1) : "";
      if (Wanted(options, "cgal"))
      {
        Progress("CGAL jet, k = " + k + of);
        cgal.Add(RunCgalJet(input, n, options.Passes, threads));
      }
      if (Wanted(options, "pcl"))
      {
        Progress("PCL MLS, k = " + k + " (weight radius " +
          Format("%.4g", PclWeightRadius(input, n)) + ")" + of);
        pcl.Add(RunPclMls(input, n, options.Passes, threads));
      }
      if (Wanted(options, "velmora") && velmora.Failure.empty())
      {
        Progress("velmora, N = " + k + of);
        try
        {
          VelmoraRun run = RunVelmora(options.MeshFile, n, options.Passes, threads);
          std::ostringstream reported;
          for (double s : run.ReportedSeconds)
          {
            reported << ' ' << s;
          }
          Progress("  velmora's own pass lines (s):" + reported.str() +
            "; work outside them per pass " + Format("%.3g", run.UntimedSecondsPerPass) + " s");
          velmora.Add(std::move(run.Run));
        }
        catch (const std::exception& error)
        {
          velmora.Failure = error.what();
        }
        catch (const char* error)
        {
          velmora.Failure = error;
        }
      }
    }
    double cgalRate = 0.0;
    if (Wanted(options, "cgal"))
    {
      cgalRate = table.Add("CGAL jet, k = " + k, cgal.First, cgal.Median(), 0.0, 0.0);
    }
    double pclRate = 0.0;
    if (Wanted(options, "pcl"))
    {
      pclRate = table.Add("PCL MLS, k = " + k, pcl.First, pcl.Median(), cgalRate, 0.0);
    }
    if (Wanted(options, "velmora"))
    {
      if (velmora.Failure.empty())
      {
        table.Add("**velmora, N = " + k + "**", velmora.First, velmora.Median(), cgalRate, pclRate);
      }
      else
      {
        table.AddFailure("velmora, N = " + k, velmora.Failure);
      }
    }
  }
  if (Wanted(options, "sinc"))
  {
    Progress("VTK windowed sinc");
    Timings sinc;
    sinc.Add(RunWindowedSinc(model, options.Passes));
    table.Add("VTK windowed sinc (20 it., pass band 0.1)", sinc.First, sinc.Median(), 0.0, 0.0);
  }

  std::cout << "\nCPU: " << CpuModel() << ", " << threads << (threads == 1 ? " thread" : " threads")
            << (threads == 1 && options.Pin >= 0
                   ? " (held to CPU " + std::to_string(options.Pin) + ")"
                   : std::string())
            << ", " << options.Passes << " passes per method (velmora: 1 + " << options.Passes
            << ", a pass its whole time: the " << options.Passes
            << "-pass run less the 1-pass run, over " << options.Passes - 1
            << "); s per pass is the mean over them";
  if (options.Rounds > 1)
  {
    std::cout << ", the median of " << options.Rounds << " rounds";
  }
  std::cout << "\n\n";
  table.Print(options.Passes);
}

// Holds the calling thread to one CPU while it lives (none for a negative
// cpu), then gives its affinity back: threads started later, such as a
// library's workers, start from the calling thread's affinity.
class HeldToCpu
{
public:
  explicit HeldToCpu(int cpu)
  {
    if (cpu < 0)
    {
      return;
    }
    if (sched_getaffinity(0, sizeof this->Saved, &this->Saved) != 0)
    {
      throw std::runtime_error("the thread's CPU affinity cannot be read");
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0)
    {
      throw std::runtime_error("the thread cannot be held to CPU " + std::to_string(cpu));
    }
    this->Held = true;
  }
  ~HeldToCpu()
  {
    if (this->Held)
    {
      sched_setaffinity(0, sizeof this->Saved, &this->Saved);
    }
  }
  HeldToCpu(const HeldToCpu&) = delete;
  HeldToCpu& operator=(const HeldToCpu&) = delete;

private:
  cpu_set_t Saved;
  bool Held = false;
};

int Run(int argc, char* argv[])
{
  Options options = ParseOptions(argc, argv);

  if (options.MeshFile.empty())
  {
    options.MeshFile = "noisy_sphere_447.vtk";
    Progress("making the noisy sphere " + options.MeshFile);
    WriteModel(MakeNoisySphere(447, 0.005, 447), options.MeshFile);
    if (options.Truth.empty())
    {
      options.Truth = "sphere";
    }
  }
  if (options.Truth.empty())
  {
    options.Truth = BaseName(options.MeshFile).rfind("sphere", 0) == 0 ? "sphere" : "none";
  }
  vtkSmartPointer<vtkPolyData> model = ReadModel(options.MeshFile);
  const PointList input = PointsOf(model);
  const bool sphereTruth = options.Truth == "sphere";

  std::cout << "Model: " << BaseName(options.MeshFile) << ", " << input.size()
            << " vertices, truth: " << (sphereTruth ? "unit sphere (distance | |p| - 1 |)" : "none")
            << "\n";
  for (int threads : options.ThreadCounts)
  {
    HeldToCpu held(threads == 1 ? options.Pin : -1);
    RunWithThreads(options, threads, model, input, sphereTruth);
  }
  return 0;
}
}

int main(int argc, char* argv[])
{
  try
  {
    return Run(argc, argv);
  }
  catch (const std::exception& error)
  {
    std::cerr << "velmora_peers: " << error.what() << std::endl;
  }
  catch (const char* error)
  {
    std::cerr << "velmora_peers: " << error << std::endl;
  }
  return 1;
}
