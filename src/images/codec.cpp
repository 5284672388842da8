#include "images/codec.h"

#include "images/file_io.h"

// jpeglib.h needs FILE and size_t declared first.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <csetjmp>
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>

namespace vamoli::images {

namespace {

template <auto Free>
struct Freer {
  void operator()(auto* p) const noexcept { Free(p); }
};
using FileHandle = std::unique_ptr<FILE, Freer<&std::fclose>>;
using TiffHandle = std::unique_ptr<TIFF, Freer<&TIFFClose>>;
using TiffOptions = std::unique_ptr<TIFFOpenOptions, Freer<&TIFFOpenOptionsFree>>;

// Empty when a decoder may allocate an image of this size.
std::string dimension_problem(std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0) return "imagem sem dimensões";
  if (width * height > kMaxDecodedPixels)
    return "imagem grande demais (" + std::to_string(width) + "x" + std::to_string(height) + ")";
  return {};
}

Result<RgbImage> blank_image(std::uint64_t width, std::uint64_t height) {
  if (auto problem = dimension_problem(width, height); !problem.empty()) return Error{problem};
  RgbImage image;
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  image.pixels.assign(width * height * 3, 0);
  return image;
}

// libjpeg reports a fatal error by calling error_exit, which must not return: we jump back to
// the call with the library's text. Warnings are not printed.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

extern "C" void on_jpeg_error(j_common_ptr cinfo) noexcept {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

extern "C" void on_jpeg_message(j_common_ptr) noexcept {}

void install(JpegError& err, jpeg_common_struct& cinfo) {
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = on_jpeg_error;
  err.mgr.output_message = on_jpeg_message;
  err.message[0] = '\0';
}

Result<RgbImage> decode_jpeg(const std::string& path, std::uint32_t long_side) {
  FileHandle file(std::fopen(path.c_str(), "rb"));
  if (!file) return Error{std::strerror(errno)};
  jpeg_decompress_struct cinfo{};
  JpegError err{};
  install(err, reinterpret_cast<jpeg_common_struct&>(cinfo));
  // Everything that lives past setjmp is declared before it: a jump must not skip a destructor.
  RgbImage image;
  std::vector<JSAMPLE> row;
  std::string app1;
  std::string problem;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return Error{err.message};
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, file.get());
  jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&cinfo, TRUE);
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  // The DCT can decode at 1/2, 1/4 or 1/8 for far less work than a full decode and scale.
  const std::uint32_t longest = std::max(cinfo.image_width, cinfo.image_height);
  cinfo.scale_num = 1;
  cinfo.scale_denom = 1;
  while (long_side > 0 && cinfo.scale_denom < 8 && longest / (cinfo.scale_denom * 2) >= long_side) cinfo.scale_denom *= 2;
  jpeg_calc_output_dimensions(&cinfo);
  for (auto* m = cinfo.marker_list; m != nullptr; m = m->next)
    if (m->marker == JPEG_APP0 + 1 && m->data_length > 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0) {
      app1.assign(reinterpret_cast<const char*>(m->data), m->data_length);
      break;
    }
  problem = dimension_problem(cinfo.output_width, cinfo.output_height);
  if (!problem.empty()) {
    jpeg_destroy_decompress(&cinfo);
    return Error{problem};
  }
  image.width = cinfo.output_width;
  image.height = cinfo.output_height;
  image.pixels.assign(std::size_t{image.width} * image.height * 3, 0);
  jpeg_start_decompress(&cinfo);
  row.resize(static_cast<std::size_t>(cinfo.output_width) * cinfo.output_components);
  while (cinfo.output_scanline < cinfo.output_height) {
    std::uint8_t* out = image.pixels.data() + static_cast<std::size_t>(cinfo.output_scanline) * image.width * 3;
    JSAMPROW rows[1] = {cmyk ? row.data() : out};
    jpeg_read_scanlines(&cinfo, rows, 1);
    if (!cmyk) continue;
    // Adobe writes CMYK inverted; plain CMYK is rare enough to read the same way.
    const bool inverted = cinfo.saw_Adobe_marker;
    for (std::uint32_t x = 0; x < image.width; ++x) {
      int c = row[x * 4], m = row[x * 4 + 1], y = row[x * 4 + 2], k = row[x * 4 + 3];
      if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
      out[x * 3] = static_cast<std::uint8_t>(c * k / 255);
      out[x * 3 + 1] = static_cast<std::uint8_t>(m * k / 255);
      out[x * 3 + 2] = static_cast<std::uint8_t>(y * k / 255);
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return apply_orientation(std::move(image), app1.empty() ? 1 : exif_orientation(std::string_view(app1).substr(6)));
}

Result<RgbImage> decode_png(const std::string& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return Error{png.message};
  auto image = blank_image(png.width, png.height);
  if (!image) {
    png_image_free(&png);
    return image.error();
  }
  png.format = PNG_FORMAT_RGB;  // alpha is composited onto black
  if (!png_image_finish_read(&png, nullptr, image->pixels.data(), 0, nullptr)) return Error{png.message};
  return image;
}

extern "C" int on_tiff_error(TIFF*, void* user, const char*, const char* fmt, va_list ap) noexcept {
  auto* message = static_cast<std::string*>(user);
  char text[512];
  std::vsnprintf(text, sizeof text, fmt, ap);
  if (message->empty()) *message = text;
  return 1;
}

extern "C" int on_tiff_warning(TIFF*, void*, const char*, const char*, va_list) noexcept { return 1; }

Result<RgbImage> decode_tiff(const std::string& path) {
  std::string message;
  TiffOptions options(TIFFOpenOptionsAlloc());
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), on_tiff_error, &message);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), on_tiff_warning, nullptr);
  TiffHandle tif(TIFFOpenExt(path.c_str(), "r", options.get()));
  if (!tif) return Error{message.empty() ? "TIFF inválido" : message};
  std::uint32_t width = 0, height = 0;
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ORIENTATION, &orientation);
  auto image = blank_image(width, height);
  if (!image) return image.error();
  // libtiff flips but does not transpose; read the stored order and orient it ourselves.
  TIFFSetField(tif.get(), TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  std::vector<std::uint32_t> raster(static_cast<std::size_t>(width) * height);
  if (!TIFFReadRGBAImageOriented(tif.get(), width, height, raster.data(), ORIENTATION_TOPLEFT, 0))
    return Error{message.empty() ? "TIFF ilegível" : message};
  for (std::size_t i = 0; i < raster.size(); ++i) {
    image->pixels[i * 3] = static_cast<std::uint8_t>(TIFFGetR(raster[i]));
    image->pixels[i * 3 + 1] = static_cast<std::uint8_t>(TIFFGetG(raster[i]));
    image->pixels[i * 3 + 2] = static_cast<std::uint8_t>(TIFFGetB(raster[i]));
  }
  return apply_orientation(std::move(*image), orientation);
}

Result<RgbImage> decode_gif(const std::string& path) {
  int code = 0;
  GifFileType* raw = DGifOpenFileName(path.c_str(), &code);
  if (raw == nullptr) return Error{GifErrorString(code)};
  auto close = [](GifFileType* g) noexcept {
    int ignored = 0;
    DGifCloseFile(g, &ignored);
  };
  std::unique_ptr<GifFileType, decltype(close)> gif(raw, close);
  if (DGifSlurp(gif.get()) != GIF_OK) return Error{GifErrorString(gif->Error)};
  if (gif->ImageCount < 1) return Error{"GIF sem imagens"};
  auto image = blank_image(static_cast<std::uint32_t>(gif->SWidth), static_cast<std::uint32_t>(gif->SHeight));
  if (!image) return image.error();
  // The first frame on the logical screen; transparent and uncovered pixels stay black.
  const SavedImage& frame = gif->SavedImages[0];
  const ColorMapObject* map = frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
  if (map == nullptr) return Error{"GIF sem paleta"};
  GraphicsControlBlock gcb{};
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  DGifSavedExtensionToGCB(gif.get(), 0, &gcb);
  const auto& d = frame.ImageDesc;
  for (int y = 0; y < d.Height; ++y) {
    const int sy = d.Top + y;
    if (sy < 0 || sy >= gif->SHeight) continue;
    for (int x = 0; x < d.Width; ++x) {
      const int sx = d.Left + x;
      const int index = frame.RasterBits[static_cast<std::size_t>(y) * d.Width + x];
      if (sx < 0 || sx >= gif->SWidth || index == gcb.TransparentColor || index >= map->ColorCount) continue;
      std::uint8_t* out = image->pixels.data() + (static_cast<std::size_t>(sy) * image->width + sx) * 3;
      out[0] = map->Colors[index].Red;
      out[1] = map->Colors[index].Green;
      out[2] = map->Colors[index].Blue;
    }
  }
  return image;
}

Result<RgbImage> decode_webp(const std::string& path) {
  auto file = read_file_bytes(path);
  if (!file) return file.error();
  const std::string& data = *file;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
  int width = 0, height = 0;
  if (!WebPGetInfo(bytes, data.size(), &width, &height)) return Error{"WebP inválido"};
  auto image = blank_image(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
  if (!image) return image.error();
  if (!WebPDecodeRGBInto(bytes, data.size(), image->pixels.data(), image->pixels.size(), width * 3))
    return Error{"WebP ilegível"};
  return image;
}

}  // namespace

bool has_image_decoder(std::string_view ext) {
  for (std::string_view known : {"jpg", "jpeg", "png", "tif", "tiff", "gif", "webp"})
    if (ext == known) return true;
  return false;
}

Result<RgbImage> decode_image_file(const std::string& path, std::string_view ext, std::uint32_t long_side) {
  if (ext == "jpg" || ext == "jpeg") return decode_jpeg(path, long_side);
  if (ext == "png") return decode_png(path);
  if (ext == "tif" || ext == "tiff") return decode_tiff(path);
  if (ext == "gif") return decode_gif(path);
  if (ext == "webp") return decode_webp(path);
  return Error{"formato de imagem não suportado"};
}

int exif_orientation(std::string_view tiff) {
  if (tiff.size() < 8) return 1;
  const bool little = tiff.substr(0, 2) == "II";
  if (!little && tiff.substr(0, 2) != "MM") return 1;
  auto u16 = [&](std::size_t at) -> std::uint32_t {
    const auto a = static_cast<unsigned char>(tiff[at]), b = static_cast<unsigned char>(tiff[at + 1]);
    return little ? (b << 8 | a) : (a << 8 | b);
  };
  auto u32 = [&](std::size_t at) -> std::uint64_t {
    return little ? (u16(at + 2) << 16 | u16(at)) : (std::uint64_t{u16(at)} << 16 | u16(at + 2));
  };
  const std::uint64_t ifd = u32(4);
  if (ifd + 2 > tiff.size()) return 1;
  const std::uint32_t count = u16(ifd);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t entry = ifd + 2 + std::uint64_t{i} * 12;
    if (entry + 12 > tiff.size()) return 1;
    if (u16(entry) == 0x0112 && u16(entry + 2) == 3) {
      const std::uint32_t value = u16(entry + 8);
      return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
  }
  return 1;
}

RgbImage apply_orientation(RgbImage image, int orientation) {
  if (orientation < 2 || orientation > 8) return image;
  const std::uint32_t w = image.width, h = image.height;
  const bool swap = orientation >= 5;
  RgbImage out;
  out.width = swap ? h : w;
  out.height = swap ? w : h;
  out.pixels.resize(image.pixels.size());
  for (std::uint32_t y = 0; y < out.height; ++y)
    for (std::uint32_t x = 0; x < out.width; ++x) {
      std::uint32_t sx = x, sy = y;
      switch (orientation) {
        case 2: sx = w - 1 - x; break;
        case 3: sx = w - 1 - x, sy = h - 1 - y; break;
        case 4: sy = h - 1 - y; break;
        case 5: sx = y, sy = x; break;
        case 6: sx = y, sy = h - 1 - x; break;
        case 7: sx = w - 1 - y, sy = h - 1 - x; break;
        case 8: sx = w - 1 - y, sy = x; break;
      }
      std::memcpy(&out.pixels[(static_cast<std::size_t>(y) * out.width + x) * 3],
                  &image.pixels[(static_cast<std::size_t>(sy) * w + sx) * 3], 3);
    }
  return out;
}

RgbImage fit_within(RgbImage image, std::uint32_t long_side) {
  const std::uint32_t w = image.width, h = image.height, longest = std::max(w, h);
  if (long_side == 0 || longest <= long_side) return image;
  RgbImage out;
  out.width = std::max<std::uint32_t>(1, static_cast<std::uint32_t>((std::uint64_t{w} * long_side + longest / 2) / longest));
  out.height = std::max<std::uint32_t>(1, static_cast<std::uint32_t>((std::uint64_t{h} * long_side + longest / 2) / longest));
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 3);
  for (std::uint32_t y = 0; y < out.height; ++y) {
    const std::uint32_t y0 = static_cast<std::uint32_t>(std::uint64_t{y} * h / out.height);
    const std::uint32_t y1 = std::max(y0 + 1, static_cast<std::uint32_t>(std::uint64_t{y + 1} * h / out.height));
    for (std::uint32_t x = 0; x < out.width; ++x) {
      const std::uint32_t x0 = static_cast<std::uint32_t>(std::uint64_t{x} * w / out.width);
      const std::uint32_t x1 = std::max(x0 + 1, static_cast<std::uint32_t>(std::uint64_t{x + 1} * w / out.width));
      std::uint64_t sum[3] = {0, 0, 0};
      for (std::uint32_t sy = y0; sy < y1; ++sy) {
        const std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(sy) * w + x0) * 3];
        for (std::uint32_t sx = x0; sx < x1; ++sx, p += 3) sum[0] += p[0], sum[1] += p[1], sum[2] += p[2];
      }
      const std::uint64_t n = std::uint64_t{y1 - y0} * (x1 - x0);
      std::uint8_t* o = &out.pixels[(static_cast<std::size_t>(y) * out.width + x) * 3];
      for (int c = 0; c < 3; ++c) o[c] = static_cast<std::uint8_t>((sum[c] + n / 2) / n);
    }
  }
  return out;
}

Result<std::string> encode_jpeg(const RgbImage& image, int quality) {
  jpeg_compress_struct cinfo{};
  JpegError err{};
  install(err, reinterpret_cast<jpeg_common_struct&>(cinfo));
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return Error{err.message};
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = image.width;
  cinfo.image_height = image.height;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row[1] = {const_cast<JSAMPLE*>(&image.pixels[static_cast<std::size_t>(cinfo.next_scanline) * image.width * 3])};
    jpeg_write_scanlines(&cinfo, row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string bytes(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return bytes;
}

}  // namespace vamoli::images
