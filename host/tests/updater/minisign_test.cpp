// Signature checks of downloaded updates: files made by the minisign tool itself verify in
// both forms, and every change to the file, the key or the signed comment is refused.
#include "shell/updater/minisign.hpp"

#include <gtest/gtest.h>

#include "support/minisign_signer.hpp"

namespace vexo::shell {
namespace {

// Made once with minisign 0.11 (`-G -W`, then `-S` and `-S -l`); the secret key was thrown away.
constexpr std::string_view kToolKey =
    "untrusted comment: minisign public key 99FB021F9C1985F3\n"
    "RWTzhRmcHwL7mWgAGfuxHooUh5UvVwnDs5Yx0ILqBCSFUWx5yNoAei/1\n";
// The signatures cover these exact bytes, the final newline included.
constexpr std::string_view kToolFile = "vexo chat 0.4.0 for linux-x86_64\n";
// The prehashed form signs a hash of the file; the legacy form below signs the file itself. Both
// come from the same key.
constexpr std::string_view kToolPrehashed =
    "untrusted comment: signature from minisign secret key\n"
    "RUTzhRmcHwL7mczCAJzxxTMJ0WA7ki/"
    "1EoiQ6gqkJ6FqiamTTlMSq08e90WDAlanYNDdzPOzonrEsCkPgLJ1G5ChtsfEYAeEfwU=\n"
    "trusted comment: timestamp:1750000000\tfile:artefact.bin\thashed\n"
    "Qqnqyj/kViD+TPI2Gn0zfRaj/AUXpnboGi6smPgk1Cb+3bzi41GdBHInTgI4ZvSNq8RUoYJ18tfuDT/SI9CVAw==\n";
constexpr std::string_view kToolLegacy =
    "untrusted comment: signature from minisign secret key\n"
    "RWTzhRmcHwL7mYF3yKsF8DIR+3CKDd1EePo4T6qhtYV8o0Zz2eoEdo6coDkXek/"
    "Yj1jeXPYN83MQgEOIBw+tsm3d4EJ7nbcuqQ8=\n"
    "trusted comment: timestamp:1750000000\tfile:artefact.bin\n"
    "rFneNtFje2oAMZnEtZ5CNyCh1hazTSTw9PW3knJmd9cYNoUvjlcbOPc8bKM2Sl8TC73FdCt7bSja5L5rvT4zDQ==\n";

// Goes through key, signature and verification in that order and returns the first failure, so the
// error text tells which stage refused.
Result<void> check(std::string_view key_text, std::string_view signature_text,
                   std::string_view data) {
  auto key = parse_minisign_key(key_text);
  if (!key) return fail(key.error());
  auto signature = parse_minisign_signature(signature_text);
  if (!signature) return fail(signature.error());
  return verify_minisign(*key, *signature, data);
}

TEST(Minisign, FilesMadeByTheToolVerify) {
  auto key = parse_minisign_key(kToolKey);
  ASSERT_TRUE(key) << key.error();
  // The id read from the key bytes must match the one the tool printed in the comment line.
  EXPECT_EQ(minisign_key_id_text(key->key_id), "99FB021F9C1985F3");
  for (auto text : {kToolPrehashed, kToolLegacy}) {
    auto signature = parse_minisign_signature(text);
    ASSERT_TRUE(signature) << signature.error();
    EXPECT_EQ(signature->prehashed, text == kToolPrehashed);
    auto verified = verify_minisign(*key, *signature, kToolFile);
    EXPECT_TRUE(verified) << verified.error();
    // One byte more, one byte changed, one byte less.
    std::string changed(kToolFile);
    // Keeps the length, so only the content can give this change away.
    changed[0] = 'V';
    for (std::string data :
         {std::string(kToolFile) + "x", changed, std::string(kToolFile.substr(1))})
      EXPECT_EQ(verify_minisign(*key, *signature, data).error(),
                "the update's signature does not match the downloaded file");
  }
}

TEST(Minisign, TheBase64FormOfTheKeyReadsTheSame) {
  auto direct = parse_minisign_key(kToolKey);
  // The wrapped form is the base64 of the whole key file, comment line included, and not just of
  // its key line.
  auto wrapped = parse_minisign_key_base64(testing::base64(kToolKey));
  ASSERT_TRUE(direct && wrapped);
  EXPECT_EQ(direct->public_key, wrapped->public_key);
  EXPECT_EQ(direct->key_id, wrapped->key_id);
  EXPECT_FALSE(parse_minisign_key_base64("not base64!"));
}

TEST(Minisign, AnotherKeyOrAnAlteredCommentIsRefused) {
  testing::MinisignSigner ours, theirs;
  const std::string data = "the new program";
  for (bool prehashed : {true, false}) {
    SCOPED_TRACE(prehashed ? "prehashed" : "plain");
    EXPECT_TRUE(check(ours.public_key_file(), ours.sign(data, prehashed), data));
    auto other = check(ours.public_key_file(), theirs.sign(data, prehashed), data);
    // Only the start is compared, as the message may go on with details that differ between the
    // random keys of each run.
    EXPECT_TRUE(other.error().starts_with("the update is signed with another key"))
        << other.error();

    std::string comment_changed = ours.sign(data, prehashed, "timestamp:1\tfile:a");
    // The file signature stays valid, so the refusal can come only from the global signature,
    // which covers the trusted comment. The new text has the same length as the old.
    comment_changed.replace(comment_changed.find("file:a"), 6, "file:b");
    EXPECT_EQ(check(ours.public_key_file(), comment_changed, data).error(),
              "the update's signature has a trusted comment that was not signed");
  }
  // The tool's signature under a key with the same id but other key bytes.
  std::string forged_key(kToolKey);
  auto line = forged_key.find('\n') + 1;
  // Four base64 characters hold three bytes, so character 20 starts at byte 15. The algorithm
  // takes 2 bytes and the key id 8, which puts the change inside the public key. The 'H' here
  // becomes 'A'; an 'A' would become 'B', so the character always changes.
  forged_key[line + 20] = forged_key[line + 20] == 'A' ? 'B' : 'A';
  EXPECT_FALSE(check(forged_key, kToolPrehashed, kToolFile));
}

TEST(Minisign, MalformedFilesAreRefused) {
  const std::string good(kToolPrehashed);
  // Returns the good signature without the line of the given number, counted from 0. The text must
  // end with a newline: without one, find gives npos, end wraps to 0 and the loop starts over.
  auto lines = [&](int drop) {
    std::string out;
    std::size_t start = 0;
    for (int i = 0; start < good.size(); ++i) {
      auto end = good.find('\n', start) + 1;
      if (i != drop) out += good.substr(start, end - start);
      start = end;
    }
    return out;
  };
  std::string wrong_algorithm = good;
  wrong_algorithm.replace(wrong_algorithm.find("RUTz"), 4, "RXTz");  // "E\x5c..." is neither form
  const std::string cases[] = {
      "",
      lines(0),  // no untrusted comment
      lines(2),  // no trusted comment
      lines(3),  // no global signature
      wrong_algorithm,
      good.substr(0, good.size() - 10),  // a cut global signature
  };
  // Whatever is malformed, the caller gets one and the same text.
  for (const auto& text : cases)
    EXPECT_EQ(parse_minisign_signature(text).error(),
              "the update's signature is not a minisign signature")
        << text;
  // The first line of the key takes 56 characters with its newline, so a cut at 60 leaves four
  // characters of the key line. The last case is as short but has a comment of its own.
  for (std::string_view key : {std::string_view(""), kToolKey.substr(0, 60),
                               std::string_view("untrusted comment: x\nRUTz\n")})
    EXPECT_FALSE(parse_minisign_key(key)) << key;
  // Windows line ends read the same.
  std::string crlf;
  for (char c : good) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_TRUE(check(kToolKey, crlf, kToolFile));
}

}  // namespace
}  // namespace vexo::shell
