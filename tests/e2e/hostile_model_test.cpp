// Hostile model files against the real program, each in a folder that holds an
// earlier result: every one is refused within its time limit, with one line on
// standard error naming the file, exit code 1, the earlier result untouched,
// and a peak memory within the bound the layout guard promises (about 16 bytes
// for each byte of the file above a refusal that reads nothing at all). A
// valid model through a pipe or a named pipe gives what it gives from its file.
#include "support/case_names.h"
#include "support/run_process.h"
#include "support/transcript.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <stdlib.h>

namespace fs = std::filesystem;

namespace
{
const std::string Earlier = "# an earlier result\n";
const std::string Tetra = "# vtk DataFile Version 3.0\nt\nASCII\nDATASET POLYDATA\n"
                          "POINTS 4 float\n1 1 1 -1 -1 1 -1 1 -1 1 -1 -1\n"
                          "POLYGONS 4 16\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n";

std::string BigEndian(std::uint64_t value, int bytes)
{
  std::string out;
  for (int k = bytes - 1; k >= 0; --k)
  {
    out += static_cast<char>((value >> (8 * k)) & 0xff);
  }
  return out;
}

std::string BinaryTetra()
{
  std::string points;
  for (const float v : { 1.f, 1.f, 1.f, -1.f, -1.f, 1.f, -1.f, 1.f, -1.f, 1.f, -1.f, -1.f })
  {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    points += BigEndian(bits, 4);
  }
  std::string cells;
  for (const int v : { 3, 0, 2, 1, 3, 0, 1, 3, 3, 0, 3, 2, 3, 1, 2, 3 })
  {
    cells += BigEndian(static_cast<std::uint32_t>(v), 4);
  }
  return "# vtk DataFile Version 3.0\nt\nBINARY\nDATASET POLYDATA\nPOINTS 4 float\n" + points +
    "\nPOLYGONS 4 16\n" + cells + "\n";
}

struct HostileFile
{
  const char* Case;
  std::function<std::string(const fs::path& folder)> Make; // returns the name to give
  const char* Expected;                                    // part of the one line
};

// Writes bytes as model.vtk in the folder.
std::function<std::string(const fs::path&)> File(const std::string& bytes)
{
  return [bytes](const fs::path& folder)
  {
    std::ofstream(folder / "model.vtk", std::ios::binary) << bytes;
    return std::string("model.vtk");
  };
}

// Copies a kept fuzzer input of another format into the folder as model.<extension>.
std::function<std::string(const fs::path&)> KeptInput(
  const std::string& format, const std::string& name)
{
  return [format, name](const fs::path& folder)
  {
    const std::string model = "model." + format;
    fs::copy_file(
      fs::path(VELMORA_SOURCE_DIR) / "tests/fuzz/seeds" / format / name, folder / model);
    return model;
  };
}

std::string Nested(int depth)
{
  std::string text = Tetra + "POINT_DATA 4\n";
  for (int i = 0; i < depth; ++i)
  {
    text += i % 2 == 0 ? "CELL_DATA 4\n" : "POINT_DATA 4\n";
  }
  return text;
}

const HostileFile Files[] = {
  { "color scalars of 550000000 components",
    File(Tetra + "POINT_DATA 4\nCOLOR_SCALARS c 550000000\n1 1 1 1\n"),
    "the point data color scalars \"c\" declares 2200000000 values" },
  { "color scalars of a billion components in binary",
    File(BinaryTetra() + "POINT_DATA 4\nCOLOR_SCALARS c 1000000000\n" + std::string(4, '\1')),
    "the point data color scalars \"c\" declares 4000000000 values" },
  { "scalars of 2000000000 components",
    File(Tetra + "POINT_DATA 4\nSCALARS s float 2000000000\nLOOKUP_TABLE default\n1 1 1 1\n"),
    "the point data scalars \"s\" declares 8000000000 values" },
  { "field array of 2000000000 components",
    File(Tetra + "POINT_DATA 4\nFIELD f 1\na 2000000000 4 float\n1 1 1 1\n"),
    "the point data field section declares 8000000000 values" },
  { "field of 2000000000 arrays", File(Tetra + "CELL_DATA 4\nFIELD f 2000000000\n"),
    "the cell data field declares 2000000000 arrays" },
  { "lookup table of 2000000000 colours",
    File(Tetra +
      "POINT_DATA 4\nSCALARS s float\nLOOKUP_TABLE t\n1 1 1 1\nLOOKUP_TABLE t 2000000000\n"),
    "the point data lookup table \"t\" declares 8000000000 values" },
  { "cell data of 2000000000 cells inside the point data",
    File(Tetra + "POINT_DATA 4\nCELL_DATA 2000000000\nVECTORS v double\n"),
    "the cell data vectors \"v\" declares 6000000000 values" },
  { "texture coordinates of 4 dimensions",
    File(Tetra + "POINT_DATA 4\nTEXTURE_COORDINATES t 4 float\n"),
    "have 4 dimensions; 1 to 3 are read" },
  { "binary string of 2^61 bytes",
    File(BinaryTetra() + "POINT_DATA 4\nFIELD f 1\nnames 1 1 string\n" +
      BigEndian(std::uint64_t{ 1 } << 61, 8) + "abc\n"),
    "has a string of 2305843009213693952 bytes" },
  { "metadata vector of 2000000000 values",
    File(Tetra +
      "POINT_DATA 4\nSCALARS s float\nLOOKUP_TABLE default\n1 1 1 1\nMETADATA\n"
      "INFORMATION 1\nNAME L2_NORM_RANGE LOCATION vtkDataArray\nDATA 2000000000 1 2\n\n"),
    "declares a vector of 2000000000 values" },
  { "256 spaces after an array",
    File(Tetra + "POINT_DATA 4\nSCALARS s float\nLOOKUP_TABLE default\n1 1 1 1" +
      std::string(300, ' ') + "\n"),
    "is followed by 256 spaces in a row" },
  { "value out of a short's range",
    File(Tetra + "CELL_DATA 4\nSCALARS s short\nLOOKUP_TABLE default\n1 70000 1 1\n"),
    "has \"70000\" where a whole number should be" },
  { "unknown point data section", File(Tetra + "POINT_DATA 4\nCOLOURS c 3\n"),
    "the point data has the unknown section \"COLOURS\"" },
  { "point and cell data nested 65 deep", File(Nested(65)),
    "follow each other more than 64 times" },
  { "double coordinates past a float",
    File("# vtk DataFile Version 3.0\nt\nASCII\nDATASET POLYDATA\nPOINTS 4 double\n"
         "1e300 1 1 -1 -1 1 -1 1 -1 1 -1 -1\nPOLYGONS 4 16\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n"),
    "point 0 has a coordinate that is not a finite number once rounded to float (1e+300)" },
  { "gzip file", File(std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10) + "junk"),
    "the file cannot be read as legacy VTK polygonal data (VTK: Unrecognized file type" },
  { "structured points",
    File("# vtk DataFile Version 3.0\nt\nASCII\nDATASET STRUCTURED_POINTS\nDIMENSIONS 2 2 1\n"),
    "the file cannot be read as legacy VTK polygonal data" },
  { "missing file", [](const fs::path&) { return std::string("missing.vtk"); },
    "the file cannot be opened" },
  { "control characters in the name",
    [](const fs::path&) { return std::string("bad\x1b[2J\nname"); },
    "Cannot smooth \"bad\\x1b[2J\\nname\": the file cannot be opened" },
  { "directory",
    [](const fs::path& folder)
    {
      fs::create_directory(folder / "folder.vtk");
      return std::string("folder.vtk");
    },
    "it is a directory, not a model file" },
  { "endless device", [](const fs::path&) { return std::string("/dev/zero"); },
    "it is a device or a socket, not a model file" },
  { "vtp block size of 0", KeptInput("vtp", "vtp-compressed-empty-array-of-block-size-0.vtp"),
    "the appended array at offset 266 has a compression header that does not hold together" },
  { "vtp last block without blocks",
    KeptInput("vtp", "vtp-compressed-last-block-without-blocks.vtp"),
    "the appended array at offset 0 has a compression header that does not hold together" },
  { "vtp appended data not after its mark",
    KeptInput("vtp", "vtp-appended-data-not-starting-with-the-mark.vtp"),
    "its appended data does not start with the mark \"_\"" },
  { "vtp negative component count", KeptInput("vtp", "vtp-negative-component-count.vtp"),
    "an array's NumberOfComponents \"-3\" is not a count of at least 1 that the file can hold" },
  { "vtp component count past an int", KeptInput("vtp", "vtp-component-count-past-an-int.vtp"),
    "an array's NumberOfComponents \"37777777777777777777\" is not a count" },
  { "named pipe with no writer",
    [](const fs::path& folder)
    {
      mkfifo((folder / "pipe.vtk").c_str(), 0600);
      return std::string("pipe.vtk");
    },
    "it is a named pipe that no program opened for writing within 10 s" },
};

std::ostream& operator<<(std::ostream& out, const HostileFile& row)
{
  return out << row.Case;
}

std::string ReadAll(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class Folder
{
public:
  explicit Folder(const std::string& suffix = std::string())
  {
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("velmora-hostile-model-") + test->name() + suffix;
    for (char& c : name)
    {
      c = std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
    }
    this->Path = fs::temp_directory_path() / name;
    fs::remove_all(this->Path);
    fs::create_directories(this->Path);
    std::ofstream(this->Path / "smoothed_shape.vtk") << Earlier;
  }
  ~Folder() { fs::remove_all(this->Path); }

  fs::path Path;
};

ProcessResult RunIn(const fs::path& folder, const std::vector<std::string>& arguments,
  const std::string& input = std::string())
{
  std::vector<std::string> argv = { "velmora" };
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  ProcessOptions options;
  options.WorkingDirectory = folder.string();
  options.Input = input;
  options.TimeoutSeconds = 30;
  unsetenv("DISPLAY");
  return RunProcess(VELMORA_BINARY, argv, options);
}

#if !defined(__SANITIZE_ADDRESS__)
// The peak of a refusal that reads no model at all: the program and VTK alone.
long BasePeakKilobytes()
{
  static const long peak = []
  {
    Folder folder("-base");
    return RunIn(folder.Path, { "missing.vtk", "2", "1" }).PeakKilobytes;
  }();
  return peak;
}
#endif

class RefusedModel : public testing::TestWithParam<HostileFile>
{
};

TEST_P(RefusedModel, OneLineBoundedMemoryEarlierResultKept)
{
  Folder folder;
  const std::string name = GetParam().Make(folder.Path);
  const ProcessResult run = RunIn(folder.Path, { name, "2", "1" });

  ASSERT_FALSE(run.TimedOut);
  EXPECT_EQ(run.Signal, 0);
  EXPECT_EQ(run.ExitCode, 1);
  ASSERT_FALSE(run.Err.empty());
  EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << run.Err;
  EXPECT_EQ(run.Err.rfind("Cannot smooth \"", 0), 0u) << run.Err;
  EXPECT_NE(run.Err.find(GetParam().Expected), std::string::npos) << run.Err;
  EXPECT_EQ(run.Out.find("Starting calculations..."), std::string::npos) << run.Out;
  EXPECT_EQ(ReadAll(folder.Path / "smoothed_shape.vtk"), Earlier);

#if !defined(__SANITIZE_ADDRESS__) // its quarantine keeps freed memory resident
  std::error_code noSize;
  const auto size =
    fs::is_regular_file(folder.Path / name) ? fs::file_size(folder.Path / name, noSize) : 0;
  const long bound = BasePeakKilobytes() + static_cast<long>(16 * size / 1024) + 8 * 1024;
  EXPECT_LE(run.PeakKilobytes, bound) << "peak " << run.PeakKilobytes << " KiB";
#endif
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedModel, testing::ValuesIn(Files), CaseName<HostileFile>);

std::string Model()
{
  return ReadAll(fs::path(VELMORA_SOURCE_DIR) / "tests/data/noisy_sphere_12.vtk");
}

TEST(PipedModel, GivesWhatItsFileGives)
{
  Folder fromFile;
  std::ofstream(fromFile.Path / "model.vtk", std::ios::binary) << Model();
  const ProcessResult file = RunIn(fromFile.Path, { "model.vtk", "5", "2" });
  ASSERT_EQ(file.ExitCode, 0) << file.Err;

  Folder fromPipe;
  const ProcessResult pipe = RunIn(fromPipe.Path, { "/dev/stdin", "5", "2" }, Model());
  ASSERT_EQ(pipe.ExitCode, 0) << pipe.Err;
  EXPECT_EQ(pipe.Err, file.Err);
  const std::string fileOut = MaskPassTimes(file.Out);
  std::string pipeOut = MaskPassTimes(pipe.Out);
  const std::string echo = "File name: /dev/stdin\n";
  ASSERT_NE(pipeOut.find(echo), std::string::npos);
  pipeOut.replace(pipeOut.find(echo), echo.size(), "File name: model.vtk\n");
  EXPECT_EQ(pipeOut, fileOut);
  EXPECT_EQ(
    ReadAll(fromPipe.Path / "smoothed_shape.vtk"), ReadAll(fromFile.Path / "smoothed_shape.vtk"));
}

TEST(PipedModel, NamedPipeWithAWriterIsRead)
{
  Folder folder;
  const fs::path pipe = folder.Path / "pipe.vtk";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  std::thread writer(
    [&pipe]
    {
      const int out = open(pipe.c_str(), O_WRONLY);
      const std::string model = Model();
      ASSERT_EQ(write(out, model.data(), model.size()), static_cast<ssize_t>(model.size()));
      close(out);
    });
  const ProcessResult run = RunIn(folder.Path, { "pipe.vtk", "5", "1" });
  writer.join();
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_NE(ReadAll(folder.Path / "smoothed_shape.vtk"), Earlier);
}

TEST(StandardOutput, AFailedWriteFailsTheRun)
{
  // A full device, and standard output closed outright.
  for (const char* redirection : { "> /dev/full", ">&-" })
  {
    SCOPED_TRACE(redirection);
    Folder folder;
    std::ofstream(folder.Path / "model.vtk", std::ios::binary) << Model();
    ProcessOptions options;
    options.WorkingDirectory = folder.Path.string();
    const ProcessResult run = RunProcess("/bin/sh",
      { "sh", "-c", std::string("exec \"$0\" model.vtk 5 1 ") + redirection, VELMORA_BINARY },
      options);
    EXPECT_EQ(run.Signal, 0);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Err, "Standard output cannot be written: the run's report would be lost\n");
    EXPECT_EQ(ReadAll(folder.Path / "smoothed_shape.vtk"), Earlier);
  }
}
}
