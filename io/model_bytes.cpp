#include "io/model_bytes.h"

#include "io/model_refusal.h"

#include "console/console.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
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
  int Release()
  {
    const int descriptor = this->Descriptor;
    this->Descriptor = -1;
    return descriptor;
  }

private:
  int Descriptor;
};

std::string TooLong(std::size_t maxBytes)
{
  return "the file holds more than the " + FormatInt(static_cast<long long>(maxBytes)) +
    " bytes a model may have (" +
    (maxBytes == DefaultModelByteLimit() ? "half of this machine's memory; " : "") +
    "--max-model-size raises the limit)";
}

[[noreturn]] void CannotRead(const std::string& fileName)
{
  RefuseModel(fileName, std::string("the file cannot be read (") + std::strerror(errno) + ")");
}

[[noreturn]] void CannotHold(const std::string& fileName)
{
  RefuseModel(
    fileName, std::string("the file cannot be held in memory (") + std::strerror(errno) + ")");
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
}

void ReadBlocking(int descriptor)
{
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags >= 0)
  {
    fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
  }
}

// A memory file counts against the process's file size limit (ulimit -f),
// and a write past it ends the process; under a limit the heap holds them.
bool FileSizeUnlimited()
{
  rlimit limit{};
  return getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur == RLIM_INFINITY;
}

// Where the bytes go as they come: a memory file written in order, or, where
// the system has none, a block of the heap grown as needed.
class Sink
{
public:
  Sink()
    : MemoryFile(
        FileSizeUnlimited() ? memfd_create("velmora-model", MFD_CLOEXEC | MFD_ALLOW_SEALING) : -1)
  {
  }
  ~Sink() { std::free(this->Heap); }
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  std::size_t Size() const { return this->Length; }

  void Reserve(std::size_t bytes)
  {
    if (this->MemoryFile.Get() < 0 && bytes > this->Capacity)
    {
      this->Grow(bytes);
    }
  }

  // \return false, with errno set, when the bytes cannot be kept
  bool Append(const char* bytes, std::size_t length)
  {
    if (this->MemoryFile.Get() >= 0)
    {
      while (length > 0)
      {
        const ssize_t put = write(this->MemoryFile.Get(), bytes, length);
        if (put < 0 && errno == EINTR)
        {
          continue;
        }
        if (put <= 0)
        {
          return false;
        }
        bytes += put;
        length -= static_cast<std::size_t>(put);
        this->Length += static_cast<std::size_t>(put);
      }
      return true;
    }
    if (this->Length + length > this->Capacity &&
      !this->Grow(std::max(this->Length + length, 2 * this->Capacity)))
    {
      return false;
    }
    std::memcpy(this->Heap + this->Length, bytes, length);
    this->Length += length;
    return true;
  }

  // Moves up to count bytes of a regular file at descriptor's offset into the
  // memory file by the kernel, without a copy through this process.
  // \return the bytes moved (0 at the file's end), or -1 with errno set; a
  //   sink without a memory file, or a file the kernel cannot send from,
  //   gives -1 with errno EINVAL, and the bytes are then to be read
  ssize_t TakeFrom(int descriptor, std::size_t count)
  {
    if (this->MemoryFile.Get() < 0)
    {
      errno = EINVAL;
      return -1;
    }
    const ssize_t put = sendfile(this->MemoryFile.Get(), descriptor, nullptr, count);
    if (put > 0)
    {
      this->Length += static_cast<std::size_t>(put);
    }
    return put;
  }

  // The memory file is sealed against any change before it is mapped, so the
  // bytes parsed and the bytes a reader opens by Path() stay the same.
  bool Finish(ModelBytes& bytes)
  {
    if (this->MemoryFile.Get() >= 0)
    {
      fcntl(this->MemoryFile.Get(), F_ADD_SEALS,
        F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
      void* mapped = mmap(
        nullptr, this->Length, PROT_READ, MAP_SHARED | MAP_POPULATE, this->MemoryFile.Get(), 0);
      if (mapped == MAP_FAILED)
      {
        return false;
      }
      std::string path = "/proc/self/fd/" + std::to_string(this->MemoryFile.Get());
      if (access(path.c_str(), R_OK) != 0)
      {
        path.clear();
      }
      bytes.Hold(this->MemoryFile.Release(), static_cast<char*>(mapped), this->Length, true,
        std::move(path));
      return true;
    }
    char* shrunk = static_cast<char*>(std::realloc(this->Heap, this->Length));
    bytes.Hold(-1, shrunk ? shrunk : this->Heap, this->Length, false, std::string());
    this->Heap = nullptr;
    return true;
  }

private:
  bool Grow(std::size_t capacity)
  {
    char* grown = static_cast<char*>(std::realloc(this->Heap, capacity));
    if (!grown)
    {
      errno = ENOMEM;
      return false;
    }
    this->Heap = grown;
    this->Capacity = capacity;
    return true;
  }

  OpenFile MemoryFile;
  char* Heap = nullptr;
  std::size_t Capacity = 0;
  std::size_t Length = 0;
};

// A regular file's bytes moved by the kernel into the sink's memory file,
// one copy fewer than reading them and writing them there. Returns
// false when the kernel cannot, before any byte has moved, for ReadAll to
// read them instead.
bool SendAll(const std::string& fileName, int descriptor, std::size_t maxBytes, Sink& sink)
{
  constexpr std::size_t chunkSize = std::size_t{ 1 } << 26;
  for (;;)
  {
    // One byte past the limit is asked for, to learn that the file is longer.
    const std::size_t room = maxBytes - sink.Size() + 1;
    const ssize_t got = sink.TakeFrom(descriptor, std::min(chunkSize, room));
    if (got < 0 && errno == EINTR)
    {
      continue;
    }
    if (got < 0 && sink.Size() == 0 && (errno == EINVAL || errno == ENOSYS))
    {
      return false;
    }
    if (got < 0 && (errno == ENOSPC || errno == ENOMEM || errno == EFBIG))
    {
      CannotHold(fileName);
    }
    if (got < 0)
    {
      CannotRead(fileName);
    }
    if (got == 0)
    {
      return true;
    }
    if (sink.Size() > maxBytes)
    {
      RefuseModel(fileName, TooLong(maxBytes));
    }
  }
}

void ReadAll(const std::string& fileName, int descriptor, std::size_t maxBytes, Sink& sink)
{
  // On the heap, not in static or thread-local storage: a thread-local block
  // would be cleared, and made resident, in every thread the process starts.
  constexpr std::size_t chunkSize = std::size_t{ 1 } << 20;
  const std::unique_ptr<char[]> buffer(new char[chunkSize]);
  char* chunk = buffer.get();
  for (;;)
  {
    const ssize_t got = read(descriptor, chunk, chunkSize);
    if (got < 0 && errno == EINTR)
    {
      continue;
    }
    if (got < 0)
    {
      CannotRead(fileName);
    }
    if (got == 0)
    {
      return;
    }
    if (sink.Size() + static_cast<std::size_t>(got) > maxBytes)
    {
      RefuseModel(fileName, TooLong(maxBytes));
    }
    if (!sink.Append(chunk, static_cast<std::size_t>(got)))
    {
      CannotHold(fileName);
    }
  }
}

void CheckKind(const std::string& fileName, const struct stat& status)
{
  if (S_ISDIR(status.st_mode))
  {
    RefuseModel(fileName, "it is a directory, not a model file");
  }
  if (!S_ISFIFO(status.st_mode) && !S_ISREG(status.st_mode))
  {
    RefuseModel(fileName, "it is a device or a socket, not a model file");
  }
}
}

namespace
{
// The memory limit of the process's control group (cgroup v2, then v1), or
// 0 when there is none.
unsigned long long ControlGroupMemory()
{
  for (const char* path :
    { "/sys/fs/cgroup/memory.max", "/sys/fs/cgroup/memory/memory.limit_in_bytes" })
  {
    std::FILE* file = std::fopen(path, "r");
    if (!file)
    {
      continue;
    }
    unsigned long long limit = 0;
    const bool read = std::fscanf(file, "%llu", &limit) == 1;
    std::fclose(file);
    if (read && limit > 0)
    {
      return limit;
    }
  }
  return 0;
}
}

std::size_t DefaultModelByteLimit()
{
  static const std::size_t limit = []
  {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    const std::size_t oneGiB = std::size_t{ 1 } << 30;
    if (pages <= 0 || pageSize <= 0)
    {
      return oneGiB;
    }
    unsigned long long memory =
      static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize);
    const unsigned long long group = ControlGroupMemory();
    memory = group != 0 && group < memory ? group : memory;
    return std::max(static_cast<std::size_t>(memory / 2), oneGiB);
  }();
  return limit;
}

ModelBytes::~ModelBytes()
{
  this->Release();
}

ModelBytes::ModelBytes(ModelBytes&& other) noexcept
{
  *this = std::move(other);
}

ModelBytes& ModelBytes::operator=(ModelBytes&& other) noexcept
{
  if (this != &other)
  {
    this->Release();
    this->MemoryFile = other.MemoryFile;
    this->Bytes = other.Bytes;
    this->Length = other.Length;
    this->Mapped = other.Mapped;
    this->OpenPath = std::move(other.OpenPath);
    other.MemoryFile = -1;
    other.Bytes = nullptr;
    other.Length = 0;
    other.Mapped = false;
    other.OpenPath.clear();
  }
  return *this;
}

void ModelBytes::Hold(
  int memoryFile, char* bytes, std::size_t length, bool mapped, std::string path)
{
  this->Release();
  this->MemoryFile = memoryFile;
  this->Bytes = bytes;
  this->Length = length;
  this->Mapped = mapped;
  this->OpenPath = std::move(path);
}

void ModelBytes::Release()
{
  if (this->Mapped)
  {
    munmap(this->Bytes, this->Length);
  }
  else
  {
    std::free(this->Bytes);
  }
  if (this->MemoryFile >= 0)
  {
    close(this->MemoryFile);
  }
  this->MemoryFile = -1;
  this->Bytes = nullptr;
  this->Length = 0;
  this->Mapped = false;
  this->OpenPath.clear();
}

ModelBytes ReadModelBytes(const std::string& fileName)
{
  return ReadModelBytes(fileName, DefaultModelByteLimit());
}

ModelBytes ReadModelBytes(const std::string& fileName, std::size_t maxBytes)
{
  // The name's kind is looked at before it is opened (a device is never
  // opened), and the opened file's again (a file swapped in between).
  struct stat status;
  if (stat(fileName.c_str(), &status) != 0)
  {
    RefuseModel(fileName, std::string("the file cannot be opened (") + std::strerror(errno) + ")");
  }
  CheckKind(fileName, status);
  const OpenFile file(open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (file.Get() < 0)
  {
    RefuseModel(fileName, std::string("the file cannot be opened (") + std::strerror(errno) + ")");
  }
  if (fstat(file.Get(), &status) != 0)
  {
    CannotRead(fileName);
  }
  CheckKind(fileName, status);
  const bool namedPipe = S_ISFIFO(status.st_mode);
  if (!namedPipe && static_cast<unsigned long long>(status.st_size) > maxBytes)
  {
    RefuseModel(fileName, TooLong(maxBytes));
  }
  if (namedPipe)
  {
    AwaitWriter(fileName, file.Get());
  }
  ReadBlocking(file.Get());

  Sink sink;
  if (!namedPipe)
  {
    sink.Reserve(static_cast<std::size_t>(status.st_size));
  }
  if (namedPipe || !SendAll(fileName, file.Get(), maxBytes, sink))
  {
    ReadAll(fileName, file.Get(), maxBytes, sink);
  }
  if (sink.Size() == 0)
  {
    RefuseModel(fileName, "the file is empty");
  }
  ModelBytes bytes;
  if (!sink.Finish(bytes))
  {
    CannotHold(fileName);
  }
  return bytes;
}
