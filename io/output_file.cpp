#include "io/output_file.h"

#include "io/mesh_writers.h"

#include "console/console.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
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
  const std::string linked = target.Path == target.Named ? "" : " (a link to " + target.Path + ")";
  throw RunError(
    "Cannot write " + target.Named + linked + " in " + FolderOf(target.Path) + ": " + cause);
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

// The signals that end a run from outside; each removes the temporary file
// before it takes its course.
constexpr int TerminationSignals[] = { SIGINT, SIGTERM, SIGHUP };
constexpr int SignalCount = sizeof TerminationSignals / sizeof TerminationSignals[0];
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

// The termination signals held back for the life of the object (in this
// thread), so that a temporary file and its clean-up appear and go together.
class HeldSignals
{
public:
  HeldSignals()
  {
    sigset_t held;
    sigemptyset(&held);
    for (const int signalNumber : TerminationSignals)
    {
      sigaddset(&held, signalNumber);
    }
    pthread_sigmask(SIG_BLOCK, &held, &this->Saved);
  }
  ~HeldSignals() { pthread_sigmask(SIG_SETMASK, &this->Saved, nullptr); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

private:
  sigset_t Saved;
};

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

  // @return the error of fsync or close, 0 when the content is on the disk
  int Finish()
  {
    int error = fsync(this->Fd) == 0 ? 0 : errno;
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

void ReplaceFile(
  const std::string& fileName, const FileFiller& fill, const std::string& temporarySuffix)
{
  const Target target = ResolveLinks(fileName);
  struct stat earlier;
  const bool replacing = stat(target.Path.c_str(), &earlier) == 0 && S_ISREG(earlier.st_mode);

  PendingFile pending(
    target.Path + ".XXXXXX" + temporarySuffix, static_cast<int>(temporarySuffix.size()));
  {
    HeldSignals held;
    if (!pending.Create())
    {
      Refuse(target, std::strerror(errno));
    }
  }
  // The folder may be written, so the rename would replace the file; a file
  // its user may not write is kept, as writing into it would have failed.
  if (replacing && faccessat(AT_FDCWD, target.Path.c_str(), W_OK, AT_EACCESS) != 0 &&
    (errno == EACCES || errno == EPERM))
  {
    Refuse(target, "the earlier file is write-protected");
  }
  GivePermissions(pending.Descriptor(), replacing ? &earlier : nullptr);

  const std::string failure = fill(pending.Path());
  if (!failure.empty())
  {
    Refuse(target, failure);
  }
  if (const int error = pending.Finish())
  {
    Refuse(target, std::strerror(error));
  }
  {
    HeldSignals held;
    if (!pending.Commit(target.Path))
    {
      Refuse(target, std::strerror(errno));
    }
  }
  SyncFolder(FolderOf(target.Path));
}

void WriteOutputFile(vtkPolyData* mesh, const std::string& fileName)
{
  const ModelFormat format = FormatOfFileName(fileName);
  // The PLY writer adds ".ply" to a name that does not end so.
  const std::string suffix = format == ModelFormat::Ply ? ".tmp.ply" : ".tmp";
  ReplaceFile(
    fileName, [mesh, format](const std::string& path) { return WriteMeshFile(mesh, format, path); },
    suffix);
}
