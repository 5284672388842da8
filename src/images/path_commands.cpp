// The image-path commands: thin adapters from the command table to the walks.
#include "images/commands.h"
#include "images/walk.h"

namespace vamoli::images {

namespace {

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
  const auto matches =
      find_by_stems(call.args.strs("dirs"), call.args.strs("stems"), stem_search_depth(call.args.opt_uint("maxDepth")));
  return serialize_image_matches(matches);
}

}  // namespace vamoli::images
