#include "images/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "files/files.h"

namespace vamoli::images {

namespace {

std::atomic<unsigned> temp_counter{0};

Error system_error(int code) { return Error{std::strerror(code)}; }

// Where the bytes end up: the target itself, or the file that a link at the target names, as a
// write through the link would have changed that file and left the link alone.
std::string destination_of(const std::string& target) {
  struct stat st{};
  if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(target.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : target;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

Result<std::string> read_file_bytes(const std::string& path) {
  auto contents = files::read_regular(path);
  if (!contents) return contents.error();
  return std::move(contents->bytes);
}

Result<void> write_file_atomic(const std::string& target, std::string_view bytes) {
  if (target.find('\0') != std::string::npos) return system_error(ENOENT);
  const std::string dest = destination_of(target);
  // Truncating a file in place would fail on one the user made read-only; the rename must not
  // get round that.
  if (auto allowed = files::check_replaceable(dest); !allowed) return allowed;
  const auto slash = dest.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : dest.substr(0, slash));
  const std::string name = slash == std::string::npos ? dest : dest.substr(slash + 1);
  // Hidden, so that a folder watcher (a print hot folder) does not take the file half-written;
  // the name is cut so that the temporary name fits where the target's name fits.
  const std::string temp = folder + "/." + name.substr(0, 200) + "." + std::to_string(::getpid()) + "-" +
                           std::to_string(temp_counter.fetch_add(1)) + ".tmp";

  files::Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (fd.get() < 0) return system_error(errno);
  auto fail = [&temp](int code) -> Result<void> {
    ::unlink(temp.c_str());
    return system_error(code);
  };
  files::keep_mode_of(dest, fd.get());
  if (!write_all(fd.get(), bytes)) return fail(errno != 0 ? errno : EIO);
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (::close(fd.release()) != 0) return fail(errno);
  if (::rename(temp.c_str(), dest.c_str()) != 0) return fail(errno);
  // The rename itself reaches the disk with the folder.
  if (files::Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir.get() >= 0) ::fsync(dir.get());
  return success();
}

}  // namespace vamoli::images
