/*
 * Tests how a suggested download name becomes a path to save to. safe_download_name first reduces
 * the suggestion to a single bounded file name, then free_download_path picks a variant of it that
 * is not taken in the folder. The second step asks a caller-supplied predicate, so these tests
 * touch no real folder.
 */
#include "shell/download_target.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vexo::shell {
namespace {

TEST(DownloadTarget, ASuggestedNameBecomesOnePlainFileName) {
  // Leading dots and spaces go, separators and control bytes become underscores, and a name with
  // nothing left becomes "download". So "../../.bashrc" loses its first two dots and ends as
  // "_.._.bashrc". The literal after \x7f is split because the d would otherwise be read as
  // another hex digit.
  const struct {
    std::string suggested, saved;
  } cases[] = {
      {"резервные-коды.txt", "резервные-коды.txt"},
      {"Голосовое сообщение.ogg", "Голосовое сообщение.ogg"},
      {"../../.bashrc", "_.._.bashrc"},
      {"/etc/passwd", "_etc_passwd"},
      {"..\\..\\autorun.inf", "_.._autorun.inf"},
      {".bashrc", "bashrc"},
      {" . .profile ", "profile"},
      {"..", "download"},
      {".", "download"},
      {"", "download"},
      {"   ", "download"},
      {"a\nb\tc\x7f"
       "d.txt",
       "a_b_c_d.txt"},
      {std::string("nul\0byte.txt", 12), "nul_byte.txt"},
  };
  for (const auto& [suggested, saved] : cases)
    EXPECT_EQ(safe_download_name(suggested), saved) << suggested;
}

TEST(DownloadTarget, ALongNameIsCutAtACharacterAndKeepsItsExtension) {
  std::string stem;
  for (int i = 0; i < 200; ++i) stem += "я";  // two bytes each
  // The full name would be 404 bytes. Within 240, ".pdf" takes 4 and leaves 236, room for 118
  // whole letters.
  const std::string name = safe_download_name(stem + ".pdf");
  EXPECT_LE(name.size(), 240u);
  EXPECT_TRUE(name.ends_with("я.pdf")) << name;
  // A letter cut in half would leave its lead byte D1 just before ".pdf", at size - 5, where this
  // search starts.
  EXPECT_EQ(name.find('\xD1', name.size() - 5), std::string::npos) << "a character was split";

  const std::string odd = safe_download_name(std::string(300, 'x') + "." + std::string(40, 'e'));
  EXPECT_EQ(odd, std::string(240, 'x')) << "an overlong extension is not kept";
}

TEST(DownloadTarget, ATakenNameIsNumberedNeverReused) {
  const std::filesystem::path folder = "/home/user/Загрузки";
  std::set<std::filesystem::path> taken;
  // Captures the set by reference, so each later assignment to taken changes the answers.
  auto is_taken = [&](const std::filesystem::path& path) { return taken.count(path) > 0; };

  EXPECT_EQ(free_download_path(folder, "codes.txt", is_taken), folder / "codes.txt");
  taken = {folder / "codes.txt", folder / "codes (1).txt"};
  EXPECT_EQ(free_download_path(folder, "codes.txt", is_taken), folder / "codes (2).txt");
  taken = {folder / "README"};
  EXPECT_EQ(free_download_path(folder, "README", is_taken), folder / "README (1)");
  // The number goes before the last extension only, hence "archive.tar (1).gz".
  taken = {folder / "archive.tar.gz"};
  EXPECT_EQ(free_download_path(folder, "archive.tar.gz", is_taken), folder / "archive.tar (1).gz");

  EXPECT_EQ(free_download_path(folder, "x", [](const auto&) { return true; }), std::nullopt)
      << "a folder where every name is taken gives no path rather than a loop";
}

}  // namespace
}  // namespace vexo::shell
