// Local image previews and the file commands of the image tools.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "files/files.h"
#include "framework/app.h"
#include "framework/asset_scope.h"
#include "framework/text.h"
#include "images/file_io.h"
#include "images/base64.h"
#include "images/classify.h"
#include "images/commands.h"
#include "images/preview.h"
#include "images/preview_cache.h"
#include "images/raw_render.h"

namespace vamoli::images {

namespace {

// errno text for the messages below; callers pass the code at once, before another call can change
// errno.
std::string system_text(int code) { return std::strerror(code); }

// Metadata following links; a path holding U+0000 names no file (a C path would be cut short).
Result<struct stat> metadata(const std::string& path) {
  // Callers wrap this error in their own sentence, so it carries only the system's bare cause.
  struct stat st{};
  if (path.find('\0') != std::string::npos) return Error{system_text(ENOENT)};
  if (::stat(path.c_str(), &st) != 0) return Error{system_text(errno)};
  return st;
}

// Only the short prefix goes through fill; the encoded bytes, which can be megabytes long, are
// appended afterwards.
std::string data_url(std::string_view mime, std::string_view bytes) {
  return fill("data:{};base64,", {mime}) + base64_encode(bytes);
}

}  // namespace

// Judged by the extension alone, in any letter case; the contents are not looked at. "SCAN.TIFF"
// gives image/tiff, while a path with no extension, or with one not listed here such as "a.heic",
// falls back to image/jpeg.
std::string_view mime_for_path(std::string_view path) {
  const auto ext = extension_of(path);
  const auto lowered = ext ? lower_utf8(*ext) : std::nullopt;
  if (!lowered) return "image/jpeg";
  if (*lowered == "png") return "image/png";
  if (*lowered == "gif") return "image/gif";
  if (*lowered == "webp") return "image/webp";
  if (*lowered == "bmp") return "image/bmp";
  if (*lowered == "tif" || *lowered == "tiff") return "image/tiff";
  return "image/jpeg";
}

// The clamp runs in 64 bits before the narrowing cast, so a request of 4294967297 ends at
// kMaxThumbSide instead of wrapping round to 1. A request of 0 is raised to kMinThumbSide and so
// does not turn into raw_to_jpeg's "no limit".
std::uint32_t thumb_long_side(std::optional<std::uint64_t> max) {
  if (!max) return kDefaultThumbSide;
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(*max, kMinThumbSide, kMaxThumbSide));
}

// Both kinds of separator become underscores, so "2024/05\foto.jpg" is written as the single
// component "2024_05_foto.jpg". The blank test comes after the replacement: "/" becomes "_" and is
// kept, while a name of spaces gets the default.
std::string print_file_name(std::string_view filename) {
  std::string name(filename);
  std::replace(name.begin(), name.end(), '/', '_');
  std::replace(name.begin(), name.end(), '\\', '_');
  return is_blank(name) ? std::string("impressao.jpg") : name;
}

// RAW files are rendered to JPEG first; other files are embedded byte for byte under the type
// their extension gives.
Result<std::string> image_data_url(const std::string& path, const FileCaps& caps) {
  auto st = metadata(path);
  if (!st) return Error{fill("Não foi possível abrir a imagem: {}", {st.error().message})};
  const bool raw = path_is_raw(path);
  const std::uint64_t cap = raw ? caps.raw_bytes : caps.image_bytes;
  // This check refuses an oversized file before any of it is read or decoded. For a RAW it is the
  // only size check, since raw_to_jpeg takes no cap.
  if (static_cast<std::uint64_t>(st->st_size) > cap) return Error{"Imagem muito grande."};
  if (raw) {
    // Side 0 keeps the full resolution. The error already is a complete sentence for the user, so
    // it is passed on without another prefix.
    auto jpeg = raw_to_jpeg(path, 0, kFullRenderQuality);
    if (!jpeg) return jpeg.error();
    return data_url("image/jpeg", *jpeg);
  }
  // The cap is given again because the file can grow between the stat above and this read;
  // too_large reports that case.
  auto contents = files::read_regular(path, cap);
  if (!contents) return Error{fill("Não foi possível ler a imagem: {}", {contents.error().message})};
  if (contents->too_large) return Error{"Imagem muito grande."};
  return data_url(mime_for_path(path), contents->bytes);
}

// Unlike image_data_url, this sets no cap on the source's size. The stat result is used only to
// report a missing file as one that could not be opened, rather than as a decoding failure.
Result<std::string> raw_thumb_data_url(const std::string& path, std::optional<std::uint64_t> max) {
  auto st = metadata(path);
  if (!st) return Error{fill("Não foi possível abrir a imagem: {}", {st.error().message})};
  auto jpeg = raw_to_jpeg(path, thumb_long_side(max), kThumbQuality);
  if (!jpeg) return jpeg.error();
  return data_url("image/jpeg", *jpeg);
}

// Returns the path of a cached JPEG rather than its bytes, developing the RAW only when no usable
// copy exists. The size cap applies only to full-size developments, the ones asked for without
// max.
Result<std::string> raw_development_file(const std::string& path, std::optional<std::uint64_t> max,
                                         const std::string& folder, const FileCaps& caps) {
  auto st = metadata(path);
  if (!st) return Error{fill("Não foi possível abrir a imagem: {}", {st.error().message})};
  if (!max && static_cast<std::uint64_t>(st->st_size) > caps.raw_bytes) return Error{"Imagem muito grande."};
  // 0 stands for full size both in the key and for raw_to_jpeg, so a thumbnail and a full
  // development of one file get different names.
  const std::uint32_t side = max ? thumb_long_side(max) : 0;
  // The key joins the path with the size, inode, modification time and side, so an edited or
  // replaced source leads to a new file name.
  std::string key = path;
  for (auto part : {static_cast<std::uint64_t>(st->st_size), static_cast<std::uint64_t>(st->st_ino),
                    static_cast<std::uint64_t>(st->st_mtim.tv_sec), static_cast<std::uint64_t>(st->st_mtim.tv_nsec),
                    static_cast<std::uint64_t>(side)}) {
    // The separator keeps neighbouring numbers apart: without it, size 12 with inode 3 and size 1
    // with inode 23 would both read "123". It cannot occur in the path, since metadata refuses
    // such paths.
    key.push_back('\0');
    key += std::to_string(part);
  }
  // Sixteen hex digits and the terminator. The zero padding keeps names equally long: a hash of
  // 0xab gives "raw-00000000000000ab.jpg".
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(djb2_64(key)));
  std::string target = folder;
  if (target.empty() || target.back() != '/') target.push_back('/');
  target += fill("raw-{}.jpg", {hex});
  struct stat made{};
  // Only a non-empty regular file counts as a hit; anything else under that name leads to a new
  // development.
  if (::stat(target.c_str(), &made) == 0 && S_ISREG(made.st_mode) && made.st_size > 0) return target;

  auto jpeg = raw_to_jpeg(path, side, max ? kThumbQuality : kFullRenderQuality);
  if (!jpeg) return jpeg.error();
  // The result is not checked here, because a folder that could not be made shows up as a failed
  // write just below.
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  if (auto written = write_file_atomic(target, *jpeg); !written)
    return Error{fill("Não foi possível gravar a imagem revelada: {}", {written.error().message})};
  return target;
}

// The image is decoded before the folder is looked at, so invalid base64 is reported first and
// nothing is written for it.
Result<std::string> write_print_file(const std::string& dir, const std::string& filename,
                                     std::string_view data_base64) {
  auto bytes = base64_decode(trim_unicode_space(data_base64));
  if (!bytes) return Error{fill("Imagem inválida: {}", {bytes.error().message})};
  auto st = metadata(dir);
  // A missing folder and a path that is not a folder give the same message. A link to a folder is
  // accepted, since metadata follows links.
  if (!st || !S_ISDIR(st->st_mode)) return Error{fill("A pasta da impressora não existe: {}. Configure-a novamente.", {shown_text(dir)})};
  std::string target = dir;
  if (target.empty() || target.back() != '/') target.push_back('/');
  target += print_file_name(filename);
  if (auto written = write_file_atomic(target, *bytes); !written)
    return Error{fill("Não foi possível gravar na pasta da impressora: {}", {written.error().message})};
  return target;
}

// The size is tested on the stat result and again while reading, as in image_data_url, so a file
// that grows in between is still refused.
Result<std::string> read_preset_text(const std::string& path, std::uint64_t max_bytes) {
  auto st = metadata(path);
  if (!st) return Error{fill("Não foi possível abrir o arquivo: {}", {st.error().message})};
  if (static_cast<std::uint64_t>(st->st_size) > max_bytes) return Error{"Arquivo muito grande para ser um preset."};
  auto contents = files::read_regular(path, max_bytes);
  if (!contents) return Error{fill("Não foi possível ler o arquivo: {}", {contents.error().message})};
  if (contents->too_large) return Error{"Arquivo muito grande para ser um preset."};
  // The text travels back inside a JSON string, so bytes that are not UTF-8 are refused rather
  // than altered.
  if (!is_valid_utf8(contents->bytes))
    return Error{fill("Não foi possível ler o arquivo: {}", {"o conteúdo não é texto UTF-8 válido"})};
  return std::move(contents->bytes);
}

// The commands from here on only unpack arguments and turn a Result into an Answer; the messages
// come from the functions above.
lib::Answer read_image_data_url(lib::CommandCall& call) {
  auto url = image_data_url(call.args.str("path"));
  if (!url) return std::move(url).error();
  return Json(std::move(*url));
}

// A missing "max" arrives as nullopt and gives the default thumbnail side.
lib::Answer read_raw_thumb_data_url(lib::CommandCall& call) {
  auto url = raw_thumb_data_url(call.args.str("path"), call.args.opt_uint("max"));
  if (!url) return std::move(url).error();
  return Json(std::move(*url));
}

// The reply is a file path, not a data URL, so a large development does not pass through JSON as
// base64.
lib::Answer develop_raw_to_cache(lib::CommandCall& call) {
  auto cache = fw::AppHandle(fw::generate_context()).cache_dir();
  if (!cache) return Error{"Falha ao localizar o cache: a pasta de cache do usuário não foi encontrada"};
  auto file = raw_development_file(call.args.str("path"), call.args.opt_uint("max"), (*cache / "preview").string());
  if (!file) return std::move(file).error();
  // The page reads the development through the asset scheme, from the preview folder.
  if (call.asset_scope != nullptr) (void)call.asset_scope->allow_file(*file);
  return Json(std::move(*file));
}

// The page gets the final path back, because print_file_name may have changed the name it asked
// for.
lib::Answer save_print_file(lib::CommandCall& call) {
  auto path = write_print_file(call.args.str("dir"), call.args.str("filename"), call.args.str("dataBase64"));
  if (!path) return std::move(path).error();
  return Json(std::move(*path));
}

// There is nothing to return on success, so the answer is JSON null.
lib::Answer save_text_file(lib::CommandCall& call) {
  if (auto written = write_file_atomic(call.args.str("destPath"), call.args.str("content")); !written)
    return Error{fill("Não foi possível salvar o arquivo: {}", {written.error().message})};
  return Json(nullptr);
}

lib::Answer read_text_file(lib::CommandCall& call) {
  auto text = read_preset_text(call.args.str("path"));
  if (!text) return std::move(text).error();
  return Json(std::move(*text));
}

}  // namespace vamoli::images
