/*
 * Starts a Node script with pipes on its standard input and output, and exchanges JSON with it
 * line by line. The constructor returns only after the first line has arrived and parsed as an
 * object, so a built instance has a running fake. After that, command() writes one line and blocks
 * until one line comes back, which keeps requests and replies paired.
 */
#include "fake_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace vamoli::testing {

namespace {

// Owns the spawn file actions until posix_spawn has used them.
struct SpawnActions {
  SpawnActions() { posix_spawn_file_actions_init(&actions); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t actions;
};

}  // namespace

FakeProcess::FakeProcess(std::string_view script, std::string name) : m_name(std::move(name)) {
  // O_CLOEXEC: only the dup2'd ends reach the child, so closing our end is what stops the fake.
  int to_child[2];
  int from_child[2];
  if (::pipe2(to_child, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  if (::pipe2(from_child, O_CLOEXEC) != 0) {
    ::close(to_child[0]);
    ::close(to_child[1]);
    throw std::runtime_error("pipe");
  }
  std::string path = std::string(VAMOLI_FAKES_DIR) + "/" + std::string(script);
  char* argv[] = {const_cast<char*>(VAMOLI_NODE), path.data(), nullptr};
  int spawned = 0;
  {
    SpawnActions spawn;
    // dup2 clears close-on-exec on the copy, so descriptors 0 and 1 stay open in the child.
    posix_spawn_file_actions_adddup2(&spawn.actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&spawn.actions, from_child[1], 1);
    spawned = posix_spawn(&m_pid, VAMOLI_NODE, &spawn.actions, nullptr, argv, environ);
  }
  ::close(to_child[0]);
  ::close(from_child[1]);
  m_in = to_child[1];
  m_out = ::fdopen(from_child[0], "r");
  // posix_spawn returns the error number instead of setting errno, and leaves the pid unspecified
  // on failure.
  if (spawned != 0) {
    m_pid = -1;
    throw std::runtime_error("cannot start the " + m_name + " fake");
  }
  auto line = read_line();
  // With exceptions turned off, bad JSON gives a value that is not an object, so the error below
  // can quote the line.
  m_hello = Json::parse(line, nullptr, false);
  if (!m_hello.is_object()) throw std::runtime_error("the " + m_name + " fake did not start: " + line);
}

FakeProcess::~FakeProcess() {
  // This must come before waitpid: the fake runs until its input ends, so the wait would otherwise
  // never return.
  if (m_in >= 0) ::close(m_in);
  if (m_out != nullptr) std::fclose(m_out);
  if (m_pid > 0) ::waitpid(m_pid, nullptr, 0);
}

Json FakeProcess::command(const Json& command) {
  std::string line = command.dump() + "\n";
  if (::write(m_in, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
    throw std::runtime_error("write to the " + m_name + " fake");
  return Json::parse(read_line());
}

std::string FakeProcess::read_line() {
  char* line = nullptr;
  size_t capacity = 0;
  // getline allocates the buffer, so it is copied and freed before the throw. End of file and
  // errors both give -1.
  ssize_t n = m_out != nullptr ? ::getline(&line, &capacity, m_out) : -1;
  std::string out = n > 0 ? std::string(line, static_cast<std::size_t>(n)) : std::string();
  std::free(line);
  if (n <= 0) throw std::runtime_error("the " + m_name + " fake stopped answering");
  return out;
}

}  // namespace vamoli::testing
