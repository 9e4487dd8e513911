// The WHATWG basic URL parser (without state override: this system only parses whole
// URLs), written as the standard's state machine over code points.
#include <cstdint>
#include <limits>

#include "url/host_parser.hpp"
#include "url/percent_encode.hpp"
#include "url/special_scheme.hpp"
#include "url/url.hpp"
#include "url/url_failure.hpp"
#include "url/utf8.hpp"

namespace vexo {
namespace {

using url_detail::EncodeSet;

// Lies above U+10FFFF, so it cannot be mistaken for a real code point.
constexpr char32_t kEof = 0xFFFFFFFF;
constexpr std::uint64_t kMaxLength = std::numeric_limits<std::uint32_t>::max();

Error failure(UrlFailure why) { return fail(std::string(url_failure_text(why))); }

bool is_ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
char32_t ascii_lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

bool is_windows_drive_letter(std::u32string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) &&
         (s[1] == ':' || s[1] == '|');
}
// The path state rewrites "C|" to "C:" in the first segment of a file URL, so code that looks at
// stored paths tests for this form only.
bool is_normalized_windows_drive_letter(std::string_view s) {
  return is_windows_drive_letter(s) && s[1] == ':';
}
// The letter must fill a whole segment: "C:" and "C:/x" match, "C:x" does not.
bool starts_with_windows_drive_letter(std::u32string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char32_t third = s[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

// Only a is lowered, so b must be passed in lower case.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(static_cast<unsigned char>(a[i])) != static_cast<unsigned char>(b[i]))
      return false;
  return true;
}
bool is_single_dot_segment(std::string_view s) {
  return s == "." || equals_ignoring_case(s, "%2e");
}
// Segments are compared in their escaped form, since the path set leaves '%' and '.' alone; "%2E."
// therefore counts as "..".
bool is_double_dot_segment(std::string_view s) {
  return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
         equals_ignoring_case(s, "%2e%2e");
}

// Leading and trailing C0 controls and spaces go, and every tab and newline inside.
std::u32string clean_input(std::u32string_view input) {
  std::size_t start = 0;
  std::size_t end = input.size();
  while (start < end && input[start] <= 0x20) ++start;
  while (end > start && input[end - 1] <= 0x20) --end;
  // Dropping tabs and newlines before parsing keeps buffer_ and input_ in step, which the rewind
  // in the authority state depends on.
  std::u32string out;
  out.reserve(end - start);
  for (std::size_t i = start; i < end; ++i)
    if (input[i] != '\t' && input[i] != '\n' && input[i] != '\r') out.push_back(input[i]);
  return out;
}

enum class State {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

// Holds one parse: run calls step until the input is used up, and step fills url_ while moving
// state_ and pointer_. base_ is not owned and must outlive run; it may be null. run moves url_
// out, so a Parser serves for a single run.
class Parser {
 public:
  Parser(std::u32string input, const Url* base) : input_(std::move(input)), base_(base) {}

  Result<Url> run() {
    for (;;) {
      if (auto stop = step(); stop) return std::move(*stop);
      // The test comes after step, so the state also gets a turn at kEof, where a pending host,
      // port or path segment is finished. A state that steps back there gets its successor a turn
      // at kEof too.
      if (pointer_ >= static_cast<std::ptrdiff_t>(input_.size())) break;
      ++pointer_;
    }
    return std::move(url_);
  }

 private:
  char32_t c() const { return at(pointer_); }
  // The index is signed because pointer_ may briefly be -1 before run advances it.
  char32_t at(std::ptrdiff_t i) const {
    return i >= 0 && i < static_cast<std::ptrdiff_t>(input_.size()) ? input_[i] : kEof;
  }
  // Depends on url_.scheme, so a state must set the scheme before it asks this or is_slash.
  bool special() const { return url_detail::is_special_scheme(url_.scheme); }
  bool is_slash(char32_t ch) const { return ch == '/' || (special() && ch == '\\'); }

  void shorten_path() {
    auto& path = url_.path;
    if (url_.scheme == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0]))
      return;
    if (!path.empty()) path.pop_back();
  }

  void take_base_authority() {
    url_.username = base_->username;
    url_.password = base_->password;
    url_.host = base_->host;
    url_.host_kind = base_->host_kind;
    url_.port = base_->port;
  }

  // One turn of the state machine; a value ends the parse with it.
  std::optional<Result<Url>> step() {
    const char32_t ch = c();
    switch (state_) {
      case State::scheme_start:
        if (is_ascii_alpha(ch)) {
          buffer_.push_back(ascii_lower(ch));
          state_ = State::scheme;
        } else {
          state_ = State::no_scheme;
          // Stepping back cancels the advance in run, so the next state sees this same code point.
          // The other states use --pointer_ in the same way.
          --pointer_;
        }
        return std::nullopt;

      case State::scheme:
        if (is_ascii_alpha(ch) || is_ascii_digit(ch) || ch == '+' || ch == '-' || ch == '.') {
          buffer_.push_back(ascii_lower(ch));
        } else if (ch == ':') {
          url_.scheme = url_detail::encode_utf8(buffer_);
          buffer_.clear();
          // Tested before the special cases because file is special too but has states of its own.
          if (url_.scheme == "file") {
            state_ = State::file;
          } else if (special() && base_ && base_->scheme == url_.scheme) {
            state_ = State::special_relative_or_authority;
          } else if (special()) {
            state_ = State::special_authority_slashes;
          } else if (at(pointer_ + 1) == '/') {
            state_ = State::path_or_authority;
            ++pointer_;
          } else {
            url_.has_opaque_path = true;
            // The opaque_path state appends to path[0], so that item has to exist even if nothing
            // follows the colon.
            url_.path.assign(1, std::string());
            state_ = State::opaque_path;
          }
        } else {
          buffer_.clear();
          state_ = State::no_scheme;
          // This was no scheme after all, so start again: run advances to 0 and the input is read
          // from the beginning as a relative reference. Clearing buffer_ matters, as later states
          // fill it again.
          pointer_ = -1;
        }
        return std::nullopt;

      case State::no_scheme:
        if (!base_) return Result<Url>(failure(UrlFailure::relative_without_base));
        // An opaque path has no segments to resolve against, so only a new fragment can be applied
        // to such a base.
        if (base_->has_opaque_path && ch != '#')
          return Result<Url>(failure(UrlFailure::relative_with_opaque_base));
        if (base_->has_opaque_path) {
          url_.scheme = base_->scheme;
          url_.path = base_->path;
          url_.has_opaque_path = true;
          url_.query = base_->query;
          url_.fragment = std::string();
          state_ = State::fragment;
        } else {
          // A file base goes through the file state, which handles drive letters and sets the
          // scheme itself.
          state_ = base_->scheme != "file" ? State::relative : State::file;
          --pointer_;
        }
        return std::nullopt;

      case State::special_relative_or_authority:
        if (ch == '/' && at(pointer_ + 1) == '/') {
          state_ = State::special_authority_ignore_slashes;
          ++pointer_;
        } else {
          state_ = State::relative;
          --pointer_;
        }
        return std::nullopt;

      case State::path_or_authority:
        if (ch == '/') {
          state_ = State::authority;
        } else {
          state_ = State::path;
          --pointer_;
        }
        return std::nullopt;

      case State::relative:
        // Must come before is_slash, which takes a backslash as a slash only when the scheme is
        // special.
        url_.scheme = base_->scheme;
        if (is_slash(ch)) {
          state_ = State::relative_slash;
        } else {
          take_base_authority();
          url_.path = base_->path;
          url_.query = base_->query;
          if (ch == '?') {
            url_.query = std::string();
            state_ = State::query;
          } else if (ch == '#') {
            url_.fragment = std::string();
            state_ = State::fragment;
          } else if (ch != kEof) {
            // Anything but a query or fragment replaces the last segment: "c" on a base path of
            // "/a/b" first leaves "/a", then becomes "/a/c". With empty input the base's path and
            // query stay.
            url_.query.reset();
            shorten_path();
            state_ = State::path;
            --pointer_;
          }
        }
        return std::nullopt;

      case State::relative_slash:
        if (special() && (ch == '/' || ch == '\\')) {
          state_ = State::special_authority_ignore_slashes;
        } else if (ch == '/') {
          state_ = State::authority;
        } else {
          // A single slash keeps the base's authority but not its path, which is still empty here.
          take_base_authority();
          state_ = State::path;
          --pointer_;
        }
        return std::nullopt;

      case State::special_authority_slashes:
        state_ = State::special_authority_ignore_slashes;
        // Both branches lead to the same state, so a special URL with missing slashes, such as
        // "http:h", still gets a host.
        if (ch == '/' && at(pointer_ + 1) == '/')
          ++pointer_;
        else
          --pointer_;
        return std::nullopt;

      case State::special_authority_ignore_slashes:
        if (ch != '/' && ch != '\\') {
          state_ = State::authority;
          --pointer_;
        }
        return std::nullopt;

      case State::authority:
        if (ch == '@') {
          // An earlier '@' turned out to belong to the credentials, so it is put back in escaped
          // form. "a@b@h" gives the username "a%40b"; the set leaves the '%' as it is.
          if (at_sign_seen_) buffer_.insert(0, U"%40");
          at_sign_seen_ = true;
          for (char32_t cp : buffer_) {
            // Only the first colon separates username from password; later ones are escaped, so
            // "u:p:q" has the password "p%3Aq". The flag is a field so that it survives a further
            // '@'.
            if (cp == ':' && !password_token_seen_) {
              password_token_seen_ = true;
              continue;
            }
            url_detail::append_percent_encoded(password_token_seen_ ? url_.password : url_.username,
                                               cp, EncodeSet::userinfo);
          }
          buffer_.clear();
        } else if (ch == kEof || ch == '?' || ch == '#' || is_slash(ch)) {
          // Credentials must be followed by a host, whatever the scheme.
          if (at_sign_seen_ && buffer_.empty()) return Result<Url>(failure(UrlFailure::empty_host));
          pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
          buffer_.clear();
          state_ = State::host;
        } else {
          buffer_.push_back(ch);
        }
        return std::nullopt;

      case State::host:
        // Colons inside brackets belong to an IPv6 address and do not start a port.
        if (ch == ':' && !inside_brackets_) {
          if (buffer_.empty()) return Result<Url>(failure(UrlFailure::empty_host));
          if (auto error = set_host(); error) return error;
          state_ = State::port;
        } else if (ch == kEof || ch == '?' || ch == '#' || is_slash(ch)) {
          --pointer_;
          if (special() && buffer_.empty()) return Result<Url>(failure(UrlFailure::empty_host));
          if (auto error = set_host(); error) return error;
          state_ = State::path_start;
        } else {
          if (ch == '[') inside_brackets_ = true;
          if (ch == ']') inside_brackets_ = false;
          buffer_.push_back(ch);
        }
        return std::nullopt;

      case State::port:
        if (is_ascii_digit(ch)) {
          buffer_.push_back(ch);
        } else if (ch == kEof || ch == '?' || ch == '#' || is_slash(ch)) {
          if (!buffer_.empty()) {
            std::uint32_t port = 0;
            for (char32_t digit : buffer_) {
              port = port * 10 + (digit - '0');
              // Checked after each digit, so a long run of digits is refused before the 32-bit
              // value could wrap. Leading zeros do no harm.
              if (port > 65535) return Result<Url>(failure(UrlFailure::invalid_port));
            }
            if (url_detail::default_port(url_.scheme) == static_cast<int>(port))
              url_.port.reset();
            else
              url_.port = static_cast<std::uint16_t>(port);
            buffer_.clear();
          }
          state_ = State::path_start;
          --pointer_;
        } else {
          return Result<Url>(failure(UrlFailure::invalid_port));
        }
        return std::nullopt;

      case State::file:
        url_.scheme = "file";
        url_.host = std::string();
        url_.host_kind = HostKind::empty;
        if (ch == '/' || ch == '\\') {
          state_ = State::file_slash;
        } else if (base_ && base_->scheme == "file") {
          url_.host = base_->host;
          url_.host_kind = base_->host_kind;
          url_.path = base_->path;
          url_.query = base_->query;
          if (ch == '?') {
            url_.query = std::string();
            state_ = State::query;
          } else if (ch == '#') {
            url_.fragment = std::string();
            state_ = State::fragment;
          } else if (ch != kEof) {
            url_.query.reset();
            // A reference that starts with a drive letter replaces the base path altogether
            // instead of being joined to it.
            if (!starts_with_windows_drive_letter(std::u32string_view(input_).substr(pointer_)))
              shorten_path();
            else
              url_.path.clear();
            state_ = State::path;
            --pointer_;
          }
        } else {
          state_ = State::path;
          --pointer_;
        }
        return std::nullopt;

      case State::file_slash:
        if (ch == '/' || ch == '\\') {
          state_ = State::file_host;
        } else {
          if (base_ && base_->scheme == "file") {
            url_.host = base_->host;
            url_.host_kind = base_->host_kind;
            if (!starts_with_windows_drive_letter(std::u32string_view(input_).substr(pointer_)) &&
                !base_->path.empty() && is_normalized_windows_drive_letter(base_->path[0]))
              url_.path.push_back(base_->path[0]);
          }
          state_ = State::path;
          --pointer_;
        }
        return std::nullopt;

      case State::file_host:
        if (ch == kEof || ch == '/' || ch == '\\' || ch == '?' || ch == '#') {
          --pointer_;
          if (is_windows_drive_letter(buffer_)) {
            // The "host" was a drive letter: it becomes the first path segment.
            path_buffer_ = url_detail::encode_utf8(buffer_);
            buffer_.clear();
            state_ = State::path;
          } else if (buffer_.empty()) {
            url_.host = std::string();
            url_.host_kind = HostKind::empty;
            state_ = State::path_start;
          } else {
            if (auto error = set_host(); error) return error;
            // Compared after parsing, so escaped spellings of the name match as well.
            if (url_.host == "localhost") {
              url_.host = std::string();
              url_.host_kind = HostKind::empty;
            }
            state_ = State::path_start;
          }
        } else {
          buffer_.push_back(ch);
        }
        return std::nullopt;

      case State::path_start:
        if (special()) {
          state_ = State::path;
          if (ch != '/' && ch != '\\') --pointer_;
        } else if (ch == '?') {
          url_.query = std::string();
          state_ = State::query;
        } else if (ch == '#') {
          url_.fragment = std::string();
          state_ = State::fragment;
        } else if (ch != kEof) {
          state_ = State::path;
          if (ch != '/') --pointer_;
        }
        return std::nullopt;

      case State::path:
        if (ch == kEof || is_slash(ch) || ch == '?' || ch == '#') {
          const bool slash = is_slash(ch);
          if (is_double_dot_segment(path_buffer_)) {
            shorten_path();
            // A dot segment at the very end leaves an empty segment, which keeps the trailing
            // slash: "/a/b/.." gives "/a/" and "/a/." gives "/a/".
            if (!slash) url_.path.emplace_back();
          } else if (is_single_dot_segment(path_buffer_)) {
            if (!slash) url_.path.emplace_back();
          } else {
            // Only the first segment of a file path can be a drive letter, and "C|" is stored as
            // "C:" so that later comparisons need one form.
            if (url_.scheme == "file" && url_.path.empty() &&
                is_windows_drive_letter(std::string_view(path_buffer_)))
              path_buffer_[1] = ':';
            url_.path.push_back(std::move(path_buffer_));
          }
          // A moved-from string has no guaranteed content, and the dot cases do not move it at
          // all, so it is emptied before the next segment.
          path_buffer_.clear();
          if (ch == '?') {
            url_.query = std::string();
            state_ = State::query;
          } else if (ch == '#') {
            url_.fragment = std::string();
            state_ = State::fragment;
          }
        } else {
          url_detail::append_percent_encoded(path_buffer_, ch, EncodeSet::path);
        }
        return std::nullopt;

      case State::opaque_path:
        if (ch == '?') {
          url_.query = std::string();
          state_ = State::query;
        } else if (ch == '#') {
          url_.fragment = std::string();
          state_ = State::fragment;
        } else if (ch != kEof) {
          url_detail::append_percent_encoded(url_.path[0], ch, EncodeSet::c0_control);
        }
        return std::nullopt;

      case State::query:
        if (ch == '#') {
          url_.fragment = std::string();
          state_ = State::fragment;
        } else if (ch != kEof) {
          // A special URL also escapes the apostrophe in its query. The states that lead here have
          // already set url_.query, so the dereference is valid.
          url_detail::append_percent_encoded(
              *url_.query, ch, special() ? EncodeSet::special_query : EncodeSet::query);
        }
        return std::nullopt;

      case State::fragment:
        if (ch != kEof) url_detail::append_percent_encoded(*url_.fragment, ch, EncodeSet::fragment);
        return std::nullopt;
    }
    return std::nullopt;
  }

  // Parses buffer_ as the host; a returned value is the failure for step to pass on. On success
  // buffer_ is emptied, since the port state collects its digits there.
  std::optional<Result<Url>> set_host() {
    auto host = url_detail::parse_host(buffer_, !special());
    if (!host) return Result<Url>(Error{host.error()});
    url_.host = std::move(host->serialised);
    url_.host_kind = host->kind;
    buffer_.clear();
    return std::nullopt;
  }

  std::u32string input_;
  const Url* base_;
  // Index of the current code point; it reaches input_.size() for the turn at the end.
  std::ptrdiff_t pointer_ = 0;
  State state_ = State::scheme_start;
  // Raw code points of the scheme, credentials, host or port being collected, one at a time.
  std::u32string buffer_;
  // The current path segment, already percent-encoded; a drive letter found in the file_host state
  // is handed over through it.
  std::string path_buffer_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
  Url url_;
};

std::uint64_t serialised_length(const Url& url) {
  // The 16 covers the punctuation and port that href adds: at most 8 separators and 5 digits. The
  // sum may come out slightly high, never low.
  std::uint64_t length = url.scheme.size() + url.username.size() + url.password.size() + 16;
  if (url.host) length += url.host->size();
  for (const auto& segment : url.path) length += segment.size() + 1;
  if (url.query) length += url.query->size();
  if (url.fragment) length += url.fragment->size();
  return length;
}

}  // namespace

Result<Url> parse_url(std::string_view input, const Url* base) {
  // Refuses oversized input before decoding, which spends four bytes on each code point.
  if (input.size() > kMaxLength) return failure(UrlFailure::too_long);
  Parser parser(clean_input(url_detail::decode_utf8(input)), base);
  auto url = parser.run();
  // Percent-encoding can triple an input that was near the limit.
  if (url && serialised_length(*url) > kMaxLength) return failure(UrlFailure::too_long);
  return url;
}

}  // namespace vexo
