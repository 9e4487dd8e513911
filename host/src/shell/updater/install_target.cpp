/*
 * Finds the file the program was started from, checks that it can be replaced, and swaps in new
 * bytes through a temporary file and a rename. running_program gives the path and
 * installed_artefact resolves its links. The replacing functions need that resolved path, because
 * a rename over a symbolic link would replace the link and leave its target as it was.
 */
#include "shell/updater/install_target.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vexo::shell {

namespace {

// Closes on every path out.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { reset(); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Returns close's result, since a failed write may only be reported there. fd_ becomes -1 even
  // on failure: Linux has freed the number by then, and a second close could hit a file opened
  // since.
  int release_and_close() {
    int result = fd_ >= 0 ? ::close(fd_) : 0;
    fd_ = -1;
    return result;
  }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// "app" gives ".", "/app" gives "/" and "/opt/app" gives "/opt".
std::string directory_of(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string os_error(int error) { return std::strerror(error); }

std::string cannot_write(const std::string& directory, int error) {
  return "cannot install the update: " + directory + " cannot be written by this user (" +
         os_error(error) + "); install the new version the way this copy was installed";
}

}  // namespace

Result<std::string> running_program(const char* appimage) {
  if (appimage && *appimage) return std::string(appimage);
  std::vector<char> buffer(PATH_MAX + 1);
  // readlink adds no terminating zero, so the path is built from the returned length.
  ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) return fail("cannot find this program's executable");
  std::string path(buffer.data(), std::size_t(length));
  // Once the file has been replaced, the link names the old, deleted one.
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
  return path;
}

Result<std::string> installed_artefact(const char* appimage) {
  auto program = running_program(appimage);
  if (!program) return program;
  // With a null second argument realpath allocates the result, which has to be freed. It fails
  // when the file no longer exists.
  char* real = ::realpath(program->c_str(), nullptr);
  if (!real) return fail("cannot install the update: " + *program + ": " + os_error(errno));
  std::string path(real);
  std::free(real);
  return path;
}

Result<void> check_replaceable(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    return fail("cannot install the update: " + path + ": " + os_error(errno));
  if (!S_ISREG(info.st_mode))
    return fail("cannot install the update: " + path + " is not a regular file");
  const std::string directory = directory_of(path);
  // A rename needs write permission on the folder, not on the file, so a read-only program in a
  // writable folder passes.
  if (::access(directory.c_str(), W_OK) != 0) return fail(cannot_write(directory, errno));
  return {};
}

Result<void> replace_atomically(const std::string& path, std::string_view bytes) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    return fail("cannot install the update: " + path + ": " + os_error(errno));
  const std::string directory = directory_of(path);
  // The temporary file sits in the same folder because rename cannot cross file systems. For
  // "/opt/app" it is "/opt/.app.update-" plus six characters, which mkostemp fills into this very
  // string, so the later unlink and rename use the real name.
  std::string temporary = directory + "/." + name_of(path) + ".update-XXXXXX";
  FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (file.get() < 0) return fail(cannot_write(directory, errno));

  // The error number comes in as an argument because the close and unlink here may overwrite
  // errno.
  auto abandon = [&](const std::string& what, int error) -> Result<void> {
    file.reset();
    ::unlink(temporary.c_str());
    return fail("cannot install the update: " + what + " (" + os_error(error) + ")");
  };
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t written = ::write(file.get(), data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return abandon("writing " + temporary + " failed", errno);
    }
    // write may take fewer bytes than asked, so the next round starts after those written.
    data += written;
    left -= std::size_t(written);
  }
  // The new program keeps the old one's owner where this user may set it, and its mode.
  if (::fchown(file.get(), info.st_uid, info.st_gid) != 0 && errno != EPERM)
    return abandon("setting the owner of " + temporary + " failed", errno);
  // The mode follows the owner because changing the owner can clear the set-user-ID and
  // set-group-ID bits. The mask drops the file type: 0100755 becomes 0755.
  if (::fchmod(file.get(), info.st_mode & 07777) != 0)
    return abandon("setting the mode of " + temporary + " failed", errno);
  // The bytes must be on disk before the rename; otherwise a crash could leave the program's name
  // on an incomplete file.
  if (::fsync(file.get()) != 0) return abandon("writing " + temporary + " failed", errno);
  if (file.release_and_close() != 0) {
    int error = errno;
    ::unlink(temporary.c_str());
    return fail("cannot install the update: writing " + temporary + " failed (" + os_error(error) +
                ")");
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    int error = errno;
    ::unlink(temporary.c_str());
    return fail("cannot install the update: replacing " + path + " failed (" + os_error(error) +
                ")");
  }
  // The rename itself reaches the disk with the folder.
  FileDescriptor folder(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A failure here is not reported, as the new program is already in place.
  if (folder.get() >= 0) ::fsync(folder.get());
  return {};
}

}  // namespace vexo::shell
