#include "io/model_bytes.h"

#include "io/model_refusal.h"

#include "console/console.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Closes the descriptor however the read ends.
class OpenFile
{
public:
  explicit OpenFile(int descriptor)
    : Descriptor(descriptor)
  {
  }
  ~OpenFile()
  {
    if (this->Descriptor >= 0)
    {
      close(this->Descriptor);
    }
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  int Get() const { return this->Descriptor; }

private:
  int Descriptor;
};

std::string TooLong(std::size_t maxBytes)
{
  return "the file holds more than the " + FormatInt(static_cast<long long>(maxBytes)) +
    " bytes a model may have";
}

// A named pipe is opened without waiting for a writer, then given a bounded
// time for one to come and write or close.
void AwaitWriter(const std::string& fileName, int descriptor)
{
  pollfd ready = { descriptor, POLLIN, 0 };
  int polled = 0;
  do
  {
    polled = poll(&ready, 1, NamedPipeWriterWaitSeconds * 1000);
  } while (polled < 0 && errno == EINTR);
  if (polled == 0)
  {
    RefuseModel(fileName,
      "it is a named pipe that no program opened for writing within " +
        FormatInt(NamedPipeWriterWaitSeconds) + " s");
  }
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags >= 0)
  {
    fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
  }
}

void ReadAll(const std::string& fileName, int descriptor, std::size_t maxBytes, std::string& bytes)
{
  char chunk[1 << 16];
  for (;;)
  {
    const ssize_t got = read(descriptor, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR)
    {
      continue;
    }
    if (got < 0)
    {
      RefuseModel(fileName, std::string("the file cannot be read (") + std::strerror(errno) + ")");
    }
    if (got == 0)
    {
      return;
    }
    if (bytes.size() + static_cast<std::size_t>(got) > maxBytes)
    {
      RefuseModel(fileName, TooLong(maxBytes));
    }
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
}
}

std::string ReadModelBytes(const std::string& fileName, std::size_t maxBytes)
{
  struct stat status;
  if (stat(fileName.c_str(), &status) != 0)
  {
    RefuseModel(fileName, std::string("the file cannot be opened (") + std::strerror(errno) + ")");
  }
  if (S_ISDIR(status.st_mode))
  {
    RefuseModel(fileName, "it is a directory, not a model file");
  }
  const bool namedPipe = S_ISFIFO(status.st_mode);
  if (!namedPipe && !S_ISREG(status.st_mode))
  {
    RefuseModel(fileName, "it is a device or a socket, not a model file");
  }
  if (!namedPipe && static_cast<unsigned long long>(status.st_size) > maxBytes)
  {
    RefuseModel(fileName, TooLong(maxBytes));
  }

  const OpenFile file(open(fileName.c_str(), O_RDONLY | O_CLOEXEC | (namedPipe ? O_NONBLOCK : 0)));
  if (file.Get() < 0)
  {
    RefuseModel(fileName, std::string("the file cannot be opened (") + std::strerror(errno) + ")");
  }
  if (namedPipe)
  {
    AwaitWriter(fileName, file.Get());
  }
  std::string bytes;
  if (!namedPipe)
  {
    bytes.reserve(static_cast<std::size_t>(status.st_size));
  }
  ReadAll(fileName, file.Get(), maxBytes, bytes);
  if (bytes.empty())
  {
    RefuseModel(fileName, "the file is empty");
  }
  return bytes;
}
