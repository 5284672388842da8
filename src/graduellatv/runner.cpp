/*
 * Runs a child program with its standard output and error on pipes and turns its exit into a
 * Result. spawn_child starts the program and keeps only the read ends. A second thread drains the
 * error output while the calling thread reads standard output, which run_tool collects whole and
 * run_ffmpeg cuts into lines for a callback. The thread must be joined before its text is used,
 * and wait_child reaps the process once. A non-zero status becomes a message built by
 * diagnostic_tail.
 */
#include "graduellatv/runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <thread>
#include <utility>

#include "framework/text.h"

extern char** environ;

namespace vamoli::graduellatv {

namespace {

// Error output is kept to its tail: recovery runs with ignore_err can log megabytes, and only the
// last lines are ever shown.
constexpr std::size_t kErrorKeep = 1 << 20;

// Owns one descriptor, with -1 for none. A move leaves -1 behind, so two objects never close the
// same descriptor.
class Fd {
 public:
  explicit Fd(int fd = -1) : m_fd(fd) {}
  Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return m_fd; }
  void reset() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }

 private:
  int m_fd;
};

struct Child {
  pid_t pid = -1;
  Fd out;
  Fd err;
};

// Starts the program; the error is the system's text.
Result<Child> spawn_child(const std::filesystem::path& program, const std::vector<std::string>& args) {
  int out_pipe[2];
  int err_pipe[2];
  // Close-on-exec keeps a child spawned at the same moment by another thread from inheriting these
  // write ends, which would hold back end of file from our readers. The dup2 actions below make
  // copies without that flag, so this child keeps its 1 and 2.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return Error{std::strerror(errno)};
  Fd out_read(out_pipe[0]), out_write(out_pipe[1]);
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return Error{std::strerror(errno)};
  Fd err_read(err_pipe[0]), err_write(err_pipe[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_write.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, err_write.get(), 2);

  std::string path = program.string();
  std::vector<char*> argv;
  argv.push_back(path.data());
  // posix_spawn wants writable char pointers, so the arguments are copied. The copies are complete
  // before pointers to them are taken, since growing the vector later could leave argv dangling.
  std::vector<std::string> copies(args);
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  Child child;
  // posix_spawn does not search the PATH, so the program must be given as a path. It returns the
  // error number itself, hence strerror(rc) and not errno. The parent's write ends close on
  // return; if they stayed open, the readers would never see the end.
  int rc = ::posix_spawn(&child.pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return Error{std::strerror(rc)};
  child.out = std::move(out_read);
  child.err = std::move(err_read);
  return child;
}

// Reads the descriptor to its end, keeping at most the last `keep` bytes. False on a read error.
bool drain(int fd, std::string& into, std::size_t keep) {
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    into.append(buffer, static_cast<std::size_t>(n));
    // Trimming waits until the text passes twice the limit, so bytes are not moved on each read.
    // With a keep of 1 MiB the text can therefore end up to 2 MiB long, always including the
    // newest bytes.
    if (into.size() > 2 * keep) into.erase(0, into.size() - keep);
  }
}

// Waits for the child; its exit status, or the system's error text.
Result<int> wait_child(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Error{std::strerror(errno)};
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Death by a signal is reported the way shells do it: signal 9 gives 128 + 9 = 137, so the
  // callers' test for non-zero catches it.
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

std::string_view trim(std::string_view s) {
  const char* ws = " \t\r\n\v\f";
  auto b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n;) {
    unsigned char c = p[i];
    std::size_t len = 0;
    // Bounds for the second byte alone. E0 and F0 raise the lower one to refuse overlong forms, ED
    // lowers the upper one to refuse surrogates, and F4 to stay within U+10FFFF.
    unsigned lo = 0x80, hi = 0xBF;
    if (c < 0x80) len = 1;
    else if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c >= 0xE0 && c <= 0xEF) { len = 3; if (c == 0xE0) lo = 0xA0; if (c == 0xED) hi = 0x9F; }
    else if (c >= 0xF0 && c <= 0xF4) { len = 4; if (c == 0xF0) lo = 0x90; if (c == 0xF4) hi = 0x8F; }
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    // k ends as the number of bytes used up. In E2 82 41 the third byte does not fit, so k is 2:
    // one U+FFFD is written and 41 is then read afresh as "A".
    std::size_t k = 1;
    for (; k < len && i + k < n; ++k) {
      unsigned b = p[i + k];
      if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) break;
    }
    if (k == len) {
      out.append(bytes.substr(i, len));
    } else {
      out += "\xEF\xBF\xBD";  // one replacement for the longest valid prefix
    }
    i += k;
  }
  return out;
}

std::string diagnostic_tail(std::string_view error_output) {
  std::string text = utf8_lossy(error_output);
  // The lines are views into text, so text must stay unchanged until they are joined. Blank lines
  // are skipped and do not count towards the twelve.
  std::deque<std::string_view> lines;
  std::string_view rest = text;
  while (!rest.empty()) {
    auto nl = rest.find('\n');
    auto line = trim(rest.substr(0, nl));
    if (!line.empty()) {
      lines.push_back(line);
      if (lines.size() > 12) lines.pop_front();
    }
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  if (lines.empty()) return "erro desconhecido";
  std::string joined;
  for (const auto& line : lines) {
    if (!joined.empty()) joined += " | ";
    joined += line;
  }
  // The limit counts characters, so the cut never splits one.
  std::size_t chars = 0;
  for (unsigned char c : joined) chars += (c & 0xC0) != 0x80;
  if (chars <= 4000) return joined;
  // With 4005 characters, skip starts at 5: five character starts are passed and the cut falls on
  // the sixth, leaving the last 4000.
  std::size_t skip = chars - 4000;
  std::size_t i = 0;
  for (; i < joined.size(); ++i) {
    if ((static_cast<unsigned char>(joined[i]) & 0xC0) != 0x80) {
      if (skip == 0) break;
      --skip;
    }
  }
  return joined.substr(i);
}

Result<std::string> run_tool(const std::filesystem::path& program, const std::vector<std::string>& args) {
  auto child = spawn_child(program, args);
  if (!child) return Error{fill("Falha ao executar {}: {}", {program.string(), child.error().message})};
  std::string err;
  std::thread err_reader([&] { (void)drain(child->err.get(), err, kErrorKeep); });
  std::string out;
  // The limit is in effect none; a quarter of npos keeps the doubling inside drain from
  // overflowing.
  bool out_ok = drain(child->out.get(), out, std::string::npos / 4);
  err_reader.join();
  auto status = wait_child(child->pid);
  if (!status) return Error{fill("Falha ao executar {}: {}", {program.string(), status.error().message})};
  if (*status != 0) return Error{fill("{} falhou: {}", {program.string(), diagnostic_tail(err)})};
  if (!out_ok) return Error{fill("Falha ao executar {}: {}", {program.string(), std::strerror(EIO)})};
  return utf8_lossy(out);
}

Result<void> run_ffmpeg(const std::filesystem::path& program, std::vector<std::string> args,
                        const std::function<void(std::string_view line)>& on_line) {
  args.insert(args.end(), {"-progress", "pipe:1", "-nostats"});
  auto child = spawn_child(program, args);
  if (!child) return Error{fill("Falha ao iniciar o ffmpeg: {}", {child.error().message})};

  std::string err;
  bool err_ok = true;
  std::thread err_reader([&] { err_ok = drain(child->err.get(), err, kErrorKeep); });

  std::string pending;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(child->out.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (!on_line) continue;
    pending.append(buffer, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (auto nl = pending.find('\n'); nl != std::string::npos; nl = pending.find('\n', start)) {
      on_line(std::string_view(pending).substr(start, nl - start));
      start = nl + 1;
    }
    // An unfinished line waits for the next read: "ab\ncd" hands over "ab" and keeps "cd", and a
    // following "e\n" completes "cde". A line's view is valid only during the callback, because
    // the text moves here.
    pending.erase(0, start);
  }
  if (on_line && !pending.empty()) on_line(pending);
  // If reading stopped on an error, ffmpeg could block on a full pipe and the wait below would
  // never end. With the read end closed, its next write fails instead.
  child->out.reset();

  auto status = wait_child(child->pid);
  err_reader.join();
  if (!status) return Error{fill("Falha ao aguardar o ffmpeg: {}", {status.error().message})};
  if (!err_ok) err = "falha ao ler o diagnostico do ffmpeg";
  if (*status != 0) return Error{fill("ffmpeg falhou: {}", {diagnostic_tail(err)})};
  return success();
}

}  // namespace vamoli::graduellatv
