/*
 * Offers the page four commands that find a newer version, download its package and put it in
 * place of the program. The main thread copies what is needed into a Job and a worker does the
 * slow part, answering through the job's responder. All commands share one State: a check stores
 * its offer under a new rid, a download attaches the package to that entry, and an installation
 * uses the entry up. A download or installation must first claim the single busy slot and release
 * it afterwards. The page receives fixed error texts, while the reasons go to stderr.
 */
#include "framework/plugins/updater.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "framework/executable.h"
#include "framework/plugins/args.h"
#include "framework/runtime.h"
#include "framework/text.h"
#include "framework/update/install.h"
#include "framework/update/semver.h"

namespace vamoli::fw::plugins {

namespace {

using namespace update;
using Clock = std::chrono::steady_clock;

// Updates found by check, by rid, with their verified package once downloaded.
struct Held {
  Offer offer;
  // Empty until a download has succeeded; run_install takes an empty path as "not downloaded".
  std::filesystem::path package;
};

// The mutex guards held, next_rid, busy and installed_version. The options are set before the
// commands exist and don't change afterwards, so make_job reads them without the lock.
struct State {
  UpdaterOptions options;
  std::mutex mutex;
  std::map<std::uint64_t, Held> held;
  // Rids only grow, so the first key of the ordered map is the oldest offer.
  std::uint64_t next_rid = 1;
  bool busy = false;                  // one download or installation at a time, for every window
  std::string installed_version;      // what this process put in place, until it restarts
};

// With eight offers held under rids 1 to 8, a check that stores rid 9 drops rid 1 and its package;
// a later install of rid 1 is refused as unknown.
constexpr std::size_t kHeldMax = 8;

void log_failure(const char* what, const std::string& reason) {
  std::fprintf(stderr, "vamoli: %s: %s\n", what, reason.c_str());
}

// Best effort: the error_code overload keeps a missing or undeletable file from throwing, and an
// empty path is skipped.
void remove_file(const std::filesystem::path& path) {
  std::error_code ignored;
  if (!path.empty()) std::filesystem::remove(path, ignored);
}

// Everything a worker needs, read on the main thread.
struct Job {
  std::shared_ptr<State> state;
  UpdateSettings settings;
  std::string current_version;
  std::filesystem::path program;
  std::filesystem::path staging_dir;
  std::shared_ptr<Responder> responder;
};

// Each option left empty is filled from the running application. The result holds copies and
// shared pointers, so the worker needs neither the request nor the app.
Job make_job(const std::shared_ptr<State>& state, InvokeRequest& request, AppHandle& app) {
  const auto& context = app.context();
  Job job{state, {}, state->options.current_version, state->options.program, state->options.staging_dir,
          request.responder};
  if (state->options.settings) {
    job.settings = *state->options.settings;
  } else {
    job.settings.endpoint = std::string(context.updater_endpoint);
    job.settings.pubkey = std::string(context.updater_pubkey);
    job.settings.transfer.transport =
        context.profile == "e2e" ? Transport::HttpsOrLoopbackHttp : Transport::HttpsOnly;
  }
  // Must come before the user agent, which is built from this version: 1.2.0 gives
  // "VamoliUploader/1.2.0".
  if (job.current_version.empty()) job.current_version = std::string(context.version);
  if (job.settings.transfer.user_agent.empty()) job.settings.transfer.user_agent = "VamoliUploader/" + job.current_version;
  if (job.program.empty()) job.program = executable_path();
  // When the cache folder is unknown too, this stays empty and run_download refuses the job; a
  // check doesn't need it.
  if (job.staging_dir.empty()) {
    if (auto cache = app.cache_dir()) job.staging_dir = *cache / "updates";
  }
  return job;
}

// The version below which nothing is offered or installed: the running one, or the one this
// process already installed.
std::string baseline_locked(const Job& job) {
  // The caller must hold the state's mutex, as installed_version may be written by another worker.
  return job.state->installed_version.empty() ? job.current_version : job.state->installed_version;
}

// A null onEvent counts as missing. This runs before the job is submitted, so a bad channel is
// rejected without claiming the slot.
Result<std::shared_ptr<Channel>> channel_arg(InvokeRequest& request) {
  const Json& args = args_of(request);
  auto it = args.find("onEvent");
  if (it == args.end() || it->is_null())
    return bad_arg(request.command, "onEvent", fill("command {} missing required key {}", {request.command, "onEvent"}));
  return request.channels(*it);
}

// The page counts the chunk lengths, so throttled records carry the sum of what arrived since the
// last one: the total stays exact.
class ProgressReporter {
 public:
  explicit ProgressReporter(std::shared_ptr<Channel> channel) : m_channel(std::move(channel)) {}
  // The callbacks keep a pointer to this reporter, so it must outlive the transfer that calls
  // them.
  DownloadEvents events() {
    DownloadEvents e;
    e.started = [this](std::optional<std::uint64_t> length) {
      Json data = Json::object();
      if (length) data["contentLength"] = *length;
      m_channel->send(Json{{"event", "Started"}, {"data", std::move(data)}});
      m_last = Clock::now();
    };
    e.progress = [this](std::uint64_t length) {
      // Chunks of 1000 bytes arriving 40, 80 and 110 ms after Started give a single Progress
      // record of 3000, sent at 110 ms.
      m_pending += length;
      if (Clock::now() - m_last >= std::chrono::milliseconds(100)) flush();
    };
    e.finished = [this] {
      // Sends the remainder that the throttle still holds back; without it the page's sum would
      // fall short of the bytes received.
      flush();
      m_channel->send(Json{{"event", "Finished"}});
    };
    return e;
  }

 private:
  void flush() {
    if (m_pending == 0) return;
    m_channel->send(Json{{"event", "Progress"}, {"data", {{"chunkLength", m_pending}}}});
    m_pending = 0;
    m_last = Clock::now();
  }
  std::shared_ptr<Channel> m_channel;
  std::uint64_t m_pending = 0;
  Clock::time_point m_last = Clock::now();
};

void run_check(const Job& job) {
  std::string baseline;
  {
    // The lock covers only the copy of the baseline, so other commands aren't held up while the
    // feed is fetched.
    std::lock_guard lock(job.state->mutex);
    baseline = baseline_locked(job);
  }
  auto found = check_for_update(job.settings, baseline);
  if (!found) {
    log_failure("update check failed", found.error().message);
    return job.responder->reject(std::string(kUpdateCheckFailed));
  }
  // A successful check without an offer is not an error: the page gets null.
  if (!*found) return job.responder->resolve(Json(nullptr));
  const Offer& offer = **found;
  std::uint64_t rid = 0;
  {
    std::lock_guard lock(job.state->mutex);
    rid = job.state->next_rid++;
    job.state->held[rid] = Held{offer, {}};
    while (job.state->held.size() > kHeldMax) {
      auto oldest = job.state->held.begin();
      remove_file(oldest->second.package);
      job.state->held.erase(oldest);
    }
  }
  // currentVersion is the running version even after an installation: running 1.2.0 with 1.3.0
  // already in place still reports 1.2.0, although the baseline is 1.3.0.
  Json answer{{"rid", rid}, {"version", offer.version}, {"currentVersion", job.current_version}};
  if (!offer.notes.empty()) answer["notes"] = offer.notes;
  if (!offer.date.empty()) answer["date"] = offer.date;
  job.responder->resolve(std::move(answer));
}

// Claims the single download-or-install slot and the held update; a failure reason otherwise.
Result<Offer> claim(const Job& job, std::uint64_t rid) {
  std::lock_guard lock(job.state->mutex);
  auto it = job.state->held.find(rid);
  if (it == job.state->held.end()) return Error{"no update was found under this rid"};
  if (job.state->busy) return Error{"another update is being downloaded or installed"};
  job.state->busy = true;
  // Returned as a copy, because a check in another window may evict the entry once the lock is
  // gone.
  return it->second.offer;
}

void release(const Job& job) {
  std::lock_guard lock(job.state->mutex);
  job.state->busy = false;
}

Result<void> run_download(const Job& job, std::uint64_t rid, const Offer& offer, const std::shared_ptr<Channel>& channel) {
  if (job.staging_dir.empty()) return Error{"the user's cache folder is unknown"};
  ProgressReporter reporter(channel);
  auto package = download_package(job.settings, offer, job.staging_dir, reporter.events());
  if (!package) return Error{package.error()};
  // Taken only after the transfer, so checks can go on meanwhile. They may have pushed this rid
  // out, hence the new lookup; the package then has no owner and is deleted.
  std::lock_guard lock(job.state->mutex);
  auto it = job.state->held.find(rid);
  if (it == job.state->held.end()) {
    remove_file(*package);
    return Error{"the update was dropped while it downloaded"};
  }
  remove_file(it->second.package);
  it->second.package = *package;
  return success();
}

// Looks the package up and compares versions under the lock, then installs without it; the busy
// slot keeps other transfers out meanwhile.
Result<void> run_install(const Job& job, std::uint64_t rid) {
  std::filesystem::path package;
  std::string version;
  {
    std::lock_guard lock(job.state->mutex);
    auto it = job.state->held.find(rid);
    if (it == job.state->held.end() || it->second.package.empty()) return Error{"the update was not downloaded"};
    package = it->second.package;
    version = it->second.offer.version;
    // Another window may have installed a newer version meanwhile: never go back.
    auto wanted = parse_version(version);
    auto floor = parse_version(baseline_locked(job));
    // Equal versions are refused as well: once 1.3.0 is in place, held offers of 1.2.5 and 1.3.0
    // fail and 1.4.0 passes. A version that can't be parsed also fails.
    if (!wanted || !floor || compare(*wanted, *floor) != std::strong_ordering::greater)
      return Error{"version " + version + " is not newer than the installed one"};
  }
  auto installed = install_program(package, job.program);
  std::lock_guard lock(job.state->mutex);
  // Only success raises the baseline and uses up the offer; a failed installation erases nothing
  // here, so the page can try the same rid again.
  if (installed) {
    job.state->installed_version = version;
    remove_file(package);
    job.state->held.erase(rid);
  }
  return installed;
}

enum class Steps { Download, Install, Both };

// Builds the handler of three commands. Arguments are checked on the calling thread; the claim,
// the steps and the answer happen on a worker.
PluginCommandFn transfer_command(std::shared_ptr<State> state, Steps steps) {
  return [state, steps](InvokeRequest& request, AppHandle& app) {
    auto rid = id_arg(args_of(request), request.command, "rid");
    if (!rid) return request.responder->reject(rid.error().message);
    std::shared_ptr<Channel> channel;
    if (steps != Steps::Install) {
      auto resolved = channel_arg(request);
      if (!resolved) return request.responder->reject(resolved.error().message);
      channel = *resolved;
    }
    // make_job runs here, while the captures are built, and not inside the task.
    worker_pool().submit([job = make_job(state, request, app), rid = *rid, channel, steps] {
      auto offer = claim(job, rid);
      if (!offer) {
        log_failure("update refused", offer.error().message);
        return job.responder->reject(std::string(kUpdateInstallFailed));
      }
      Result<void> done = success();
      // Both steps run under one claim, so no other window's transfer can come between them, and a
      // failed download skips the installation.
      if (steps != Steps::Install) done = run_download(job, rid, *offer, channel);
      if (done && steps != Steps::Download) done = run_install(job, rid);
      // Freed before the answer goes out, so a page that sends install as soon as download
      // resolves doesn't find its own slot still busy.
      release(job);
      if (!done) {
        log_failure("update failed", done.error().message);
        return job.responder->reject(std::string(kUpdateInstallFailed));
      }
      job.responder->resolve(Json(nullptr));
    });
  };
}

}  // namespace

Plugin updater(UpdaterOptions options) {
  (void)executable_path();
  // Shared by the command closures and by each job, so it lives until the last of them is gone.
  auto state = std::make_shared<State>();
  state->options = std::move(options);
  Plugin plugin{"updater", {}};
  plugin.commands["check"] = [state](InvokeRequest& request, AppHandle& app) {
    worker_pool().submit([job = make_job(state, request, app)] { run_check(job); });
  };
  plugin.commands["download"] = transfer_command(state, Steps::Download);
  plugin.commands["install"] = transfer_command(state, Steps::Install);
  plugin.commands["download_and_install"] = transfer_command(state, Steps::Both);
  return plugin;
}

}  // namespace vamoli::fw::plugins
