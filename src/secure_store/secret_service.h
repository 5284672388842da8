#pragma once
// The secure store's backend on the Secret Service (libsecret): one item per key, with the
// attributes service = the application identifier and account = the key.

#include "secure_store/store.h"

namespace vamoli::secure_store {

// The process-wide backend. Any thread; each call is a synchronous D-Bus round trip.
SecretBackend& secret_service_backend();

}  // namespace vamoli::secure_store
