#pragma once
// A fake of tests/fakes run as a Node child process: it prints one JSON line (its "hello": ports,
// certificate authority, ...) once it listens, answers each JSON command line on its standard input
// with one JSON line, and stops when its standard input closes. Every native driver of a fake
// starts it the same way, so the spawning and the line exchange live here once.

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "framework/json.h"

namespace vamoli::testing {

class FakeProcess {
 public:
  // Runs `node tests/fakes/<script>` and waits for its hello line; `name` says which fake in errors.
  FakeProcess(std::string_view script, std::string name);
  // Closes the fake's standard input (which stops it) and waits for it.
  ~FakeProcess();
  FakeProcess(const FakeProcess&) = delete;
  FakeProcess& operator=(const FakeProcess&) = delete;

  const Json& hello() const { return m_hello; }
  // Sends one command line and answers the fake's reply line.
  Json command(const Json& command);

 private:
  std::string read_line();

  std::string m_name;
  pid_t m_pid = -1;
  int m_in = -1;           // the fake's standard input
  FILE* m_out = nullptr;   // the fake's standard output
  Json m_hello;
};

}  // namespace vamoli::testing
