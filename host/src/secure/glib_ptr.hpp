#pragma once
// Owning handles for the GLib and libsecret objects the store works with.
#include <libsecret/secret.h>

#include <memory>
#include <utility>

namespace vexo::secure {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct GHashTableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct SecretValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
struct ObjectListFree {
  void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};

template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;
using GHashTablePtr = std::unique_ptr<GHashTable, GHashTableUnref>;
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;
using ObjectListPtr = std::unique_ptr<GList, ObjectListFree>;

// Collects a GError from a call: call(..., out.slot()), then test out.
class ErrorSlot {
 public:
  GError** slot() { return &raw_; }
  GErrorPtr take() { return GErrorPtr(std::exchange(raw_, nullptr)); }
  explicit operator bool() const { return raw_ != nullptr; }
  ~ErrorSlot() {
    if (raw_) g_error_free(raw_);
  }

 private:
  GError* raw_ = nullptr;
};

}  // namespace vexo::secure
