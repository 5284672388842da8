#pragma once
// The process-wide set of cancelled optimiser jobs. Any thread; each call holds the set's lock
// only briefly.

#include <optional>
#include <string>

#include "framework/result.h"

namespace vamoli::optimize {

// Marks the id (exactly as given, blanks included) as cancelled.
Result<void> cancel_job(const std::string& job_id);
// "Otimização cancelada" when the job's id is in the set; nothing without an id.
Result<void> check_cancelled(const std::optional<std::string>& job_id);
// Takes the id out of the set when its job has ended.
void forget_job(const std::string& job_id);

}  // namespace vamoli::optimize
