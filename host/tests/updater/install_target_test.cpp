// Replacing the installed program: one rename, the old file whole until then, its mode kept;
// a place this user cannot write is refused with a clear text and nothing changes there.
#include "shell/updater/install_target.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace vexo::shell {
namespace {

namespace fs = std::filesystem;

// A fresh directory for one test, removed with everything in it when the test leaves its scope,
// also after a failed ASSERT.
struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp writes the chosen name over the six X characters, so it needs a mutable buffer and
    // not a temporary path.
    std::string pattern = (fs::temp_directory_path() / "vexo-install-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path); }
};

// The unnamed stream is closed at the end of its statement, so the text is on file before a mode
// without write permission could get in the way. Setting the mode afterwards also makes it
// independent of the umask.
void write_file(const fs::path& path, const std::string& text, fs::perms mode) {
  std::ofstream(path, std::ios::binary) << text;
  fs::permissions(path, mode);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Directory order is unspecified, so the names are sorted to let tests compare the whole list.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(InstallTarget, ReplacesTheFileInOneRenameKeepingItsMode) {
  TempDir dir;
  const fs::path program = dir.path / "vexo-chat.AppImage";
  // This is 0750 (0700 + 0040 + 0010), a mode a newly created file would not get by default, so
  // finding it afterwards shows that it was carried over.
  const auto mode = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;
  write_file(program, "old program", mode);
  // A second name for the old file, as the running process keeps it open.
  fs::create_hard_link(program, dir.path / "held");

  ASSERT_TRUE(check_replaceable(program.string()));
  auto replaced = replace_atomically(program.string(), "new program, longer than the old");
  ASSERT_TRUE(replaced) << replaced.error();
  EXPECT_EQ(read_file(program), "new program, longer than the old");
  EXPECT_EQ(read_file(dir.path / "held"), "old program");  // never written in place
  EXPECT_EQ(fs::status(program).permissions(), mode);
  // The exact list also shows that no temporary file stays behind.
  EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"held", "vexo-chat.AppImage"}));
}

TEST(InstallTarget, TheProgramIsItsAppImageWhenItRunsFromOne) {
  // A given AppImage path comes back as it is; a null or empty one falls back to the executable of
  // this process.
  EXPECT_EQ(*running_program("/opt/apps/vexo-chat.AppImage"), "/opt/apps/vexo-chat.AppImage");
  auto own = running_program(nullptr);
  ASSERT_TRUE(own);
  EXPECT_EQ(fs::path(*own), fs::canonical("/proc/self/exe"));
  EXPECT_EQ(*running_program(""), *own);

  TempDir dir;
  write_file(dir.path / "real.AppImage", "x", fs::perms::owner_all);
  // A rename onto a symbolic link would replace the link and leave the program behind it old, so
  // the link has to be resolved to the real file first.
  fs::create_symlink(dir.path / "real.AppImage", dir.path / "link.AppImage");
  EXPECT_EQ(*installed_artefact((dir.path / "link.AppImage").c_str()),
            (dir.path / "real.AppImage").string());
  EXPECT_FALSE(installed_artefact((dir.path / "missing.AppImage").c_str()));
}

TEST(InstallTarget, RefusesWhatIsNotAFile) {
  TempDir dir;
  EXPECT_EQ(check_replaceable(dir.path.string()).error(),
            "cannot install the update: " + dir.path.string() + " is not a regular file");
  auto missing = check_replaceable((dir.path / "missing").string());
  EXPECT_EQ(missing.error(), "cannot install the update: " + (dir.path / "missing").string() +
                                 ": No such file or directory");
  // A missing target is refused and not created, which the empty listing below confirms.
  EXPECT_FALSE(replace_atomically((dir.path / "missing").string(), "x"));
  EXPECT_TRUE(names_in(dir.path).empty());
}

// In a child with its own mount table: a read-only folder holding the program, which no
// user, root included, can replace.
TEST(InstallTarget, AReadOnlyPlaceIsRefusedAndLeftAsItWas) {
  // Created before the fork, so both processes know the same path and the parent can build the
  // expected text from it.
  TempDir dir;
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe_fds[0]);
    // Sends the text to the parent and ends the child with _exit, which runs no destructors: the
    // child must neither remove the shared directory nor go on with the remaining tests.
    auto report = [&](const std::string& text, int code) {
      (void)!::write(pipe_fds[1], text.data(), text.size());
      ::_exit(code);
    };
    // Making every mount private keeps the tmpfs from spreading to the namespace of the parent.
    // These calls need privileges, so a failure exits with 77, which the parent turns into a skip.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", dir.path.c_str(), "tmpfs", 0, "size=1m") != 0)
      report("no mount namespace here", 77);
    // The program has to be written before the remount, while the tmpfs still accepts writes.
    const fs::path program = dir.path / "vexo-chat";
    write_file(program, "old program", fs::perms::owner_all);
    if (::mount(nullptr, dir.path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
      report("cannot remount read-only", 77);
    // The replacement is tried even though the check has failed, to show that it refuses by
    // itself.
    auto checked = check_replaceable(program.string());
    auto replaced = replace_atomically(program.string(), "new program");
    std::string text = checked ? "check passed" : checked.error();
    text += "\n";
    text += replaced ? "replaced" : replaced.error();
    text += "\n" + read_file(program) + "\n" + std::to_string(names_in(dir.path).size());
    report(text, 0);
  }
  ::close(pipe_fds[1]);
  std::string text;
  char buffer[512];
  // Reads until end of file, which comes only because the parent has closed its own write end.
  // Reading before waitpid also keeps the child from blocking on a full pipe.
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << text;
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
  const std::string refusal = "cannot install the update: " + dir.path.string() +
                              " cannot be written by this user (Read-only file system); install "
                              "the new version the way this copy was installed";
  // The four parts are the check, the replacement, the file's content and the number of names,
  // where 1 means that nothing was left beside the program.
  EXPECT_EQ(text, refusal + "\n" + refusal + "\nold program\n1");
}

}  // namespace
}  // namespace vexo::shell
