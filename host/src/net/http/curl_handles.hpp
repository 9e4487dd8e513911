/*
 * Ties libcurl's easy handles, multi handles and string lists to C++ owners, so each is released
 * when its owner goes.
 */
#pragma once
// Owning wrappers for libcurl's handles.
#include <curl/curl.h>

#include <memory>

namespace vexo {

struct CurlEasyCleanup {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct CurlMultiCleanup {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

using CurlEasy = std::unique_ptr<CURL, CurlEasyCleanup>;
using CurlMulti = std::unique_ptr<CURLM, CurlMultiCleanup>;

// A curl string list, freed with its owner.
class CurlList {
 public:
  CurlList() = default;
  // A copy would share the nodes and free them twice.
  CurlList(const CurlList&) = delete;
  CurlList& operator=(const CurlList&) = delete;
  ~CurlList() { reset(); }

  void append(const char* text) {
    // On failure libcurl returns null and leaves the old list intact, so the head is replaced only
    // on success.
    if (curl_slist* grown = curl_slist_append(head_, text)) head_ = grown;
  }
  void reset() {
    curl_slist_free_all(head_);
    // Null marks the list empty, which makes another reset or the destructor harmless.
    head_ = nullptr;
  }
  curl_slist* get() const { return head_; }
  explicit operator bool() const { return head_ != nullptr; }

 private:
  curl_slist* head_ = nullptr;
};

}  // namespace vexo
