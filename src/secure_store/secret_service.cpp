#include "secure_store/secret_service.h"

#include <libsecret/secret.h>

#include <memory>
#include <mutex>

namespace vamoli::secure_store {

namespace {

constexpr const char* kService = "app.vamoligraduella.uploader";

const SecretSchema* schema() {
  // Items are matched by their two attributes alone, so that an item is found whatever tool wrote it.
  static const SecretSchema value = {
      kService,
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
  };
  return &value;
}

template <auto Free>
struct Freer {
  void operator()(auto* p) const noexcept { Free(p); }
};
using ErrorPtr = std::unique_ptr<GError, Freer<&g_error_free>>;
using ValuePtr = std::unique_ptr<SecretValue, Freer<&secret_value_unref>>;
using TablePtr = std::unique_ptr<GHashTable, Freer<&g_hash_table_unref>>;

struct ObjectUnref {
  void operator()(gpointer p) const noexcept { g_object_unref(p); }
};
using ServicePtr = std::unique_ptr<SecretService, ObjectUnref>;

Error cause(GError* raw) {
  ErrorPtr error(raw);
  return Error{error ? error->message : "unknown error"};
}

TablePtr attributes(const std::string& key) {
  TablePtr table(g_hash_table_new(g_str_hash, g_str_equal));
  // The table borrows the texts; they outlive every call that uses it.
  g_hash_table_insert(table.get(), const_cast<char*>("service"), const_cast<char*>(kService));
  g_hash_table_insert(table.get(), const_cast<char*>("account"), const_cast<char*>(key.c_str()));
  return table;
}

class SecretServiceBackend final : public SecretBackend {
 public:
  Result<void> open() override {
    auto service = connect();
    if (!service) return service.error();
    return success();
  }

  Result<std::optional<std::string>> read(const std::string& key) override {
    auto service = connect();
    if (!service) return service.error();
    GError* error = nullptr;
    ValuePtr value(secret_service_lookup_sync(service->get(), schema(), attributes(key).get(), nullptr, &error));
    if (error != nullptr) return cause(error);
    if (!value) return std::optional<std::string>{};
    gsize length = 0;
    const gchar* data = secret_value_get(value.get(), &length);
    return std::optional<std::string>{std::string(data, length)};
  }

  Result<void> write(const std::string& key, std::string_view data) override {
    auto service = connect();
    if (!service) return service.error();
    ValuePtr value(secret_value_new(data.data(), static_cast<gssize>(data.size()), "text/plain"));
    // The label names the key only: a value never appears outside the item's secret.
    const std::string label = "Vamoli Uploader: " + key;
    GError* error = nullptr;
    if (!secret_service_store_sync(service->get(), schema(), attributes(key).get(), SECRET_COLLECTION_DEFAULT,
                                   label.c_str(), value.get(), nullptr, &error))
      return cause(error);
    return success();
  }

  Result<bool> erase(const std::string& key) override {
    auto service = connect();
    if (!service) return service.error();
    GError* error = nullptr;
    const gboolean removed = secret_service_clear_sync(service->get(), schema(), attributes(key).get(), nullptr, &error);
    if (error != nullptr) return cause(error);
    return removed != FALSE;
  }

 private:
  // libsecret keeps the one service proxy of the process and hands out references to it; a
  // failed connection is tried again on the next call.
  static Result<ServicePtr> connect() {
    GError* error = nullptr;
    ServicePtr service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error));
    if (!service) return cause(error);
    return service;
  }
};

}  // namespace

SecretBackend& secret_service_backend() {
  static SecretServiceBackend backend;
  return backend;
}

}  // namespace vamoli::secure_store
