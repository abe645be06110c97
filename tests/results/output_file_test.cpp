#include "console/console.h"
#include "generator/noisy_sphere.h"
#include "io/output_file.h"
#include "support/x_session.h"

#include "vtkCellArray.h"
#include "vtkIdTypeArray.h"
#include "vtkNew.h"
#include "vtkPointData.h"
#include "vtkPolyDataReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>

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
