/*
 * Starts the program and tidies what earlier runs left. run registers the plugins and handlers,
 * makes the context, builds the app and enters its loop; app_setup is given to the builder as the
 * setup step. That step clears the upload rows, prunes the preview and package folders, then adds
 * the preview folder to the asset scope and has reduced pictures written there. File and database
 * errors in the clean-up of previews and uploads are passed over, while failing to make the
 * context or the app ends the process with code 101.
 */
#include "lib/setup.h"

#include <dirent.h>
#include <sqlite3.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "framework/context.h"
#include "framework/plugins/dialog.h"
#include "framework/plugins/http.h"
#include "framework/plugins/opener.h"
#include "framework/plugins/process.h"
#include "framework/plugins/sql.h"
#include "framework/plugins/updater.h"
#include "framework/runtime.h"
#include "graduellatv/upload.h"
#include "http/client.h"
#include "http/page_transport.h"
#include "images/reduced_copy.h"
#include "lib/dispatch.h"
#ifdef VAMOLI_E2E_PROBES
#include "lib/e2e_probe.h"
#endif

namespace vamoli::lib {

namespace {

constexpr WallNanos kMaxAge = 604'800LL * 1'000'000'000LL;  // 7 days

bool has_part_extension(std::string_view name) {
  // As a file-name extension: after the last dot, and a leading dot starts no extension.
  auto dot = name.rfind('.');
  // "photo.jpg.part" matches; ".part" and "photo.part.jpg" do not.
  return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "part";
}

[[noreturn]] void fatal(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  // _Exit runs no destructors or exit handlers, hence the explicit flush before it.
  std::_Exit(101);
}

}  // namespace

WallNanos wall_clock_now() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<WallNanos>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

void prune_preview_folder(const std::filesystem::path& folder, WallNanos now) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    auto path = folder / entry->d_name;
    // Part files and raw developments go whatever their age; the age rule below is for the rest.
    const bool development = name.starts_with("raw-") && name.ends_with(".jpg");
    if (has_part_extension(name) || development) {
      ::unlink(path.c_str());  // unlink(2) never removes a folder
      continue;
    }
    // lstat and unlink act on a link itself, so a link's target is neither aged nor removed.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) continue;
    WallNanos mtime = static_cast<WallNanos>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec;
    if (mtime > now) continue;  // a time in the future is left alone
    // Strictly greater: a file exactly seven days old stays.
    if (now - mtime > kMaxAge) ::unlink(path.c_str());
  }
  ::closedir(dir);
}

void forget_upload_instances(const std::filesystem::path& data_dir) {
  auto file = data_dir / "uploads.db";
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    // Waits up to 5 seconds for a lock held by another connection.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(db, "DELETE FROM upload_queue_instances", nullptr, nullptr, nullptr);
  }
  // SQLite usually hands out a handle even when the open fails, and it must still be closed;
  // closing null does nothing.
  sqlite3_close(db);
}

Result<void> app_setup(fw::AppHandle& app) {
  if (auto data = app.data_dir()) forget_upload_instances(*data);
  if (auto cache = app.cache_dir()) prune_preview_folder(*cache / "preview", wall_clock_now());
  if (auto cache = app.cache_dir()) graduellatv::sweep_stale_packages(*cache / "gtv-package", std::chrono::system_clock::now());
  auto cache = app.cache_dir();
  // No cache folder is no failure: the program starts without the preview scope and the reducer.
  if (!cache) return success();
  auto preview = *cache / "preview";
  std::error_code ignored;
  std::filesystem::create_directories(preview, ignored);
  (void)app.asset_scope().allow_directory(preview, fw::Recursive::No);
  // Reduced copies of large pictures live beside the previews, and are pruned with them.
  app.set_asset_reducer([preview](const std::filesystem::path& source, std::uint32_t side) {
    return images::reduced_copy(source, side, preview);
  });
  return success();
}

namespace {

// An exception must not leave a thread's start routine, so a std::exception is reported and the
// process ended here.
void* build_context(void* out) {
  try {
    *static_cast<const fw::AppContext**>(out) = &fw::generate_context();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "the generated application context failed during creation: %s\n", e.what());
    std::fflush(stderr);
    std::_Exit(101);
  }
  return nullptr;
}

const fw::AppContext& context_on_big_stack() {
  const fw::AppContext* context = nullptr;
  pthread_attr_t attr;
  pthread_t thread;
  if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, 8 * 1024 * 1024) != 0 ||
      pthread_create(&thread, &attr, build_context, &context) != 0)
    fatal("unable to create thread with 8MiB stack");
  pthread_attr_destroy(&attr);
  // The thread writes into the local pointer above, so it must end before that is read or this
  // frame goes.
  pthread_join(thread, nullptr);
  return *context;
}

}  // namespace

void run() {
  fw::AppBuilder builder;
  builder.plugin(fw::plugins::http(http::page_http_transport()))
      .plugin(fw::plugins::opener())
      .plugin(fw::plugins::dialog())
      .plugin(fw::plugins::sql())
      .plugin(fw::plugins::updater())
      .plugin(fw::plugins::process());
  builder.setup(app_setup);
  // A quit must not wait for a page's or a command's request to a peer that stopped answering.
  fw::at_shutdown(http::abort_all_transfers);
#ifdef VAMOLI_E2E_PROBES
  // The probes come first and leave a command they do not know untouched, so invoke_handler can
  // still move the request.
  builder.invoke_handler([](fw::InvokeRequest& request) { return e2e_probe_handler(request) || invoke_handler(request); });
#else
  builder.invoke_handler(invoke_handler);
#endif
  const auto& context = context_on_big_stack();
  auto app = builder.build(context);
  if (!app) fatal("erro ao iniciar a aplicação vitrelo: " + app.error().message);
#ifdef VAMOLI_E2E_PROBES
  // Needs the built app, and comes before its loop starts so that the hooks are already in place.
  set_e2e_probe_app(&(*app)->handle());
#endif
  (*app)->run();
}

}  // namespace vamoli::lib
