#pragma once
// Where the video tools (ffmpeg, ffprobe) live: the copy this application manages in its data
// folder, else the one the machine has. Header-only, so the probe and the packager can find the
// programs without linking the installer.

#include <fcntl.h>
#include <glib.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/context.h"
#include "framework/result.h"
#include "framework/text.h"

extern char** environ;

namespace vamoli::mediatools {

inline constexpr std::string_view kAppFolderMissing = "Não foi possível localizar a pasta do aplicativo: {}";

// A child's exit status and standard output.
struct ChildOutput {
  int status = -1;  // the exit status; -1 when it did not start or was killed by a signal
  std::string out;
};

// Runs a program with the given arguments (argv[0] looked up through PATH when it holds no "/"),
// standard input on /dev/null and standard error discarded, and collects its standard output
// until it exits. nullopt when it could not be started.
inline std::optional<ChildOutput> run_collecting(const std::vector<std::string>& args) {
  if (args.empty()) return std::nullopt;
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (spawned != 0) {
    ::close(pipe_fds[0]);
    return std::nullopt;
  }
  ChildOutput result;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n > 0) {
      result.out.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  ::close(pipe_fds[0]);
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return result;
}

// Exists: the file system gives metadata for the path, following symbolic links.
inline bool path_exists(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

inline std::string_view trim_blanks(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The tools folder: media-tools inside the application's data folder.
inline Result<std::filesystem::path> media_tools_dir() {
  const char* base = g_get_user_data_dir();
  if (base == nullptr || *base == '\0') return Error{fill(kAppFolderMissing, {"pasta de dados do usuário indisponível"})};
  return std::filesystem::path(base) / std::string(fw::generate_context().identifier) / "media-tools";
}

// bin/<name> in the tools folder, when it exists.
inline std::optional<std::filesystem::path> managed_tool_path(std::string_view name) {
  auto dir = media_tools_dir();
  if (!dir) return std::nullopt;
  auto path = *dir / "bin" / std::string(name);
  if (!path_exists(path)) return std::nullopt;
  return path;
}

// The machine's own copy: what "which" answers, else the usual install folders.
inline std::optional<std::filesystem::path> find_tool(std::string_view name) {
  if (auto which = run_collecting({"which", std::string(name)}); which && which->status == 0) {
    const std::string_view out = which->out;
    const auto line = trim_blanks(out.substr(0, out.find('\n')));
    if (!line.empty() && path_exists(std::filesystem::path(std::string(line)))) return std::filesystem::path(std::string(line));
  }
  for (const char* folder : {"/opt/homebrew/bin/", "/usr/local/bin/", "/usr/bin/"}) {
    std::filesystem::path candidate = std::string(folder) + std::string(name);
    if (path_exists(candidate)) return candidate;
  }
  return std::nullopt;
}

// The managed copy first, then the machine's.
inline std::optional<std::filesystem::path> resolve_tool(std::string_view name) {
  if (auto managed = managed_tool_path(name)) return managed;
  return find_tool(name);
}

}  // namespace vamoli::mediatools
