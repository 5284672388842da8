// The image-path commands: thin adapters from the command table to the walks.
#include "images/commands.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "images/walk.h"

namespace vamoli::images {

namespace {

// The stem searches under way by the id the page gives them: a new search under an id replaces
// the one still walking under it, which then gives up at its next folder entry. Without this a
// rescan of a dead network folder would leave the earlier walk holding a blocking thread.
class StemSearches {
 public:
  using Flag = std::shared_ptr<std::atomic<bool>>;

  Flag start(const std::string& id) {
    const std::lock_guard lock(mutex_);
    auto flag = std::make_shared<std::atomic<bool>>(false);
    if (auto it = running_.find(id); it != running_.end()) it->second->store(true);
    running_[id] = flag;
    return flag;
  }

  void finish(const std::string& id, const Flag& flag) {
    const std::lock_guard lock(mutex_);
    if (auto it = running_.find(id); it != running_.end() && it->second == flag) running_.erase(it);
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, Flag> running_;
};

StemSearches& stem_searches() {
  static StemSearches searches;
  return searches;
}

// The one writer of the path-list answers.
lib::Answer respond_path_list(Result<std::vector<std::string>> paths) {
  if (!paths) return std::move(paths).error();
  Json list = Json::array();
  for (auto& path : *paths) list.push_back(std::move(path));
  return list;
}

}  // namespace

lib::Answer authorize_asset_paths(lib::CommandCall& call) {
  if (call.asset_scope == nullptr) return Error{"Arquivo local não encontrado."};
  if (auto granted = authorize_paths(call.args.strs("paths"), *call.asset_scope); !granted) return granted.error();
  return Json(nullptr);
}

lib::Answer list_dir_images(lib::CommandCall& call) {
  return respond_path_list(list_folder_images(call.args.str("path")));
}

lib::Answer expand_dropped_paths(lib::CommandCall& call) {
  return respond_path_list(expand_paths(call.args.strs("paths"), call.args.strs("exts")));
}

lib::Answer find_images_by_stems(lib::CommandCall& call) {
  const auto search_id = call.args.opt_str("searchId");
  const auto timeout_ms = call.args.opt_uint("timeoutMs");
  StemSearches::Flag replaced;
  if (search_id) replaced = stem_searches().start(*search_id);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms.value_or(0));
  bool timed_out = false;
  const StopCheck stop = [&] {
    if (replaced && replaced->load()) return true;
    if (timeout_ms && std::chrono::steady_clock::now() >= deadline) timed_out = true;
    return timed_out;
  };
  const auto matches = find_by_stems(call.args.strs("dirs"), call.args.strs("stems"),
                                     stem_search_depth(call.args.opt_uint("maxDepth")), kMaxStemMatches,
                                     search_id || timeout_ms ? stop : StopCheck{});
  if (search_id) stem_searches().finish(*search_id, replaced);
  if (!matches && timed_out)
    return Error{"A busca nas pastas demorou demais. Verifique se o volume está acessível."};
  if (!matches) return Error{"Busca substituída por outra mais recente."};
  return serialize_image_matches(*matches);
}

}  // namespace vamoli::images
