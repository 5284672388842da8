#include "secure_store/commands.h"

#include "secure_store/secret_service.h"
#include "secure_store/store.h"

namespace vamoli::secure_store {

// The dispatcher runs these on the blocking pool: each is one synchronous round of D-Bus calls.

lib::Answer secret_get(lib::CommandCall& call) {
  auto secret = get_secret(secret_service_backend(), call.args.str("key"));
  if (!secret) return secret.error();
  if (!*secret) return Json(nullptr);
  return Json(std::move(**secret));
}

lib::Answer secret_set(lib::CommandCall& call) {
  auto stored = set_secret(secret_service_backend(), call.args.str("key"), call.args.str("value"));
  if (!stored) return stored.error();
  return Json(nullptr);
}

lib::Answer secret_delete(lib::CommandCall& call) {
  auto deleted = delete_secret(secret_service_backend(), call.args.str("key"));
  if (!deleted) return deleted.error();
  return Json(nullptr);
}

}  // namespace vamoli::secure_store
