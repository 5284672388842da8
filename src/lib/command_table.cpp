// The 37 commands of the page: names, argument keys in reading order, run modes and bodies.
#include "lib/command_table.h"

#include "downloads/commands.h"
#include "graduellatv/commands.h"
#include "images/commands.h"
#include "lib/core_commands.h"
#include "mediatools/commands.h"
#include "netdiag/commands.h"
#include "optimize/commands.h"
#include "secure_store/commands.h"
#include "synology/commands.h"

namespace vamoli::lib {

namespace {

using K = ArgKind;
using M = RunMode;
// Names the third field of an ArgSpec, so that optional arguments stand out below; a row that
// stops after the kind is a required one.
constexpr bool opt = true;

// The keys are the very ones the body asks for: log_line reads str("escopo") and str("mensagem"),
// so a key renamed here must be renamed there too.
constexpr ArgSpec kLogLine[] = {{"escopo", K::String}, {"mensagem", K::String}};
// Only the url is required; a call may leave out the timeout and both switches.
constexpr ArgSpec kNetProbe[] = {
    {"url", K::String}, {"timeoutMs", K::U64, opt}, {"http1Only", K::Bool, opt}, {"semProxy", K::Bool, opt}};
// headers must be given here, unlike extraHeaders in kPutFile; body and timeoutMs may be left out.
constexpr ArgSpec kApiFetch[] = {{"method", K::String},
                                 {"url", K::String},
                                 {"headers", K::StringMap},
                                 {"body", K::String, opt},
                                 {"timeoutMs", K::U64, opt}};
constexpr ArgSpec kNetMatrix[] = {{"url", K::String}, {"repeticoes", K::U32, opt}};
constexpr ArgSpec kPaths[] = {{"paths", K::PathList}};
// Shared by five commands, from list_dir_images to gtv_probe: a key added here becomes an argument
// of all five.
constexpr ArgSpec kPath[] = {{"path", K::Path}};
constexpr ArgSpec kExpandDropped[] = {{"paths", K::PathList}, {"exts", K::StringList}};
// Depth, search id and time limit may each be absent. images/walk.h holds the rule for maxDepth:
// absent gives 6, 0 gives 1, and 40 would give 12.
constexpr ArgSpec kFindByStems[] = {{"dirs", K::PathList},      {"stems", K::StringList},
                                    {"maxDepth", K::U32, opt},  {"searchId", K::String, opt},
                                    {"timeoutMs", K::U32, opt}};
// Serves both read_raw_thumb_data_url and develop_raw_to_cache, so a change here reaches the two
// of them.
constexpr ArgSpec kRawThumb[] = {{"path", K::Path}, {"max", K::U32, opt}};
constexpr ArgSpec kSavePrint[] = {{"dir", K::Path}, {"filename", K::String}, {"dataBase64", K::String}};
constexpr ArgSpec kSaveText[] = {{"destPath", K::Path}, {"content", K::String}};
// A Channel comes from the page as a handle in the JSON; the dispatcher passes request.channels to
// extract_args so that it can be resolved.
constexpr ArgSpec kDownloadImage[] = {{"url", K::String}, {"onProgress", K::Channel}};
// A Record names its parser in the fourth field, which is why the third is spelled out as false,
// meaning required. Arguments are read before the body starts, so options that the parser refuses
// reject the call with no work begun.
constexpr ArgSpec kOptimize[] = {{"inputPath", K::Path},
                                 {"outputPath", K::Path},
                                 {"options", K::Record, false, &optimize::parse_optimize_options},
                                 {"jobId", K::String, opt}};
// Required here, though kOptimize lets a job start without one.
constexpr ArgSpec kJobId[] = {{"jobId", K::String}};
constexpr ArgSpec kDownloadFile[] = {{"url", K::String}, {"destPath", K::Path}};
constexpr ArgSpec kDownloadZip[] = {{"files", K::RecordList, false, &downloads::parse_zip_entry},
                                    {"destPath", K::Path},
                                    {"onProgress", K::Channel}};
// The one Synology row with a password. Logout, listing, search and fetch carry a sid in its
// place, next to the same host, port, https and allowInvalidCert.
constexpr ArgSpec kSynoLogin[] = {{"host", K::String},    {"port", K::U16},     {"https", K::Bool},
                                  {"account", K::String}, {"password", K::String}, {"allowInvalidCert", K::Bool}};
constexpr ArgSpec kSynoLogout[] = {
    {"host", K::String}, {"port", K::U16}, {"https", K::Bool}, {"allowInvalidCert", K::Bool}, {"sid", K::String}};
// path is the only optional key among the Synology rows.
constexpr ArgSpec kSynoListFolders[] = {{"host", K::String},         {"port", K::U16},    {"https", K::Bool},
                                        {"allowInvalidCert", K::Bool}, {"sid", K::String}, {"path", K::Path, opt}};
constexpr ArgSpec kSynoFind[] = {{"host", K::String},      {"port", K::U16},           {"https", K::Bool},
                                 {"allowInvalidCert", K::Bool}, {"sid", K::String},   {"folders", K::PathList},
                                 {"stems", K::StringList}};
constexpr ArgSpec kSynoFetch[] = {{"host", K::String},         {"port", K::U16},        {"https", K::Bool},
                                  {"allowInvalidCert", K::Bool}, {"account", K::String}, {"sid", K::String},
                                  {"path", K::Path}};
// No port, sid or certificate switch: the command gets a host and an account, and runs as Serial
// while the other Synology commands are Async.
constexpr ArgSpec kSynoClear[] = {{"host", K::String}, {"account", K::String}};
// Shared by secret_get and secret_delete; secret_set needs the value as well.
constexpr ArgSpec kKey[] = {{"key", K::String}};
constexpr ArgSpec kKeyValue[] = {{"key", K::String}, {"value", K::String}};
constexpr ArgSpec kProgressOnly[] = {{"onProgress", K::Channel}};
constexpr ArgSpec kPackage[] = {{"sourcePath", K::Path},
                                {"videoId", K::String},
                                {"recipe", K::Record, false, &graduellatv::parse_package_recipe},
                                {"onProgress", K::Channel}};
constexpr ArgSpec kPutFile[] = {{"url", K::String},
                                {"path", K::Path},
                                {"contentType", K::String},
                                {"extraHeaders", K::StringMap, opt},
                                {"onProgress", K::Channel}};
constexpr ArgSpec kDir[] = {{"dir", K::Path}};

// The mode picks the thread in invoke_handler. An AsyncBlocking row also needs the last field:
// run_command fills its {} with the text of a thrown exception, so "disk full" thrown by
// optimize_image rejects as "Falha ao otimizar: disk full", while an Error that the body returns
// goes out unwrapped. The rows must keep static storage, since queued jobs hold pointers to them
// after invoke_handler has returned.
const CommandSpec kTable[] = {
    {"log_line", M::Inline, kLogLine, &log_line},
    {"system_info", M::Inline, {}, &system_info},
    {"install_window_fixes", M::Window, {}, &install_window_fixes},
    {"net_probe", M::Async, kNetProbe, &netdiag::net_probe},
    {"api_fetch", M::Async, kApiFetch, &netdiag::api_fetch},
    {"net_matrix", M::Async, kNetMatrix, &netdiag::net_matrix},
    {"authorize_asset_paths", M::Serial, kPaths, &images::authorize_asset_paths},
    {"list_dir_images", M::Serial, kPath, &images::list_dir_images},
    {"expand_dropped_paths", M::Serial, kExpandDropped, &images::expand_dropped_paths},
    {"find_images_by_stems", M::AsyncBlocking, kFindByStems, &images::find_images_by_stems,
     "Falha na busca de originais: {}"},
    {"read_image_data_url", M::Serial, kPath, &images::read_image_data_url},
    {"read_raw_thumb_data_url", M::Serial, kRawThumb, &images::read_raw_thumb_data_url},
    {"develop_raw_to_cache", M::Serial, kRawThumb, &images::develop_raw_to_cache},
    {"save_print_file", M::Serial, kSavePrint, &images::save_print_file},
    {"save_text_file", M::Serial, kSaveText, &images::save_text_file},
    {"read_text_file", M::Serial, kPath, &images::read_text_file},
    {"download_image", M::Async, kDownloadImage, &images::download_image},
    {"optimize_image", M::AsyncBlocking, kOptimize, &optimize::optimize_image, "Falha ao otimizar: {}"},
    {"cancel_optimize", M::Serial, kJobId, &optimize::cancel_optimize},
    {"download_file_to", M::Async, kDownloadFile, &downloads::download_file_to},
    {"download_photos_zip", M::Async, kDownloadZip, &downloads::download_photos_zip},
    {"syno_login", M::Async, kSynoLogin, &synology::syno_login},
    {"syno_logout", M::Async, kSynoLogout, &synology::syno_logout},
    {"syno_list_folders", M::Async, kSynoListFolders, &synology::syno_list_folders},
    {"syno_find_by_stems", M::Async, kSynoFind, &synology::syno_find_by_stems},
    {"syno_fetch_original", M::Async, kSynoFetch, &synology::syno_fetch_original},
    {"syno_clear_cache", M::Serial, kSynoClear, &synology::syno_clear_cache},
    {"secret_get", M::AsyncBlocking, kKey, &secure_store::secret_get, "Falha ao acessar o cofre: {}"},
    {"secret_set", M::AsyncBlocking, kKeyValue, &secure_store::secret_set, "Falha ao acessar o cofre: {}"},
    {"secret_delete", M::AsyncBlocking, kKey, &secure_store::secret_delete, "Falha ao acessar o cofre: {}"},
    {"gtv_media_tools", M::Inline, {}, &mediatools::gtv_media_tools},
    {"gtv_tools_remove", M::Inline, {}, &mediatools::gtv_tools_remove},
    {"gtv_file_size", M::Inline, kPath, &mediatools::gtv_file_size},
    {"gtv_tools_install", M::Async, kProgressOnly, &mediatools::gtv_tools_install},
    {"gtv_probe", M::Serial, kPath, &graduellatv::gtv_probe},
    {"gtv_package", M::Serial, kPackage, &graduellatv::gtv_package},
    {"gtv_put_file", M::Async, kPutFile, &graduellatv::gtv_put_file},
    {"gtv_cleanup_package", M::Serial, kDir, &graduellatv::gtv_cleanup_package},
};

}  // namespace

// The span views the static table, so callers may keep it, and pointers to its rows, for the whole
// run.
std::span<const CommandSpec> command_table() { return kTable; }

// The length test only spares the scan: log_line has 8 bytes and read_raw_thumb_data_url has 23. A
// command with a shorter or longer name needs these bounds widened, or it sits in the table and is
// never found.
const CommandSpec* find_command(std::string_view name) {
  // Names are 8 to 23 bytes; anything else is no command of ours.
  if (name.size() < 8 || name.size() > 23) return nullptr;
  // Rows are tried in order, so of two with the same name only the first could run.
  for (const auto& spec : kTable)
    if (spec.name == name) return &spec;
  // A name of fitting length that no row has ends here, and invoke_handler turns the nullptr into
  // false.
  return nullptr;
}

}  // namespace vamoli::lib
