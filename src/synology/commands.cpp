// The syno_* commands: their arguments, read by the dispatcher, handed to the NAS operations.
#include "synology/commands.h"

#include "synology/nas.h"

namespace vamoli::synology {

namespace {

// The values fill Connection by position, so their order must follow its fields.
Connection connection_of(const lib::CommandCall& call) {
  const auto& a = call.args;
  return {a.str("host"), static_cast<std::uint16_t>(a.uint("port")), a.boolean("https"), a.boolean("allowInvalidCert")};
}

}  // namespace

lib::Answer syno_login(lib::CommandCall& call) {
  return login(default_environment(call.asset_scope), connection_of(call), call.args.str("account"),
               call.args.str("password"));
}

// No session is remembered here; the caller passes the sid with each command that needs one.
lib::Answer syno_logout(lib::CommandCall& call) {
  return logout(default_environment(call.asset_scope), connection_of(call), call.args.str("sid"));
}

lib::Answer syno_list_folders(lib::CommandCall& call) {
  return list_folders(default_environment(call.asset_scope), connection_of(call), call.args.str("sid"),
                      call.args.opt_str("path"));
}

lib::Answer syno_find_by_stems(lib::CommandCall& call) {
  return find_by_stems(default_environment(call.asset_scope), connection_of(call), call.args.str("sid"),
                       call.args.strs("folders"), call.args.strs("stems"));
}

// The account is needed besides the sid because the cache folder and file name derive from host
// and account. The sid is in neither, so a new session still finds the originals fetched earlier.
lib::Answer syno_fetch_original(lib::CommandCall& call) {
  return fetch_original(default_environment(call.asset_scope), connection_of(call), call.args.str("account"),
                        call.args.str("sid"), call.args.str("path"));
}

// Works on the local folder alone, hence no connection or sid. Host and account must be spelled as
// they were for the fetch, or another folder is addressed.
lib::Answer syno_clear_cache(lib::CommandCall& call) {
  return clear_cache(default_environment(call.asset_scope), call.args.str("host"), call.args.str("account"));
}

}  // namespace vamoli::synology
