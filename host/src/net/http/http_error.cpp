/*
 * Builds a failure text in two steps: the kind selects a fixed phrase, then the URL, if there is
 * one, is appended in parentheses.
 */
#include "net/http/http_error.hpp"

namespace vexo {

std::string_view http_error_kind_text(HttpErrorKind kind) {
  switch (kind) {
    case HttpErrorKind::builder:
      return "builder error";
    case HttpErrorKind::request:
      return "error sending request";
    case HttpErrorKind::redirect:
      return "error following redirect";
    case HttpErrorKind::body:
      return "request or response body error";
    case HttpErrorKind::decode:
      return "error decoding response body";
  }
  return "error sending request";
}

std::string http_error_text(HttpErrorKind kind, std::string_view url) {
  std::string text(http_error_kind_text(kind));
  // An empty URL leaves the bare phrase, without empty parentheses after it.
  if (!url.empty()) {
    text += " for url (";
    text += url;
    text += ')';
  }
  return text;
}

}  // namespace vexo
