#include "io/block_writer.h"

#include "io/slice_threads.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>

BlockWriter::BlockWriter(int fd)
  : Fd(fd)
  , Block(Size + Room)
{
}

bool BlockWriter::Add(const void* bytes, std::size_t count)
{
  const char* from = static_cast<const char*>(bytes);
  while (count > 0 && this->Good)
  {
    const std::size_t room = std::min(count, Size - std::min(Size, this->Used));
    std::memcpy(this->Block.data() + this->Used, from, room);
    this->Used += room;
    from += room;
    count -= room;
    if (this->Used >= Size)
    {
      this->Flush();
    }
  }
  return this->Good;
}

char* BlockWriter::Reserve(std::size_t count)
{
  if (this->Used + count > Size + Room)
  {
    this->Flush();
  }
  return this->Block.data() + this->Used;
}

bool BlockWriter::Flush()
{
  const char* at = this->Block.data();
  std::size_t left = this->Used;
  while (left > 0 && this->Good)
  {
    const ssize_t written = ::write(this->Fd, at, left);
    if (written < 0 && errno == EINTR)
    {
      continue;
    }
    if (written <= 0)
    {
      errno = written == 0 ? EIO : errno;
      this->Good = false;
      break;
    }
    at += written;
    left -= static_cast<std::size_t>(written);
  }
  this->Used = 0;
  return this->Good;
}

bool AddInSlices(
  BlockWriter& out, std::int64_t count, int threads, const SliceRoom& room, const SliceText& text)
{
  const int workers = std::max(1, threads);
  const std::int64_t slice =
    std::max<std::int64_t>(1024, std::min<std::int64_t>(65536, count / (4 * workers)));
  std::vector<std::vector<char>> texts(static_cast<std::size_t>(workers));
  std::vector<std::size_t> lengths(static_cast<std::size_t>(workers));
  std::atomic<bool> outOfMemory(false);
  for (std::int64_t round = 0; round < count; round += slice * workers)
  {
    // A slice whose text cannot be held fails the write (ENOMEM), on
    // whichever thread it was made.
    auto make = [&](int w)
    {
      const std::int64_t begin = std::min(count, round + w * slice);
      const std::int64_t end = std::min(count, begin + slice);
      std::vector<char>& buffer = texts[static_cast<std::size_t>(w)];
      try
      {
        buffer.resize(begin < end ? room(begin, end) : 0);
      }
      catch (const std::bad_alloc&)
      {
        outOfMemory = true;
        return;
      }
      lengths[static_cast<std::size_t>(w)] =
        begin < end ? static_cast<std::size_t>(text(begin, end, buffer.data()) - buffer.data()) : 0;
    };
    const int used =
      static_cast<int>(std::min<std::int64_t>(workers, (count - round + slice - 1) / slice));
    RunSlices(used, make);
    if (outOfMemory)
    {
      errno = ENOMEM;
      return false;
    }
    for (int w = 0; w < used; ++w)
    {
      if (!out.Add(texts[static_cast<std::size_t>(w)].data(), lengths[static_cast<std::size_t>(w)]))
      {
        return false;
      }
    }
  }
  return true;
}

std::string WriteBlocks(const std::string& path, const std::function<bool(BlockWriter&)>& write)
{
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0)
  {
    return std::strerror(errno);
  }
  bool written = false;
  {
    BlockWriter out(fd);
    written = write(out) && out.Flush();
  }
  const int writeErrno = errno;
  if (::close(fd) != 0 && written)
  {
    return std::strerror(errno);
  }
  return written ? std::string() : std::strerror(writeErrno);
}
