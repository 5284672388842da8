/*
 * Produces a small JPEG from a large one and reuses it on later calls. The cheap tests come first:
 * the side's range, the extension, a stat and a read of the JPEG header alone. The stat result and
 * the side then form the cache name, and only when no such file exists is the picture decoded,
 * encoded and written. An empty optional means that the caller should show the source itself,
 * whereas an error means that the copy could not be made.
 */
#include "images/reduced_copy.h"

#include <sys/stat.h>

// jpeglib.h needs FILE and size_t declared first.
#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <jpeglib.h>

#include "framework/owners.h"
#include "framework/text.h"
#include "images/classify.h"
#include "images/codec.h"
#include "images/file_io.h"
#include "images/preview_cache.h"

namespace vamoli::images {

namespace {

using FileHandle = std::unique_ptr<FILE, Freer<&std::fclose>>;

// mgr must stay the first member: libjpeg keeps only a pointer to it, and on_header_error casts
// that pointer back to the whole structure to reach jump.
struct HeaderError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return, and its default one ends the process. Jumping
// back into jpeg_size turns a damaged file into an ordinary failure.
extern "C" void on_header_error(j_common_ptr cinfo) noexcept {
  std::longjmp(reinterpret_cast<HeaderError*>(cinfo->err)->jump, 1);
}
// Replaces the default handler, which prints warnings to stderr.
extern "C" void on_header_message(j_common_ptr) noexcept {}

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The picture's size from its frame header, without decoding anything.
std::optional<Size> jpeg_size(const std::string& path) {
  // Opened before setjmp, so a jump does not skip its destructor; both returns below close the
  // file.
  FileHandle file(std::fopen(path.c_str(), "rb"));
  if (!file) return std::nullopt;
  // Zeroed so that the destroy call in the error branch finds a null memory manager if creation
  // itself fails.
  jpeg_decompress_struct cinfo{};
  HeaderError err{};
  // jpeg_std_error fills in every handler, so the two replacements have to come after it.
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = on_header_error;
  err.mgr.output_message = on_header_message;
  // Must be set before the first libjpeg call that can fail, because on_header_error jumps here.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return std::nullopt;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file.get());
  // TRUE makes a file that holds only tables, with no picture, an error.
  jpeg_read_header(&cinfo, TRUE);
  const Size size{cinfo.image_width, cinfo.image_height};
  jpeg_destroy_decompress(&cinfo);
  return size;
}

// Fills from the last digit backwards, four bits at a time; unused places keep their zero, so 0x2f
// becomes "000000000000002f".
std::string hex64(std::uint64_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i, value >>= 4) out[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
  return out;
}

}  // namespace

Result<std::optional<std::filesystem::path>> reduced_copy(const std::filesystem::path& source, std::uint32_t side,
                                                         const std::filesystem::path& folder) {
  if (side < kMinReducedSide || side > kMaxReducedSide) return Error{"Tamanho reduzido fora dos limites."};
  const auto ext = extension_of(source.string());
  const auto lowered = ext ? lower_utf8(*ext) : std::nullopt;
  // Photographs only: other formats may carry transparency, which the copy would lose.
  if (!lowered || (*lowered != "jpg" && *lowered != "jpeg")) return std::optional<std::filesystem::path>{};

  struct stat st {};
  if (::stat(source.c_str(), &st) != 0) return Error{std::strerror(errno)};
  const auto size = jpeg_size(source.string());
  // A zero side is refused here because shorter is a divisor below.
  if (!size || size->width == 0 || size->height == 0) return Error{"JPEG inválido"};
  const std::uint64_t shorter = std::min(size->width, size->height);
  const std::uint64_t longer = std::max(size->width, size->height);
  // Only the shorter side decides: a 6000x400 panorama asked for at 400 is shown as it is.
  if (shorter <= side) return std::optional<std::filesystem::path>{};

  // Named after what the copy is made of: a changed source gets a new copy.
  const std::string key = fill("{}\n{}\n{}.{}\n{}", {source.string(), std::to_string(st.st_size), std::to_string(st.st_mtim.tv_sec),
                                                       std::to_string(st.st_mtim.tv_nsec), std::to_string(side)});
  auto target = folder / (hex64(djb2_64(key)) + "-" + std::to_string(side) + ".jpg");
  struct stat existing {};
  // An empty or non-regular file under this name is not accepted as a copy, and the picture is
  // made again.
  if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) && existing.st_size > 0)
    return std::optional<std::filesystem::path>{std::move(target)};

  // The long side that puts the shorter side at side, rounded up so that it never falls short.
  const auto long_side = static_cast<std::uint32_t>((longer * side + shorter - 1) / shorter);
  // For a 4000x3000 source and side 200, long_side is (4000 * 200 + 2999) / 3000 = 267, where the
  // exact value is 266.67.
  auto image = decode_image_file(source.string(), *lowered, long_side);
  if (!image) return image.error();
  auto jpeg = encode_jpeg(*image, kReducedQuality);
  if (!jpeg) return jpeg.error();
  // A failure to make the folder is left for the write below to report.
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  if (auto written = write_file_atomic(target.string(), *jpeg); !written) return written.error();
  return std::optional<std::filesystem::path>{std::move(target)};
}

}  // namespace vamoli::images
