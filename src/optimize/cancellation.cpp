/*
 * Keeps a process-wide set of cancelled job ids, guarded by one mutex. Cancelling adds an id,
 * checking reports its presence as an error, and forgetting removes it. Until it is forgotten an
 * id stays cancelled, so a later job with the same id would be stopped too.
 */
#include "optimize/cancellation.h"

#include <mutex>
#include <set>
#include <system_error>

namespace vamoli::optimize {

namespace {

struct CancelledJobs {
  std::mutex mutex;
  std::set<std::string, std::less<>> ids;
};

CancelledJobs& cancelled_jobs() {
  static CancelledJobs jobs;
  return jobs;
}

// std::mutex has no poisoned state; a lock that cannot be taken at all is the one failure left.
std::optional<std::unique_lock<std::mutex>> lock_jobs() {
  try {
    return std::unique_lock(cancelled_jobs().mutex);
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

}  // namespace

Result<void> cancel_job(const std::string& job_id) {
  auto lock = lock_jobs();
  if (!lock) return Error{"Falha ao registrar o cancelamento."};
  cancelled_jobs().ids.insert(job_id);
  return success();
}

Result<void> check_cancelled(const std::optional<std::string>& job_id) {
  // A job without an id cannot be cancelled, so the lock is not needed.
  if (!job_id) return success();
  auto lock = lock_jobs();
  if (!lock) return Error{"Falha ao consultar o cancelamento."};
  if (cancelled_jobs().ids.contains(*job_id)) return Error{"Otimização cancelada"};
  return success();
}

void forget_job(const std::string& job_id) {
  auto lock = lock_jobs();
  // Erasing an id that was never cancelled does nothing.
  if (lock) cancelled_jobs().ids.erase(job_id);
}

}  // namespace vamoli::optimize
