#include "io/output_file.h"

#include "io/memory_file.h"
#include "io/mesh_writers.h"
#include "io/write_signals.h"

#include "console/console.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
std::string FolderOf(const std::string& fileName)
{
  const std::size_t slash = fileName.rfind('/');
  if (slash == std::string::npos)
  {
    char* cwd = getcwd(nullptr, 0);
    std::string folder = cwd != nullptr ? cwd : ".";
    std::free(cwd);
    return folder;
  }
  return slash == 0 ? "/" : fileName.substr(0, slash);
}

// The file named and, when that is a symbolic link, the file it leads to.
struct Target
{
  std::string Named;
  std::string Path;
};

[[noreturn]] void Refuse(const Target& target, const std::string& cause)
{
  const std::string linked =
    target.Path == target.Named ? "" : " (a link to " + EscapeControlCharacters(target.Path) + ")";
  throw RunError("Cannot write " + EscapeControlCharacters(target.Named) + linked + " in " +
    EscapeControlCharacters(FolderOf(target.Path)) + ": " + EscapeControlCharacters(cause));
}

// Follows symbolic links from fileName to the file that is to be replaced,
// which need not exist yet; a relative link is read from the link's folder.
Target ResolveLinks(const std::string& fileName)
{
  Target target{ fileName, fileName };
  for (int hops = 0; hops < 40; ++hops)
  {
    struct stat info;
    if (lstat(target.Path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
    {
      return target;
    }
    std::vector<char> link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
    const ssize_t length = readlink(target.Path.c_str(), link.data(), link.size());
    if (length < 0 || static_cast<std::size_t>(length) >= link.size())
    {
      Refuse(target, length < 0 ? std::strerror(errno) : "the link changed while it was read");
    }
    const std::string next(link.data(), static_cast<std::size_t>(length));
    const std::size_t slash = target.Path.rfind('/');
    target.Path =
      next[0] == '/' || slash == std::string::npos ? next : target.Path.substr(0, slash + 1) + next;
  }
  Refuse(target, std::strerror(ELOOP));
}

// What an existing target is, when it is not a regular file that a result
// could replace; empty when it is one or does not exist yet.
std::string NodeRefusal(const struct stat& info)
{
  if (S_ISREG(info.st_mode))
  {
    return std::string();
  }
  if (S_ISDIR(info.st_mode))
  {
    return "it is a folder";
  }
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
  {
    return "it is a device, not a regular file";
  }
  if (S_ISFIFO(info.st_mode))
  {
    return "it is a named pipe, not a regular file";
  }
  if (S_ISSOCK(info.st_mode))
  {
    return "it is a socket, not a regular file";
  }
  return "it is not a regular file";
}

// The file the target names now, if any.
struct Earlier
{
  bool Exists = false;
  struct stat Info;
};

// Refuses a target that no result may replace; the node is seen as it is at
// the end of the links, which ResolveLinks has followed.
Earlier CheckTarget(const Target& target)
{
  Earlier earlier;
  if (lstat(target.Path.c_str(), &earlier.Info) != 0)
  {
    if (errno != ENOENT)
    {
      Refuse(target, std::strerror(errno));
    }
    return earlier;
  }
  const std::string refusal = NodeRefusal(earlier.Info);
  if (!refusal.empty())
  {
    Refuse(target, refusal);
  }
  earlier.Exists = true;
  return earlier;
}

constexpr const char* TemporarySuffix = ".tmp";
constexpr int TemporarySuffixLength = 4;

// The temporary file's name pattern: the target's name, ".XXXXXX" and the
// suffix, the target's name cut so that the whole keeps within NAME_MAX bytes
// (a valid name of 245 bytes or more would otherwise be refused).
std::string TemporaryPattern(const std::string& path)
{
  const std::size_t slash = path.rfind('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  const std::string tail = std::string(".XXXXXX") + TemporarySuffix;
  const std::size_t room = NAME_MAX - tail.size();
  const std::size_t kept = std::min(path.size() - start, room);
  return path.substr(0, start + kept) + tail;
}

// A temporary file is created private (0600). A new result gets the
// permissions an ordinary new file would have; a replacing one those of the
// file it replaces. Only root may give a file away, so the owner is kept where
// that is allowed and the permission bits in any case.
void GivePermissions(int fd, const struct stat* earlier)
{
  if (earlier == nullptr)
  {
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    return;
  }
  if ((earlier->st_uid != geteuid() || earlier->st_gid != getegid()) &&
    fchown(fd, earlier->st_uid, earlier->st_gid) != 0)
  {
    errno = 0;
  }
  fchmod(fd, earlier->st_mode & 07777);
}

// The data must be on the disk before the name points at it, and the new name
// in the folder once the run says it is written.
void SyncFolder(const std::string& folder)
{
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0)
  {
    fsync(fd);
    close(fd);
  }
}

// Each termination signal removes the temporary file before it takes its course.
constexpr int SignalCount = TerminationSignalCount;
struct sigaction PreviousActions[SignalCount];
bool Installed[SignalCount];
std::atomic<const char*> PendingTemporary{ nullptr };

extern "C" void RemoveTemporaryThenResignal(int signalNumber)
{
  const char* path = PendingTemporary.exchange(nullptr);
  if (path != nullptr)
  {
    unlink(path);
  }
  for (int i = 0; i < SignalCount; ++i)
  {
    if (TerminationSignals[i] == signalNumber)
    {
      sigaction(signalNumber, &PreviousActions[i], nullptr);
    }
  }
  // Blocked while this handler runs, so it is delivered once it returns, to
  // the disposition it had before the write.
  raise(signalNumber);
}

// The temporary file beside the target, removed again (also by a termination
// signal) unless it was renamed over the target. Create and Commit are called
// with the termination signals held.
class PendingFile
{
public:
  // path ends in "XXXXXX" followed by suffixLength characters.
  PendingFile(const std::string& path, int suffixLength)
    : Name(path.begin(), path.end())
    , SuffixLength(suffixLength)
  {
    this->Name.push_back('\0');
  }
  ~PendingFile()
  {
    if (this->Fd >= 0)
    {
      close(this->Fd);
    }
    HeldSignals held;
    if (!this->Committed && this->Created)
    {
      unlink(this->Name.data());
    }
    this->Uninstall();
  }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // @return false with errno set when the file cannot be created
  bool Create()
  {
    this->Fd = mkstemps(this->Name.data(), this->SuffixLength);
    if (this->Fd < 0)
    {
      return false;
    }
    this->Created = true;
    PendingTemporary = this->Name.data();
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = RemoveTemporaryThenResignal;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < SignalCount; ++i)
    {
      sigaction(TerminationSignals[i], nullptr, &PreviousActions[i]);
      Installed[i] = PreviousActions[i].sa_handler != SIG_IGN;
      if (Installed[i])
      {
        sigaction(TerminationSignals[i], &action, nullptr);
      }
    }
    return true;
  }

  // @return the error of fsync, of close or of a file that is not the size
  // written (EIO), 0 when the content is on the disk
  int Finish(std::size_t size)
  {
    struct stat info;
    int error = fsync(this->Fd) == 0 ? 0 : errno;
    if (error == 0 &&
      (fstat(this->Fd, &info) != 0 || static_cast<std::size_t>(info.st_size) != size))
    {
      error = EIO;
    }
    if (close(this->Fd) != 0 && error == 0)
    {
      error = errno;
    }
    this->Fd = -1;
    return error;
  }

  // @return false with errno set when the rename failed
  bool Commit(const std::string& target)
  {
    this->Committed = std::rename(this->Name.data(), target.c_str()) == 0;
    return this->Committed;
  }

  int Descriptor() const { return this->Fd; }
  std::string Path() const { return this->Name.data(); }

private:
  void Uninstall()
  {
    if (!this->Created)
    {
      return;
    }
    PendingTemporary = nullptr;
    for (int i = 0; i < SignalCount; ++i)
    {
      if (Installed[i])
      {
        sigaction(TerminationSignals[i], &PreviousActions[i], nullptr);
      }
    }
  }

  std::vector<char> Name;
  int SuffixLength = 0;
  int Fd = -1;
  bool Created = false;
  bool Committed = false;
};

}

namespace
{
// Copies the size bytes of the memory file into fd, by the kernel (sendfile)
// or, where it cannot, through a buffer; a write cut short is taken up again.
// @return 0, or the error that stopped the writes
int CopyAll(const MemoryFile& content, long long size, int fd)
{
  off_t offset = 0;
  bool kernelCopy = true;
  std::vector<char> buffer;
  while (offset < size)
  {
    const std::size_t count = static_cast<std::size_t>(std::min<long long>(size - offset, 1 << 30));
    ssize_t put = 0;
    if (kernelCopy)
    {
      put = sendfile(fd, content.Descriptor(), &offset, count);
      if (put < 0 && (errno == EINVAL || errno == ENOSYS) && offset == 0)
      {
        kernelCopy = false;
        buffer.resize(1 << 20);
        continue;
      }
    }
    else
    {
      const ssize_t got =
        pread(content.Descriptor(), buffer.data(), std::min(count, buffer.size()), offset);
      if (got <= 0)
      {
        return got < 0 ? errno : EIO;
      }
      put = write(fd, buffer.data(), static_cast<std::size_t>(got));
      offset += put > 0 ? put : 0;
    }
    if (put < 0 && errno == EINTR)
    {
      continue;
    }
    if (put <= 0)
    {
      return put < 0 ? errno : ENOSPC;
    }
  }
  return 0;
}

// The steps every write takes up to its temporary file, which it creates:
// the target resolved and checked, the temporary file made beside it.
struct Replacement
{
  explicit Replacement(const std::string& fileName)
    : Aim(ResolveLinks(fileName))
    , Found(CheckTarget(Aim))
    , Pending(TemporaryPattern(Aim.Path), TemporarySuffixLength)
  {
    {
      HeldSignals held;
      if (!this->Pending.Create())
      {
        Refuse(this->Aim, std::strerror(errno));
      }
    }
    // The folder may be written, so the rename would replace the file; a file
    // its user may not write is kept, as writing into it would have failed.
    if (this->Found.Exists && faccessat(AT_FDCWD, this->Aim.Path.c_str(), W_OK, AT_EACCESS) != 0 &&
      (errno == EACCES || errno == EPERM))
    {
      Refuse(this->Aim, "the earlier file is write-protected");
    }
  }

  Target Aim;
  Earlier Found;
  PendingFile Pending;
};
}

void CheckOutputFile(const std::string& fileName)
{
  Replacement probe(fileName);
}

namespace
{
// Puts at fileName what fill writes into the temporary file beside its
// target (fill returns an empty string, or why the bytes could not be
// written, and sets size to their count): the permissions given, the file
// synced, its size checked, and only then renamed over the target. A write
// beyond the file size limit fails.
void ReplaceBy(const std::string& fileName,
  const std::function<std::string(const PendingFile& pending, long long& size)>& fill)
{
  FileSizeWatch fileSize;
  Replacement replacement(fileName);
  const Target& target = replacement.Aim;
  PendingFile& pending = replacement.Pending;
  long long size = 0;
  std::string failure = fill(pending, size);
  if (fileSize.Exceeded())
  {
    failure = std::strerror(EFBIG);
  }
  if (!failure.empty())
  {
    Refuse(target, failure);
  }
  // After the bytes: a write by anyone but root takes the setuid and setgid
  // bits off the file.
  GivePermissions(
    pending.Descriptor(), replacement.Found.Exists ? &replacement.Found.Info : nullptr);
  if (const int error = pending.Finish(static_cast<std::size_t>(size)))
  {
    Refuse(target, std::strerror(error));
  }
  {
    HeldSignals held;
    // Checked again at the last moment: a device or pipe put in its place is
    // never replaced.
    CheckTarget(target);
    if (!pending.Commit(target.Path))
    {
      Refuse(target, std::strerror(errno));
    }
  }
  SyncFolder(FolderOf(target.Path));
}
}

void ReplaceFile(const std::string& fileName, const MemoryFile& content)
{
  ReplaceBy(fileName,
    [&content](const PendingFile& pending, long long& size)
    {
      size = content.Size();
      if (size < 0)
      {
        return std::string(std::strerror(errno));
      }
      const int error = CopyAll(content, size, pending.Descriptor());
      return error != 0 ? std::string(std::strerror(error)) : std::string();
    });
}

void ReplaceFile(const std::string& fileName, const std::string& content)
{
  const MemoryFile memory;
  std::size_t done = 0;
  while (memory.IsOpen() && done < content.size())
  {
    const ssize_t put = write(memory.Descriptor(), content.data() + done, content.size() - done);
    if (put <= 0 && errno != EINTR)
    {
      Refuse(ResolveLinks(fileName), std::strerror(put < 0 ? errno : ENOSPC));
    }
    done += put > 0 ? static_cast<std::size_t>(put) : 0;
  }
  if (!memory.IsOpen())
  {
    Refuse(ResolveLinks(fileName), std::strerror(errno));
  }
  ReplaceFile(fileName, memory);
}

void WriteOutputFile(vtkPolyData* mesh, const std::string& fileName, int threads)
{
  // Our own writers check every write: their bytes go straight into the
  // temporary file beside the target (no copy through memory: about 0.1 s of
  // a 2-million-vertex model).
  if (const ModelWriter writer = CheckedWriterFor(mesh, FormatOfFileName(fileName)))
  {
    ReplaceBy(fileName,
      [&](const PendingFile& pending, long long& size)
      {
        std::string failure = writer(mesh, pending.Path(), threads);
        struct stat info;
        if (failure.empty() && fstat(pending.Descriptor(), &info) != 0)
        {
          failure = std::strerror(errno);
        }
        size = failure.empty() ? static_cast<long long>(info.st_size) : 0;
        return failure;
      });
    return;
  }
  const MemoryFile content;
  const std::string failure = content.IsOpen()
    ? WriteMeshContent(mesh, FormatOfFileName(fileName), content, threads)
    : std::string("the content cannot be held in memory: ") + std::strerror(errno);
  if (!failure.empty())
  {
    Refuse(ResolveLinks(fileName), failure);
  }
  ReplaceFile(fileName, content);
}
