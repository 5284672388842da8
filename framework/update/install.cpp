/*
 * Replaces the installed program with the one packed in a tar archive. install_program looks at
 * the target, creates a staged file in the same folder, has unpack_member fill it, and renames it
 * over the target as the last step. A failure on the way returns early, and the TempFile's
 * destructor then removes the staged file. No signature is checked here, so the package has to be
 * verified before the call.
 */
#include "framework/update/install.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "framework/owners.h"
#include "framework/update/feed.h"
#include "framework/update/temp_file.h"

namespace vamoli::fw::update {

namespace {

using ArchiveReader = std::unique_ptr<archive, Freer<&archive_read_free>>;

// Reads errno, so it has to be called before anything else can change it.
Error system_error(std::string what) { return Error{what + ": " + std::strerror(errno)}; }

// "./vamoli-uploader" and "vamoli-uploader" count as the same member, while "bin/vamoli-uploader"
// does not. The view points into the entry and must be used before the next header is read.
std::string_view member_name(archive_entry* entry) {
  const char* raw = archive_entry_pathname(entry);
  std::string_view name = raw != nullptr ? raw : "";
  while (name.starts_with("./")) name.remove_prefix(2);
  return name;
}

// Copies the program's member into out; refuses a package that has none, or two.
Result<void> unpack_member(const std::filesystem::path& package, TempFile& out, std::uint64_t size_cap) {
  ArchiveReader reader(archive_read_new());
  if (!reader) return Error{"archive_read_new failed"};
  // Only the gzip filter and the tar format are enabled, so a zip file, for example, ends in an
  // error.
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  if (archive_read_open_filename(reader.get(), package.c_str(), 64 * 1024) != ARCHIVE_OK)
    return Error{std::string("the package cannot be read: ") + archive_error_string(reader.get())};
  bool found = false;
  archive_entry* entry = nullptr;
  std::unique_ptr<char[]> buffer(new char[64 * 1024]);
  for (;;) {
    int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    // Warnings from libarchive are refused too, as only ARCHIVE_OK goes on.
    if (status != ARCHIVE_OK) return Error{std::string("the package is damaged: ") + archive_error_string(reader.get())};
    if (member_name(entry) != kProgramMember) continue;
    // The loop runs on to the archive's end after the program was found; that is how a second
    // copy, or damage behind the first, is noticed.
    if (found) return Error{"the package holds the program twice"};
    if (archive_entry_filetype(entry) != AE_IFREG) return Error{"the package's program is not a regular file"};
    found = true;
    std::uint64_t written = 0;
    for (;;) {
      la_ssize_t n = archive_read_data(reader.get(), buffer.get(), 64 * 1024);
      if (n == 0) break;
      if (n < 0) return Error{std::string("the package is damaged: ") + archive_error_string(reader.get())};
      written += static_cast<std::uint64_t>(n);
      // Tested before the write, so the staged file never grows beyond size_cap. A program of
      // exactly size_cap bytes passes.
      if (written > size_cap) return Error{"the package's program is larger than allowed"};
      if (!out.write(buffer.get(), static_cast<std::size_t>(n))) return system_error("cannot write the new program");
    }
    if (written == 0) return Error{"the package's program is empty"};
    // A cut archive can end a member's data early without an error of its own.
    if (archive_entry_size_is_set(entry) && written != static_cast<std::uint64_t>(archive_entry_size(entry)))
      return Error{"the package is damaged: the program is cut short"};
  }
  if (!found) return Error{"the package does not hold the program"};
  return success();
}

}  // namespace

Result<void> install_program(const std::filesystem::path& package, const std::filesystem::path& target,
                             std::uint64_t size_cap) {
  struct stat installed {};
  // The mode read here is carried over to the new file: 04755 becomes 0755, as the set-user-ID and
  // set-group-ID bits are dropped, and 0644 becomes 0744.
  if (::stat(target.c_str(), &installed) != 0) return system_error("the installed program is missing");
  if (!S_ISREG(installed.st_mode)) return Error{"the installed program is not a regular file"};
  // The new program is unpacked beside the old one, so the rename stays within one file system.
  TempFile staged;
  // For /opt/app/vamoli-uploader this gives /opt/app/.vamoli-uploader.update-XXXXXX, whose last
  // six characters create replaces.
  auto pattern = target.parent_path() / ("." + target.filename().string() + ".update-XXXXXX");
  if (auto made = staged.create(pattern.string()); !made) return made;
  if (auto unpacked = unpack_member(package, staged, size_cap); !unpacked) return unpacked;
  // The new program keeps the old one's permissions and is always runnable by its owner.
  return staged.rename_over(target, (installed.st_mode & 07777 & ~mode_t{S_ISUID | S_ISGID}) | S_IRUSR | S_IXUSR);
}

}  // namespace vamoli::fw::update
