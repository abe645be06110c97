// The model read once into memory: a file and a pipe give the same bytes, and
// what may not be read whole (too long, an endless pipe, a device, a named
// pipe without a writer) is refused with one line naming it.
#include "io/model_bytes.h"

#include "console/console.h"
#include "support/model_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
std::string RefusalOf(const std::string& path, std::size_t maxBytes = MaxModelBytes)
{
  try
  {
    ReadModelBytes(path, maxBytes);
  }
  catch (const RunError& error)
  {
    return error.what();
  }
  return "not refused";
}

// A pipe fed by a thread: the given text, repeated, then closed. A writer
// left alone when the reading end closes gets an error instead of SIGPIPE.
class FedPipe
{
public:
  FedPipe(const std::string& text, int times)
  {
    std::signal(SIGPIPE, SIG_IGN);
    EXPECT_EQ(pipe(this->Ends), 0);
    this->Writer = std::thread(
      [this, text, times]
      {
        for (int i = 0; i < times; ++i)
        {
          if (write(this->Ends[1], text.data(), text.size()) < 0)
          {
            break;
          }
        }
        close(this->Ends[1]);
      });
  }
  ~FedPipe()
  {
    close(this->Ends[0]);
    this->Writer.join();
  }

  std::string Path() const { return "/dev/fd/" + std::to_string(this->Ends[0]); }

private:
  int Ends[2] = { -1, -1 };
  std::thread Writer;
};

TEST(ModelBytes, FileAndPipeGiveTheSameBytes)
{
  std::string model = "# vtk DataFile Version 3.0\n";
  model += std::string(200000, 'x') + std::string("\0\n", 2);
  EXPECT_EQ(ReadModelBytes(WriteTextFile("model.vtk", model)), model);
  FedPipe pipe(model, 1);
  EXPECT_EQ(ReadModelBytes(pipe.Path()), model);
}

TEST(ModelBytes, NoMoreThanTheCapIsTaken)
{
  const std::string path = WriteTextFile("long.vtk", std::string(1001, 'x'));
  EXPECT_EQ(ReadModelBytes(path, 1001).size(), 1001u);
  EXPECT_NE(RefusalOf(path, 1000).find("the file holds more than the 1000 bytes a model may have"),
    std::string::npos);

  // An endless writer stands for /dev/zero through cat: refused at the cap,
  // not swallowed.
  FedPipe endless(std::string(4096, 'y'), 1 << 20);
  EXPECT_NE(
    RefusalOf(endless.Path(), 1 << 20).find("more than the 1048576 bytes"), std::string::npos);
}

TEST(ModelBytes, WhatCannotBeReadWholeIsRefused)
{
  EXPECT_EQ(RefusalOf(WriteTextFile("empty.vtk", "")),
    "Cannot smooth \"" + TestFilePath("empty.vtk") + "\": the file is empty");
  EXPECT_NE(
    RefusalOf("/dev/zero").find("it is a device or a socket, not a model file"), std::string::npos);
  EXPECT_NE(RefusalOf("/tmp").find("it is a directory"), std::string::npos);
}

TEST(ModelBytes, NamedPipeWithoutAWriterEndsInsteadOfHanging)
{
  const std::string path = TestFilePath("pipe.vtk");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_NE(RefusalOf(path).find("no program opened for writing within 10 s"), std::string::npos);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}
}
