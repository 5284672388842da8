/*
 * Answers the commands that inspect, install and remove the managed video tools, and one that
 * reads a file's size. Installing and removing both end in tools_status, so their success answer
 * has the same form as the plain status query. A failing step returns its Error at once.
 */
#include "mediatools/commands.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "framework/text.h"
#include "mediatools/install.h"
#include "mediatools/status.h"
#include "mediatools/tools.h"

namespace vamoli::mediatools {

lib::Answer gtv_media_tools(lib::CommandCall&) { return tools_status(); }

lib::Answer gtv_tools_remove(lib::CommandCall&) {
  auto dir = media_tools_dir();
  if (!dir) return dir.error();
  if (path_exists(*dir)) {
    std::error_code ec;
    std::filesystem::remove_all(*dir, ec);
    if (ec) return Error{fill("Falha ao remover: {}", {ec.message()})};
  }
  return tools_status();
}

lib::Answer gtv_file_size(lib::CommandCall& call) {
  const auto& path = call.args.str("path");
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Error{fill("Falha ao ler {}: {}", {shown_text(path), std::strerror(errno)})};
  return Json(static_cast<std::uint64_t>(st.st_size));
}

lib::Answer gtv_tools_install(lib::CommandCall& call) {
  auto channel = call.args.channel("onProgress");
  // A call without the channel still installs; its records are dropped. Capturing by reference
  // works because install_tools finishes before this function returns.
  auto progress = [&](Json record) {
    if (channel) channel->send(std::move(record));
  };
  auto cdn = configured_cdn();
  if (!cdn) return cdn.error();
  auto dir = media_tools_dir();
  if (!dir) return dir.error();
  InstallSettings settings{*cdn, *dir, std::string(platform_key()), kPackageSizeCap, installer_client_options()};
  if (auto r = install_tools(settings, progress); !r) return r.error();
  return tools_status();
}

}  // namespace vamoli::mediatools
