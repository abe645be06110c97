#include "support/run_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
using Clock = std::chrono::steady_clock;

class Pipe
{
public:
  Pipe()
  {
    if (pipe2(this->Ends, O_CLOEXEC) != 0)
    {
      throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
  }
  ~Pipe()
  {
    this->CloseRead();
    this->CloseWrite();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  int Read() const { return this->Ends[0]; }
  int Write() const { return this->Ends[1]; }
  void CloseRead() { Close(this->Ends[0]); }
  void CloseWrite() { Close(this->Ends[1]); }

private:
  static void Close(int& fd)
  {
    if (fd >= 0)
    {
      close(fd);
      fd = -1;
    }
  }
  int Ends[2] = { -1, -1 };
};

// Our environment with the options' variables set over it.
std::vector<std::string> ChildEnvironment(const ProcessOptions& options)
{
  std::vector<std::string> environment;
  for (char** variable = environ; *variable; ++variable)
  {
    const std::string entry(*variable);
    bool replaced = false;
    for (const auto& setting : options.Environment)
    {
      replaced = replaced || entry.compare(0, setting.first.size() + 1, setting.first + "=") == 0;
    }
    if (!replaced)
    {
      environment.push_back(entry);
    }
  }
  for (const auto& setting : options.Environment)
  {
    environment.push_back(setting.first + "=" + setting.second);
  }
  return environment;
}

// Runs in the child between fork and exec: async-signal-safe calls only.
[[noreturn]] void StartChild(const std::string& program, const std::vector<char*>& argv,
  const std::vector<char*>& environment, const ProcessOptions& options, const Pipe& input,
  const Pipe& out, const Pipe& err, const Pipe& failure)
{
  signal(SIGPIPE, SIG_DFL);
  if (dup2(input.Read(), 0) < 0 || dup2(out.Write(), 1) < 0 || dup2(err.Write(), 2) < 0 ||
    (!options.WorkingDirectory.empty() && chdir(options.WorkingDirectory.c_str()) != 0))
  {
    const int error = errno;
    ssize_t ignored = write(failure.Write(), &error, sizeof error);
    static_cast<void>(ignored);
    _exit(127);
  }
  execve(program.c_str(), argv.data(), environment.data());
  const int error = errno;
  ssize_t ignored = write(failure.Write(), &error, sizeof error);
  static_cast<void>(ignored);
  _exit(127);
}

void CloseUnlessKept(Pipe& input, const ProcessOptions& options)
{
  if (!options.KeepInputOpen)
  {
    input.CloseWrite();
  }
}

void SetNonBlocking(int fd)
{
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}
}

ProcessResult RunProcess(
  const std::string& program, const std::vector<std::string>& argv, const ProcessOptions& options)
{
  // A child that exits without reading its input must not end the test with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);

  std::vector<std::string> arguments = argv;
  std::vector<std::string> environment = ChildEnvironment(options);
  const std::vector<char*> argumentPointers = CStringPointers(arguments);
  const std::vector<char*> environmentPointers = CStringPointers(environment);

  Pipe input, out, err, failure;
  const pid_t pid = fork();
  if (pid < 0)
  {
    throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  }
  if (pid == 0)
  {
    StartChild(program, argumentPointers, environmentPointers, options, input, out, err, failure);
  }

  input.CloseRead();
  out.CloseWrite();
  err.CloseWrite();
  failure.CloseWrite();

  int startError = 0;
  ssize_t got;
  do
  {
    got = read(failure.Read(), &startError, sizeof startError);
  } while (got < 0 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof startError))
  {
    waitpid(pid, nullptr, 0);
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(startError));
  }

  ProcessResult result;
  SetNonBlocking(input.Write());
  std::size_t written = 0;
  if (options.Input.empty())
  {
    CloseUnlessKept(input, options);
  }

  const auto deadline = Clock::now() +
    std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(options.TimeoutSeconds));
  bool outOpen = true;
  bool errOpen = true;
  while ((outOpen || errOpen) && !result.TimedOut)
  {
    pollfd fds[3];
    nfds_t count = 0;
    if (outOpen)
    {
      fds[count++] = { out.Read(), POLLIN, 0 };
    }
    if (errOpen)
    {
      fds[count++] = { err.Read(), POLLIN, 0 };
    }
    if (input.Write() >= 0 && written < options.Input.size())
    {
      fds[count++] = { input.Write(), POLLOUT, 0 };
    }
    const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0)
    {
      result.TimedOut = true;
      break;
    }
    if (poll(fds, count, static_cast<int>(left.count())) < 0 && errno != EINTR)
    {
      break;
    }
    for (nfds_t i = 0; i < count; ++i)
    {
      if (fds[i].revents == 0)
      {
        continue;
      }
      if (fds[i].fd == input.Write())
      {
        const ssize_t n =
          write(input.Write(), options.Input.data() + written, options.Input.size() - written);
        if (n > 0)
        {
          written += static_cast<std::size_t>(n);
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
        {
          input.CloseWrite();
        }
        else if (written == options.Input.size())
        {
          CloseUnlessKept(input, options);
        }
        continue;
      }
      char chunk[4096];
      const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
      if (n > 0)
      {
        (fds[i].fd == out.Read() ? result.Out : result.Err)
          .append(chunk, static_cast<std::size_t>(n));
      }
      else if (n == 0 || (errno != EAGAIN && errno != EINTR))
      {
        (fds[i].fd == out.Read() ? outOpen : errOpen) = false;
      }
    }
  }
  // A child past its time limit is killed with its input still open: closing
  // it first would let a child that reads to the end exit on its own before
  // the signal lands, and a hang would pass for a clean exit.
  if (!result.TimedOut)
  {
    input.CloseWrite();
  }

  int status = 0;
  rusage usage{};
  while (!result.TimedOut)
  {
    const pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid)
    {
      break;
    }
    if (done < 0 && errno != EINTR)
    {
      return result;
    }
    if (Clock::now() >= deadline)
    {
      result.TimedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (result.TimedOut)
  {
    kill(pid, SIGKILL);
    wait4(pid, &status, 0, &usage);
  }
  input.CloseWrite();
  result.PeakKilobytes = usage.ru_maxrss;

  if (WIFEXITED(status))
  {
    result.ExitCode = WEXITSTATUS(status);
  }
  else if (WIFSIGNALED(status))
  {
    result.Signal = WTERMSIG(status);
  }
  return result;
}

std::vector<char*> CStringPointers(std::vector<std::string>& strings)
{
  std::vector<char*> pointers;
  for (std::string& text : strings)
  {
    pointers.push_back(&text[0]);
  }
  pointers.push_back(nullptr);
  return pointers;
}
