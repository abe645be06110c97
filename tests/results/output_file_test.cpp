#include "console/console.h"
#include "generator/noisy_sphere.h"
#include "io/output_file.h"
#include "support/x_session.h"

#include "vtkCellArray.h"
#include "vtkDataArray.h"
#include "vtkIdTypeArray.h"
#include "vtkInformation.h"
#include "vtkNew.h"
#include "vtkPointData.h"
#include "vtkPoints.h"
#include "vtkPolyDataReader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
vtkSmartPointer<vtkPolyData> ReadBack(const std::string& path)
{
  vtkNew<vtkPolyDataReader> reader;
  reader->SetFileName(path.c_str());
  reader->Update();
  return reader->GetOutput();
}

// The ASCII legacy writer keeps six significant digits of each coordinate.
void ExpectSamePoints(vtkPolyData* expected, vtkPolyData* actual)
{
  ASSERT_EQ(actual->GetNumberOfPoints(), expected->GetNumberOfPoints());
  for (vtkIdType i = 0; i < expected->GetNumberOfPoints(); ++i)
  {
    double a[3];
    double b[3];
    expected->GetPoint(i, a);
    actual->GetPoint(i, b);
    for (int k = 0; k < 3; ++k)
    {
      ASSERT_NEAR(b[k], a[k], 5e-6 * std::max(std::fabs(a[k]), 1e-30) + 1e-37) << "point " << i;
    }
  }
}

void ExpectSamePolygons(vtkPolyData* expected, vtkPolyData* actual)
{
  vtkNew<vtkIdTypeArray> a;
  vtkNew<vtkIdTypeArray> b;
  expected->GetPolys()->ExportLegacyFormat(a);
  actual->GetPolys()->ExportLegacyFormat(b);
  ASSERT_EQ(b->GetNumberOfValues(), a->GetNumberOfValues());
  for (vtkIdType i = 0; i < a->GetNumberOfValues(); ++i)
  {
    ASSERT_EQ(b->GetValue(i), a->GetValue(i)) << "entry " << i;
  }
}

// Lowers the largest file this process may write, as a full disk would stop
// the writer part way; restored on destruction.
class FileSizeLimit
{
public:
  explicit FileSizeLimit(rlim_t bytes)
  {
    getrlimit(RLIMIT_FSIZE, &this->Saved);
    this->SavedHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = this->Saved;
    lowered.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit()
  {
    setrlimit(RLIMIT_FSIZE, &this->Saved);
    signal(SIGXFSZ, this->SavedHandler);
  }

private:
  rlimit Saved;
  sighandler_t SavedHandler;
};

mode_t ModeOf(const std::string& path)
{
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

std::string Message(const std::function<void()>& write)
{
  try
  {
    write();
  }
  catch (const RunError& error)
  {
    return error.what();
  }
  return "no error";
}

// Runs body in a child process as the user nobody and returns what it wrote
// on the pipe; the test process is root when the folder and file are given
// to nobody.
std::string AsNobody(const std::function<std::string()>& body)
{
  int ends[2];
  if (pipe(ends) != 0)
  {
    throw std::runtime_error("pipe");
  }
  const pid_t child = fork();
  if (child == 0)
  {
    close(ends[0]);
    std::string said = "cannot become nobody";
    if (setgid(65534) == 0 && setuid(65534) == 0)
    {
      said = body();
    }
    const ssize_t written = write(ends[1], said.data(), said.size());
    _exit(written == static_cast<ssize_t>(said.size()) ? 0 : 1);
  }
  close(ends[1]);
  std::string said;
  char buffer[512];
  ssize_t got = 0;
  while ((got = read(ends[0], buffer, sizeof buffer)) > 0)
  {
    said.append(buffer, static_cast<std::size_t>(got));
  }
  close(ends[0]);
  waitpid(child, nullptr, 0);
  return said;
}
}

TEST(WriteOutputFile, WritesPointsAndPolygonsAndNothingElse)
{
  TempDir dir;
  auto mesh = MakeNoisySphere(12, 0.1, 3);
  WriteOutputFile(mesh, dir.File("smoothed_shape.vtk"));

  EXPECT_EQ(FolderListing(dir.Path()), std::vector<std::string>{ "smoothed_shape.vtk" });
  auto back = ReadBack(dir.File("smoothed_shape.vtk"));
  ExpectSamePoints(mesh, back);
  ExpectSamePolygons(mesh, back);
  EXPECT_EQ(back->GetPointData()->GetNormals(), nullptr);

  // A temporary file starts private; the result must be an ordinary file.
  struct stat info;
  ASSERT_EQ(stat(dir.File("smoothed_shape.vtk").c_str(), &info), 0);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST(WriteOutputFile, ReplacesAnEarlierResult)
{
  TempDir dir;
  const std::string target = dir.File("smoothed_shape.vtk");
  WriteOutputFile(MakeNoisySphere(8, 0.1, 1), target);
  auto second = MakeNoisySphere(16, 0.1, 2);
  WriteOutputFile(second, target);
  ExpectSamePoints(second, ReadBack(target));
  EXPECT_EQ(FolderListing(dir.Path()).size(), 1u);
}

TEST(WriteOutputFile, MissingFolderIsAClearError)
{
  TempDir dir;
  const std::string target = dir.File("gone/smoothed_shape.vtk");
  try
  {
    WriteOutputFile(MakeNoisySphere(8, 0.1, 1), target);
    FAIL() << "no error";
  }
  catch (const RunError& error)
  {
    const std::string message = error.what();
    EXPECT_NE(message.find(target), std::string::npos) << message;
    EXPECT_NE(message.find("No such file or directory"), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  }
  EXPECT_TRUE(FolderListing(dir.Path()).empty());
}

// A write cut short (here by a file size limit, as a full disk would) leaves
// the earlier result as it was and no partial file beside it.
TEST(WriteOutputFile, WriteCutShortKeepsTheEarlierResult)
{
  TempDir dir;
  const std::string target = dir.File("smoothed_shape.vtk");
  WriteOutputFile(MakeNoisySphere(8, 0.1, 1), target);
  const std::string before = ReadFile(target);

  std::string message;
  {
    FileSizeLimit limit(before.size() + 100);
    try
    {
      WriteOutputFile(MakeNoisySphere(60, 0.1, 2), target);
    }
    catch (const RunError& error)
    {
      message = error.what();
    }
  }
  EXPECT_NE(message.find(target), std::string::npos) << message;
  EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  EXPECT_EQ(ReadFile(target), before);
  EXPECT_EQ(FolderListing(dir.Path()), std::vector<std::string>{ "smoothed_shape.vtk" });
}

TEST(WriteOutputFile, TargetThatIsAFolderIsAClearError)
{
  TempDir dir;
  const std::string target = dir.File("smoothed_shape.vtk");
  std::filesystem::create_directory(target);
  EXPECT_THROW(WriteOutputFile(MakeNoisySphere(8, 0.1, 1), target), RunError);
  EXPECT_EQ(FolderListing(dir.Path()), std::vector<std::string>{ "smoothed_shape.vtk" });
  EXPECT_TRUE(std::filesystem::is_directory(target));
}

// Rendering caches value ranges in the points' information; the writer would
// write them out as a METADATA block.
TEST(WriteOutputFile, BytesDependOnTheMeshAloneNotOnCachedRanges)
{
  TempDir dir;
  auto mesh = MakeNoisySphere(12, 0.1, 3);
  WriteOutputFile(mesh, dir.File("before.vtk"));
  double range[2];
  mesh->GetPoints()->GetData()->GetRange(range, -1);
  mesh->GetPoints()->GetData()->GetRange(range, 0);
  ASSERT_GT(mesh->GetPoints()->GetData()->GetInformation()->GetNumberOfKeys(), 0);
  WriteOutputFile(mesh, dir.File("after.vtk"));
  EXPECT_EQ(ReadFile(dir.File("after.vtk")), ReadFile(dir.File("before.vtk")));
}

TEST(WriteOutputFile, ReplacingKeepsThePermissionBits)
{
  for (const mode_t mode : { 0600, 0640, 0751, 02755 })
  {
    TempDir dir;
    const std::string target = dir.File("smoothed_shape.vtk");
    WriteOutputFile(MakeNoisySphere(8, 0.1, 1), target);
    ASSERT_EQ(chmod(target.c_str(), mode), 0);
    WriteOutputFile(MakeNoisySphere(10, 0.1, 2), target);
    EXPECT_EQ(ModeOf(target), mode) << std::oct << mode;
    EXPECT_EQ(
      ReadBack(target)->GetNumberOfPoints(), MakeNoisySphere(10, 0.1, 2)->GetNumberOfPoints());
  }
}

// A link stays a link; the file at its end is replaced (a relative link read
// from the link's folder, a link to a link, a link to a file not made yet).
TEST(WriteOutputFile, WritesThroughSymbolicLinksToTheirTarget)
{
  TempDir dir;
  std::filesystem::create_directory(dir.File("results"));
  const std::string real = dir.File("results/real.vtk");
  WriteOutputFile(MakeNoisySphere(8, 0.1, 1), real);
  ASSERT_EQ(chmod(real.c_str(), 0640), 0);
  std::filesystem::create_symlink("results/real.vtk", dir.File("smoothed_shape.vtk"));
  std::filesystem::create_symlink(dir.File("smoothed_shape.vtk"), dir.File("chain.vtk"));
  std::filesystem::create_symlink("fresh.vtk", dir.File("results/dangling.vtk"));

  auto second = MakeNoisySphere(16, 0.1, 2);
  WriteOutputFile(second, dir.File("chain.vtk"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("chain.vtk")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("smoothed_shape.vtk")));
  ExpectSamePoints(second, ReadBack(real));
  EXPECT_EQ(ModeOf(real), 0640u);

  WriteOutputFile(second, dir.File("results/dangling.vtk"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("results/dangling.vtk")));
  ExpectSamePoints(second, ReadBack(dir.File("results/fresh.vtk")));
  EXPECT_EQ(FolderListing(dir.File("results")),
    (std::vector<std::string>{ "dangling.vtk", "fresh.vtk", "real.vtk" }));
  EXPECT_EQ(FolderListing(dir.Path()),
    (std::vector<std::string>{ "chain.vtk", "results", "smoothed_shape.vtk" }));
}

// A user may not replace a file they may not write, even in their own folder;
// root may, and the file keeps its bits.
TEST(WriteOutputFile, AWriteProtectedEarlierFileIsKeptUnlessRootWrites)
{
  TempDir dir;
  const std::string target = dir.File("smoothed_shape.vtk");
  WriteOutputFile(MakeNoisySphere(8, 0.1, 1), target);
  const std::string before = ReadFile(target);
  ASSERT_EQ(chmod(target.c_str(), 0444), 0);
  auto second = MakeNoisySphere(10, 0.1, 2);
  const auto write = [&] { WriteOutputFile(second, target); };
  const std::string expected =
    "Cannot write " + target + " in " + dir.Path() + ": the earlier file is write-protected";

  if (geteuid() != 0)
  {
    EXPECT_EQ(Message(write), expected);
  }
  else
  {
    ASSERT_EQ(chown(dir.Path().c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
    EXPECT_EQ(AsNobody([&] { return Message(write); }), expected);
  }
  EXPECT_EQ(ReadFile(target), before);
  EXPECT_EQ(FolderListing(dir.Path()), std::vector<std::string>{ "smoothed_shape.vtk" });

  if (geteuid() == 0)
  {
    write();
    ExpectSamePoints(second, ReadBack(target));
    EXPECT_EQ(ModeOf(target), 0444u);
  }
}

// Another writer fills the temporary file: it is beside the target (so the
// rename cannot cross file systems), and whatever way the writer fails,
// nothing of it is left.
TEST(ReplaceFile, AWriterThatFailsLeavesTheEarlierFileAndNothingElse)
{
  TempDir dir;
  const std::string target = dir.File("result.txt");
  {
    std::ofstream(target) << "earlier\n";
  }
  std::string seen;
  const auto failing = [&](const std::string& path)
  {
    seen = path;
    std::ofstream(path) << "part";
    return std::string("the disk went away");
  };
  EXPECT_EQ(Message([&] { ReplaceFile(target, failing); }),
    "Cannot write " + target + " in " + dir.Path() + ": the disk went away");
  EXPECT_EQ(seen.rfind(target + ".", 0), 0u) << seen;
  EXPECT_EQ(seen.find('/', target.size()), std::string::npos) << seen;

  const auto throwing = [](const std::string& path) -> std::string
  {
    std::ofstream(path) << "part";
    throw std::runtime_error("out of memory");
  };
  EXPECT_THROW(ReplaceFile(target, throwing), std::runtime_error);
  EXPECT_EQ(ReadFile(target), "earlier\n");
  EXPECT_EQ(FolderListing(dir.Path()), std::vector<std::string>{ "result.txt" });

  ReplaceFile(target,
    [](const std::string& path)
    {
      std::ofstream(path) << "new\n";
      return std::string();
    });
  EXPECT_EQ(ReadFile(target), "new\n");
}

// A child writes the same large mesh over and over and is ended by a signal at
// moments spread over a write: the file is always whole, the temporary file
// never left, and the signal still ends the child. PLY too, whose writer
// names its file itself.
class SignalDuringTheWrite : public testing::TestWithParam<std::string>
{
};

TEST_P(SignalDuringTheWrite, LeavesNoTemporaryFile)
{
  TempDir dir;
  const std::string target = dir.File(GetParam());
  auto mesh = MakeNoisySphere(200, 0.1, 5);
  const auto start = std::chrono::steady_clock::now();
  WriteOutputFile(mesh, target);
  const auto writeTime = std::chrono::steady_clock::now() - start;
  const std::string whole = ReadFile(target);

  for (const int signalNumber : { SIGINT, SIGTERM, SIGHUP })
  {
    for (int moment = 0; moment < 8; ++moment)
    {
      const pid_t child = fork();
      if (child == 0)
      {
        for (;;)
        {
          WriteOutputFile(mesh, target);
        }
      }
      std::this_thread::sleep_for(writeTime * moment / 3);
      kill(child, signalNumber);
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << "status " << status;
      EXPECT_EQ(FolderListing(dir.Path()), std::vector<std::string>{ GetParam() })
        << "signal " << signalNumber << " at moment " << moment;
      ASSERT_EQ(ReadFile(target), whole) << "signal " << signalNumber << " at moment " << moment;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, SignalDuringTheWrite,
  testing::Values("smoothed_shape.vtk", "smoothed_shape.ply"),
  [](const testing::TestParamInfo<std::string>& info)
  { return info.param.substr(info.param.rfind('.') + 1); });
