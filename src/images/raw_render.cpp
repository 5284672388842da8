#include "images/raw_render.h"

#include <libraw/libraw.h>

#include <algorithm>
#include <memory>
#include <new>

#include "files/files.h"
#include "framework/text.h"
#include "images/classify.h"
#include "images/codec.h"

namespace vamoli::images {

namespace {

constexpr std::string_view kDecodeFailed = "Não foi possível decodificar o RAW: {}";

// The decoder's default development, with the camera's own white balance, to 8-bit sRGB. Only
// the size is ours: when half the sensor still covers the limit, the decoder develops at half
// size, which is several times faster and loses nothing once we scale down.
Result<RgbImage> develop_raw(const std::string& path, std::uint32_t long_side) {
  auto raw = std::make_unique<LibRaw>(LIBRAW_OPIONS_NO_DATAERR_CALLBACK);
  auto fail = [](int code) { return Error{libraw_strerror(code)}; };
  if (int rc = raw->open_file(path.c_str()); rc != LIBRAW_SUCCESS) return fail(rc);
  auto& params = raw->imgdata.params;
  params.use_camera_wb = 1;
  params.output_bps = 8;
  params.output_color = 1;
  const auto& sizes = raw->imgdata.sizes;
  if (long_side > 0 && std::max(sizes.width, sizes.height) / 2 >= long_side) params.half_size = 1;
  if (int rc = raw->unpack(); rc != LIBRAW_SUCCESS) return fail(rc);
  if (int rc = raw->dcraw_process(); rc != LIBRAW_SUCCESS) return fail(rc);
  int width = 0, height = 0, colors = 0, bps = 0;
  raw->get_mem_image_format(&width, &height, &colors, &bps);
  if (width <= 0 || height <= 0 || colors != 3 || bps != 8) return Error{"formato de saída inesperado"};
  // The developed pixels go straight into our image (no intermediate copy of the decoder's), and
  // the decoder's raw and working buffers, four times the output's size, are freed at once.
  RgbImage image;
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  image.pixels.resize(std::size_t{image.width} * image.height * 3);
  if (int rc = raw->copy_mem_image(image.pixels.data(), width * 3, 0); rc != LIBRAW_SUCCESS) return fail(rc);
  raw->recycle();
  return image;
}

Result<RgbImage> decode_any(const std::string& path, std::uint32_t long_side) {
  auto developed = develop_raw(path, long_side);
  if (developed) return developed;
  const auto ext = extension_of(path);
  const auto lowered = ext ? lower_utf8(*ext) : std::nullopt;
  if (!lowered || !has_image_decoder(*lowered)) return developed;
  return decode_image_file(path, *lowered, long_side);
}

}  // namespace

Result<std::string> raw_to_jpeg(const std::string& path, std::uint32_t long_side, int quality) {
  try {
    // The decoders open the path themselves: a pipe would block them and a device never ends.
    if (auto regular = files::stat_regular(path); !regular) return Error{fill(kDecodeFailed, {regular.error().message})};
    auto image = decode_any(path, long_side);
    if (!image) return Error{fill(kDecodeFailed, {image.error().message})};
    if (image->width == 0 || image->height == 0) return Error{"RAW decodificado sem dimensões válidas."};
    auto scaled = fit_within(std::move(*image), long_side);
    auto jpeg = encode_jpeg(scaled, quality);
    if (!jpeg) return Error{fill("Falha ao codificar JPEG do RAW: {}", {jpeg.error().message})};
    return jpeg;
  } catch (const std::bad_alloc&) {
    return Error{fill(kDecodeFailed, {"memória insuficiente"})};
  }
}

}  // namespace vamoli::images
