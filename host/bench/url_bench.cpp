// parse_http_url over the http and https inputs of the URL corpus (host/tests/url/corpus), in
// two groups: inputs whose host is plain ASCII, and inputs whose host needs converting by
// UTS #46. Beside each, ICU's UTS #46 alone converting the same hosts, set up as the parser
// sets it: what the conversion costs by itself. Rounds of the two alternate; each figure is the
// median of its rounds. Run: build/host/bench/url_bench [rounds]
#include <unicode/uidna.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "net/http/parse_http_url.hpp"
#include "url/percent_encode.hpp"

using Clock = std::chrono::steady_clock;

namespace {

struct Group {
  const char* name;
  std::vector<std::string> inputs;
  std::vector<std::string> hosts;  // each input's host as written, percent-decoded
};

// The input without tabs and newlines and without leading and trailing C0 controls and spaces,
// as the parser first reads it.
std::string cleaned(std::string_view input) {
  std::string out;
  for (char c : input)
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!out.empty() && blank(out.back())) out.pop_back();
  const auto first = std::find_if_not(out.begin(), out.end(), blank);
  return std::string(first, out.end());
}

// Enough of the authority rules for the corpus's http(s) inputs: slashes after the scheme,
// userinfo up to the last "@", a port after the last ":" outside brackets.
std::string host_of(const std::string& url) {
  std::size_t at = url.find(':') + 1;
  while (at < url.size() && (url[at] == '/' || url[at] == '\\')) ++at;
  std::string authority = url.substr(at, url.find_first_of("/\\?#", at) - at);
  if (const auto user = authority.rfind('@'); user != std::string::npos)
    authority.erase(0, user + 1);
  const auto bracket = authority.rfind(']');
  const auto colon = authority.rfind(':');
  if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket))
    authority.erase(colon);
  return vexo::url_detail::percent_decode(authority);
}

bool starts_with_prefix(std::string_view label) {
  return label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' &&
         label[2] == '-' && label[3] == '-';
}

bool needs_conversion(std::string_view host) {
  for (char c : host)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  for (std::size_t start = 0; start <= host.size();) {
    const auto dot = std::min(host.find('.', start), host.size());
    if (starts_with_prefix(host.substr(start, dot - start))) return true;
    start = dot + 1;
  }
  return false;
}

std::vector<Group> load_groups() {
  const auto path = std::filesystem::path(__FILE__).parent_path() / ".." / "tests" / "url" /
                    "corpus" / "corpus.json";
  std::ifstream file(path);
  if (!file) {
    std::fprintf(stderr, "url_bench: no corpus at %s\n", path.c_str());
    std::exit(1);
  }
  const auto corpus = nlohmann::json::parse(file);
  std::vector<Group> groups = {{"ASCII hosts", {}, {}}, {"hosts to convert", {}, {}}};
  for (const auto& entry : corpus["entries"]) {
    const auto input = entry["input"].get<std::string>();
    const auto url = cleaned(input);
    std::string scheme = url.substr(0, url.find(':'));
    for (char& c : scheme) c = static_cast<char>(c | 0x20);
    if (url.find(':') == std::string::npos || (scheme != "http" && scheme != "https")) continue;
    const auto host = host_of(url);
    Group& group = groups[needs_conversion(host) ? 1 : 0];
    group.inputs.push_back(input);
    group.hosts.push_back(host);
  }
  return groups;
}

struct IdnaCloser {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

[[gnu::noinline]] std::size_t run_parser(const Group& group, int passes) {
  std::size_t sink = 0;
  for (int pass = 0; pass < passes; ++pass)
    for (const auto& input : group.inputs) {
      const auto url = vexo::parse_http_url(input);
      sink += url ? url->host->size() : url.error().size();
    }
  return sink;
}

[[gnu::noinline]] std::size_t run_icu(const UIDNA* idna, const Group& group, int passes) {
  std::size_t sink = 0;
  std::string out(8192, '\0');
  for (int pass = 0; pass < passes; ++pass)
    for (const auto& host : group.hosts) {
      UIDNAInfo info = UIDNA_INFO_INITIALIZER;
      UErrorCode status = U_ZERO_ERROR;
      sink += uidna_nameToASCII_UTF8(idna, host.data(), static_cast<int32_t>(host.size()),
                                     out.data(), static_cast<int32_t>(out.size()), &info, &status);
      sink += info.errors;
    }
  return sink;
}

template <class Run>
double nanos_per_item(Run run, int passes, std::size_t items) {
  const auto start = Clock::now();
  const std::size_t sink = run(passes);
  const auto elapsed = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
  if (sink == 0) std::fprintf(stderr, "url_bench: nothing was done\n");
  return elapsed / (static_cast<double>(passes) * static_cast<double>(items));
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<UIDNA, IdnaCloser> idna(
      uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                          UIDNA_NONTRANSITIONAL_TO_UNICODE,
                      &status));
  if (U_FAILURE(status)) {
    std::fprintf(stderr, "url_bench: ICU's UTS #46 does not open: %s\n", u_errorName(status));
    return 1;
  }
  for (const Group& group : load_groups()) {
    const auto parser = [&](int passes) { return run_parser(group, passes); };
    const auto icu = [&](int passes) { return run_icu(idna.get(), group, passes); };
    // About 10 ms of parsing a round.
    const double once = nanos_per_item(parser, 1, group.inputs.size());
    const int passes =
        std::max(1, static_cast<int>(1e7 / (once * static_cast<double>(group.inputs.size()))));
    std::vector<double> ours, reference;
    for (int round = 0; round < rounds; ++round) {
      ours.push_back(nanos_per_item(parser, passes, group.inputs.size()));
      reference.push_back(nanos_per_item(icu, passes, group.hosts.size()));
    }
    const double ours_ns = median(ours), reference_ns = median(reference);
    std::printf(
        "parse_http_url, %-16s (%3zu inputs): %8.1f ns per URL; ICU UTS #46 alone on "
        "the hosts: %8.1f ns (%.2fx)\n",
        group.name, group.inputs.size(), ours_ns, reference_ns, ours_ns / reference_ns);
  }
  return 0;
}
