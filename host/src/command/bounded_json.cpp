#include "command/bounded_json.hpp"

#include <vector>

namespace vexo {
namespace {

using nlohmann::json;

// Builds the value from the reader's events, as the library's own builder does, and
// refuses to open a container beyond the bound.
class BoundedBuilder {
 public:
  BoundedBuilder(json& root, std::size_t max_depth) : root_(root), max_depth_(max_depth) {}

  bool null() { return add(nullptr); }
  bool boolean(bool value) { return add(value); }
  bool number_integer(json::number_integer_t value) { return add(value); }
  bool number_unsigned(json::number_unsigned_t value) { return add(value); }
  bool number_float(json::number_float_t value, const json::string_t&) { return add(value); }
  bool string(json::string_t& value) { return add(std::move(value)); }
  bool binary(json::binary_t& value) { return add(json::binary(std::move(value))); }

  bool start_object(std::size_t) { return open(json::value_t::object); }
  bool key(json::string_t& name) {
    member_ = &(*open_.back())[std::move(name)];
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(json::value_t::array); }
  bool end_array() { return close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    refusal = JsonRefusal::invalid;
    return false;
  }

  std::optional<JsonRefusal> refusal;

 private:
  // Where the next value goes: the root, the end of the open array, or the member just named.
  json* place(json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    json* container = open_.back();
    if (container->is_array()) {
      container->push_back(std::move(value));
      return &container->back();
    }
    *member_ = std::move(value);
    return member_;
  }

  template <class V>
  bool add(V&& value) {
    place(json(std::forward<V>(value)));
    return true;
  }

  bool open(json::value_t type) {
    if (open_.size() >= max_depth_) {
      refusal = JsonRefusal::too_deep;
      return false;
    }
    // Pointers into an array stay valid: nothing is added to it while a child is open.
    open_.push_back(place(json(type)));
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  json& root_;
  std::size_t max_depth_;
  std::vector<json*> open_;
  json* member_ = nullptr;
};

}  // namespace

BoundedJson read_bounded_json(std::string_view text, std::size_t max_depth) {
  BoundedJson out;
  BoundedBuilder builder(out.value, max_depth);
  bool complete = json::sax_parse(text, &builder, json::input_format_t::json, true);
  if (!complete) {
    out.refusal = builder.refusal.value_or(JsonRefusal::invalid);
    out.value = json(json::value_t::discarded);
  }
  return out;
}

}  // namespace vexo
