// The preview-cache download command.
#include "framework/app.h"
#include "framework/asset_scope.h"
#include "images/commands.h"
#include "images/preview_cache.h"
#include "downloads/client.h"

namespace vamoli::images {

lib::Answer download_image(lib::CommandCall& call) {
  auto client = downloads::download_http_client();
  if (!client) return client.error();
  auto url = downloads::parse_download_url(call.args.str("url"));
  if (!url) return url.error();

  auto cache = fw::AppHandle(fw::generate_context()).cache_dir();
  if (!cache) return Error{"Falha ao localizar o cache: a pasta de cache do usuário não foi encontrada"};
  auto channel = call.args.channel("onProgress");
  auto fetched = fetch_into_preview_cache(**client, *url, *cache / "preview", [&](Json record) {
    if (channel) channel->send(std::move(record));
  });
  if (!fetched) return fetched.error();

  // The page reads the file through the asset scheme; a failure to allow it is not the download's.
  if (call.asset_scope != nullptr) (void)call.asset_scope->allow_file(fetched->path);
  Json answer = Json::object();
  answer["path"] = fetched->path.string();
  answer["bytes"] = fetched->bytes;
  return answer;
}

}  // namespace vamoli::images
