/*
 * Bytes cross between processes in memory files whose seals stop either side from changing them.
 * seal_copy makes such a file, checked_size vets a received descriptor against the announced size
 * and a cap, and read_all copies the content out. The order matters: the size has to be checked
 * before a buffer is filled, because only a sealed file is sure to keep the size that was checked.
 */
#include "shared_memory/sealed_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace vexo::shared_memory {
namespace {

constexpr std::size_t kCap = 1024 * 1024;

UniqueFd memory_file(std::size_t size, int seals) {
  // Without MFD_ALLOW_SEALING a memory file starts with its seals locked, and adding the ones
  // below would fail.
  UniqueFd fd(memfd_create("test", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  EXPECT_TRUE(fd.valid());
  // The size is set before sealing, since a grow seal would refuse this call.
  EXPECT_EQ(ftruncate(fd.get(), off_t(size)), 0);
  if (seals) EXPECT_EQ(fcntl(fd.get(), F_ADD_SEALS, seals), 0);
  return fd;
}

UniqueFd pipe_end() {
  int ends[2];
  EXPECT_EQ(pipe(ends), 0);
  close(ends[1]);
  return UniqueFd(ends[0]);
}

UniqueFd file_on_disk(std::size_t size) {
  char path[] = "/tmp/vexo-sealed-XXXXXX";
  UniqueFd fd(mkstemp(path));
  // The open descriptor keeps the file usable, and removing the name at once leaves nothing behind
  // in /tmp.
  unlink(path);
  EXPECT_EQ(ftruncate(fd.get(), off_t(size)), 0);
  return fd;
}

// Whatever the web process hands over that is not a sealed memory file of the announced size
// within the cap is refused before a byte of it is read.
TEST(SealedFile, RefusesEveryDescriptorButASealedMemoryFileOfTheAnnouncedSize) {
  struct Case {
    const char* name;
    std::function<UniqueFd()> make;
    std::size_t announced;
    const char* refusal;
  };
  const int all = required_seals();
  // Each case departs from an acceptable file in one respect, and the expected text shows which
  // check refused it, so a case cannot pass because of an unrelated refusal.
  const Case cases[] = {
      {"a pipe", pipe_end, 0, "not a memory file"},
      {"a character device", [] { return UniqueFd(open("/dev/zero", O_RDONLY | O_CLOEXEC)); }, 0,
       "not a memory file"},
      {"a file on disk", [] { return file_on_disk(16); }, 16, "not sealed"},
      {"an unsealed memory file", [] { return memory_file(16, 0); }, 16, "not sealed"},
      {"a memory file still writable",
       [] { return memory_file(16, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL); }, 16, "not sealed"},
      {"a memory file that can still grow",
       [] { return memory_file(16, F_SEAL_SHRINK | F_SEAL_WRITE | F_SEAL_SEAL); }, 16,
       "not sealed"},
      {"a memory file whose seals can still change",
       [] { return memory_file(16, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE); }, 16,
       "not sealed"},
      {"a sealed file larger than announced", [=] { return memory_file(17, all); }, 16,
       "not of the announced size"},
      {"a sealed file smaller than announced", [=] { return memory_file(15, all); }, 16,
       "not of the announced size"},
      {"a sealed file over the cap, announced as such", [=] { return memory_file(kCap + 1, all); },
       kCap + 1, "larger than 1048576 bytes"},
  };
  for (const auto& c : cases) {
    UniqueFd fd = c.make();
    ASSERT_TRUE(fd.valid()) << c.name;
    auto size = checked_size(fd.get(), c.announced, kCap);
    ASSERT_FALSE(size) << c.name;
    EXPECT_NE(size.error().find(c.refusal), std::string::npos) << c.name << ": " << size.error();
  }
}

TEST(SealedFile, CarriesTheBytesSealedAndReadsThemBack) {
  // Covers an empty file, a single byte, 12295 bytes, which is not a whole number of 4096-byte
  // blocks, and exactly the cap, which is still accepted.
  for (std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(3 * 4096 + 7), kCap}) {
    std::string bytes(size, '\0');
    // 31 is odd, so the pattern runs through all 256 byte values before repeating, and shifted or
    // missing bytes show up in the comparison.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = char(i * 31 + 7);
    auto fd = seal_copy(bytes);
    ASSERT_TRUE(fd) << fd.error();
    EXPECT_EQ(fcntl(fd->get(), F_GET_SEALS) & required_seals(), required_seals());
    // Sealed means sealed: the maker cannot change it any more either.
    EXPECT_LT(write(fd->get(), "x", 1), 0);
    EXPECT_NE(ftruncate(fd->get(), off_t(size + 1)), 0);
    // Skipped for the empty file, where truncating to 0 changes nothing and so would not be
    // refused.
    if (size > 0) EXPECT_NE(ftruncate(fd->get(), 0), 0);

    auto checked = checked_size(fd->get(), size, kCap);
    ASSERT_TRUE(checked) << checked.error();
    std::string back(size, '\0');
    ASSERT_TRUE(read_all(fd->get(), back.data(), size));
    EXPECT_EQ(back, bytes) << size;
  }
}

TEST(SealedFile, ReadingStopsAtAFileShorterThanAsked) {
  auto fd = seal_copy("four");
  ASSERT_TRUE(fd);
  std::string out(8, '\0');
  // Asks for 8 bytes of a 4-byte file: the shortfall must be an error, not a partly filled buffer
  // reported as success.
  auto read = read_all(fd->get(), out.data(), out.size());
  ASSERT_FALSE(read);
  EXPECT_NE(read.error().find("ended early"), std::string::npos);
}

}  // namespace
}  // namespace vexo::shared_memory
