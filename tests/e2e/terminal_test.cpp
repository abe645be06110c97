// The real program's transcript on a pipe and on a pseudo-terminal: on the
// pipe not a byte of progress (no carriage return, no escape sequence); on
// the terminal the lines left on the screen, once whatever progress was drawn
// is erased, are the pipe's lines, pass times aside.
#include "support/run_process.h"
#include "support/temp_dir.h"
#include "support/transcript.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <regex>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
const std::string Model = "small_sphere.vtk";

struct TerminalRun
{
  std::string Output; // standard output and error, as the terminal got them
  int ExitCode = -1;
};

// Runs velmora with standard input, output and error on a new pseudo-terminal.
TerminalRun RunOnTerminal(const std::string& folder, const std::vector<std::string>& arguments)
{
  std::vector<std::string> argv{ VELMORA_BINARY };
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> pointers = CStringPointers(argv);
  int terminal = -1;
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child == 0)
  {
    unsetenv("DISPLAY");
    if (chdir(folder.c_str()) == 0)
    {
      execv(VELMORA_BINARY, pointers.data());
    }
    _exit(127);
  }
  TerminalRun run;
  if (child < 0)
  {
    ADD_FAILURE() << "forkpty failed";
    return run;
  }
  char buffer[4096];
  for (int waited = 0; waited < 1200;)
  {
    pollfd ready{ terminal, POLLIN, 0 };
    const int polled = poll(&ready, 1, 100);
    if (polled == 0)
    {
      ++waited;
      continue;
    }
    const ssize_t got = read(terminal, buffer, sizeof buffer);
    if (got <= 0)
    {
      break; // the child closed its side (EIO)
    }
    run.Output.append(buffer, static_cast<std::size_t>(got));
  }
  close(terminal);
  int status = 0;
  if (waitpid(child, &status, WNOHANG) == 0)
  {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // The terminal turns each new line into a carriage return and a new line.
  run.Output = std::regex_replace(run.Output, std::regex("\r\n"), "\n");
  return run;
}
}

TEST(Terminal, LeavesThePipesLinesOnTheScreen)
{
  TempDir dir;
  std::filesystem::copy_file(
    std::string(VELMORA_SOURCE_DIR) + "/tests/data/" + Model, dir.File(Model));
  const std::vector<std::string> arguments{ Model, "20", "3" };

  ProcessOptions options;
  options.WorkingDirectory = dir.Path();
  options.Environment = { { "DISPLAY", "" } };
  options.TimeoutSeconds = 120;
  std::vector<std::string> argv{ VELMORA_BINARY };
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const ProcessResult pipe = RunProcess(VELMORA_BINARY, argv, options);
  ASSERT_EQ(pipe.ExitCode, 0) << pipe.Err;
  EXPECT_EQ(pipe.Out.find('\r'), std::string::npos);
  EXPECT_EQ(pipe.Out.find('\033'), std::string::npos);

  const TerminalRun terminal = RunOnTerminal(dir.Path(), arguments);
  EXPECT_EQ(terminal.ExitCode, 0);
  // Standard error reaches the terminal too: the one line about the viewer,
  // taken out before the lines are compared.
  std::string screen = Screen(terminal.Output);
  const std::size_t errorLine = screen.find(pipe.Err);
  ASSERT_NE(errorLine, std::string::npos) << screen;
  screen.erase(errorLine, pipe.Err.size());
  EXPECT_EQ(MaskPassTimes(screen), MaskPassTimes(pipe.Out)) << "as the terminal got it:\n"
                                                            << terminal.Output;
}
