#include "images/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vamoli::images {

namespace {

std::atomic<unsigned> temp_counter{0};

Error system_error(int code) { return Error{std::strerror(code)}; }

class Fd {
 public:
  explicit Fd(int fd) : m_fd(fd) {}
  ~Fd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return m_fd; }
  int release_and_close() {
    const int rc = ::close(m_fd);
    m_fd = -1;
    return rc;
  }

 private:
  int m_fd;
};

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
  if (path.find('\0') != std::string::npos) return system_error(ENOENT);
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return system_error(errno);
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return system_error(errno);
  std::string bytes;
  bytes.reserve(S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0);
  char chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return system_error(errno);
    if (n == 0) return bytes;
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
}

Result<void> write_file_atomic(const std::string& target, std::string_view bytes) {
  if (target.find('\0') != std::string::npos) return system_error(ENOENT);
  const std::string dest = destination_of(target);
  const auto slash = dest.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : dest.substr(0, slash));
  const std::string name = slash == std::string::npos ? dest : dest.substr(slash + 1);
  // Hidden, so that a folder watcher (a print hot folder) does not take the file half-written;
  // the name is cut so that the temporary name fits where the target's name fits.
  const std::string temp = folder + "/." + name.substr(0, 200) + "." + std::to_string(::getpid()) + "-" +
                           std::to_string(temp_counter.fetch_add(1)) + ".tmp";

  Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (fd.get() < 0) return system_error(errno);
  auto fail = [&temp](int code) -> Result<void> {
    ::unlink(temp.c_str());
    return system_error(code);
  };
  struct stat old{};
  if (::stat(dest.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd.get(), old.st_mode & 07777);
  if (!write_all(fd.get(), bytes)) return fail(errno != 0 ? errno : EIO);
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (fd.release_and_close() != 0) return fail(errno);
  if (::rename(temp.c_str(), dest.c_str()) != 0) return fail(errno);
  // The rename itself reaches the disk with the folder.
  if (Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dir.get() >= 0) ::fsync(dir.get());
  return success();
}

}  // namespace vamoli::images
