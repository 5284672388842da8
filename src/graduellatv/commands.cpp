// The video-package commands: probe, packaging, package upload and clean-up.
#include "graduellatv/commands.h"

#include <cstdlib>
#include <filesystem>

#include "files/files.h"
#include "framework/app.h"
#include "framework/text.h"
#include "framework/context.h"
#include "graduellatv/package.h"
#include "graduellatv/probe.h"
#include "mediatools/tools.h"
#include "graduellatv/upload.h"

namespace vamoli::graduellatv {

namespace {

const char kNoCache[] = "Falha ao localizar o cache: a pasta de cache do usuário não foi encontrada";

std::optional<std::filesystem::path> cache_dir() { return fw::AppHandle(fw::generate_context()).cache_dir(); }

// The video path becomes a positional argument of ffprobe and ffmpeg, where a relative text could
// read as an option ("-…") or a protocol ("concat:…", "http:…"). Files chosen by the user are absolute.
// ffprobe and ffmpeg open it themselves: a pipe would hold them (and this serial command) forever,
// and a device would be read without end.
Result<void> check_video_path(const std::string& path) {
  if (!std::filesystem::path(path).is_absolute()) return Error{"O caminho do vídeo precisa ser absoluto."};
  if (auto regular = files::stat_regular(path); !regular) return Error{fill("Falha ao ler {}: {}", {shown_text(path), regular.error().message})};
  return success();
}

http::ClientOptions upload_client_options() {
  http::ClientOptions options;
  options.proxy = http::ProxyMode::System;
  options.connect_timeout = std::chrono::seconds(20);
#ifdef VAMOLI_TEST_HOOKS
  // Test builds trust the certificate authority of the loopback fakes besides the system's.
  if (const char* ca = std::getenv("VAMOLI_TEST_CA_FILE"); ca != nullptr && *ca != '\0') options.extra_ca_file = ca;
#endif
  return options;
}

// One client for every package upload, built on first use and kept: a package is dozens of files
// to the same storage, which then share warm connections instead of a new TLS handshake (and a
// new reading of the certificate authorities) per file.
Result<http::Client*> upload_client() {
  static const Result<std::shared_ptr<http::Client>> client = http::Client::create(upload_client_options());
  if (!client) return client.error();
  return client->get();
}

}  // namespace

lib::Answer gtv_probe(lib::CommandCall& call) {
  const auto& path = call.args.str("path");
  if (auto ok = check_video_path(path); !ok) return ok.error();
  auto info = probe_media(path);
  if (!info) return info.error();
  return info->to_json();
}

lib::Answer gtv_package(lib::CommandCall& call) {
  PackageJob job;
  job.source_path = call.args.str("sourcePath");
  if (auto ok = check_video_path(job.source_path); !ok) return ok.error();
  auto ffmpeg = mediatools::resolve_tool("ffmpeg");
  if (!ffmpeg) return Error{"ffmpeg não encontrado nesta máquina."};
  job.tools.ffmpeg = *ffmpeg;
  job.tools.ffprobe = mediatools::resolve_tool("ffprobe");
  job.cache_dir = cache_dir();
  job.video_id = call.args.str("videoId");
  job.recipe = call.args.record<PackageRecipe>("recipe");
  auto channel = call.args.channel("onProgress");
  job.progress = [&](Json record) {
    if (channel) channel->send(std::move(record));
  };
  return build_package(job);
}

lib::Answer gtv_put_file(lib::CommandCall& call) {
  PutFile put;
  put.url = call.args.str("url");
  put.path = call.args.str("path");
  put.content_type = call.args.str("contentType");
  if (auto extra = call.args.opt_map("extraHeaders"))
    for (const auto& [name, value] : *extra) put.extra_headers.emplace_back(name, value);
  auto cache = cache_dir();
  if (!cache) return Error{kNoCache};
  auto channel = call.args.channel("onProgress");
  auto client = upload_client();
  if (!client) return client.error();
  auto sent = put_file(put, *cache / "gtv-package", **client, [&](std::uint64_t done, std::uint64_t total) {
    if (!channel) return;
    Json record = Json::object();
    record["sent"] = done;
    record["total"] = total;
    channel->send(std::move(record));
  });
  if (!sent) return sent.error();
  return Json(nullptr);
}

lib::Answer gtv_cleanup_package(lib::CommandCall& call) {
  auto cache = cache_dir();
  if (!cache) return Error{kNoCache};
  if (auto removed = cleanup_package(*cache / "gtv-package", call.args.str("dir")); !removed) return removed.error();
  return Json(nullptr);
}

Result<std::any> parse_package_recipe(const Json& value) {
  auto recipe = read_package_recipe(value);
  if (!recipe) return recipe.error();
  return std::any(std::move(*recipe));
}

}  // namespace vamoli::graduellatv
