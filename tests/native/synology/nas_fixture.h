#pragma once
// A test's view of the NAS client: an environment on the fake FileStation with a private cache
// folder, counted (not slept) waits between polls and an asset scope of its own.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "fake_nas.h"
#include "framework/asset_scope.h"
#include "synology/nas.h"

namespace vamoli::synology::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vamoli-syno-XXXXXX").string();
    m_path = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

class NasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nas().reset();
    env = default_environment(&scope);
    env.wait_between_polls = [this] { ++waits; };
    env.cache_root = cache.path() / "cache";
  }

  static FakeNas& nas() { return FakeNas::get(); }
  Connection at(Listener l = Listener::Http, bool allow_invalid_cert = false) const {
    return {"127.0.0.1", nas().port(l), l == Listener::Https, allow_invalid_cert};
  }
  static std::string message(const lib::Answer& answer) { return answer ? "(ok) " + answer->dump() : answer.error().message; }

  TempDir cache;
  fw::AssetScope scope;
  Environment env;
  int waits = 0;
};

}  // namespace vamoli::synology::testing
