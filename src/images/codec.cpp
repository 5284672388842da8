/*
 * Decodes picture files to 8-bit RGB no larger than a wanted long side, turns and shrinks such
 * pictures, and encodes them as JPEG. decode_image_file picks a decoder by extension; each one
 * reads the picture's size, creates a Shrinker from it and, except for WebP, feeds it pixels as
 * they are decoded, so the full-size RGB picture is not held. WebP uses the Shrinker just to get
 * an output of the right size and lets libwebp scale into it. JPEG and TIFF are oriented last, on
 * the already small picture. Library errors come back as Result errors carrying the library's text
 * where there is one.
 */
#include "images/codec.h"

#include "framework/owners.h"

#include "images/file_io.h"
#include "images/shrink.h"

// jpeglib.h needs FILE and size_t declared first.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include <csetjmp>
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>

namespace vamoli::images {

namespace {

using FileHandle = std::unique_ptr<FILE, Freer<&std::fclose>>;
using TiffHandle = std::unique_ptr<TIFF, Freer<&TIFFClose>>;
using TiffOptions = std::unique_ptr<TIFFOpenOptions, Freer<&TIFFOpenOptionsFree>>;

// What a decoder may take for its own buffers (a whole TIFF strip, libjpeg's coefficients of a
// progressive picture, a lossless WebP picture); a header that lies about its size fails here instead of
// reserving gigabytes for data the file does not hold.
constexpr std::uint64_t kDecoderMemory = 256ull << 20;

// libjpeg reports a fatal error by calling error_exit, which must not return: we jump back to
// the call with the library's text. Warnings are not printed.
struct JpegError {
  // Must stay the first member: libjpeg holds a pointer to mgr, and on_jpeg_error casts that
  // pointer back to the whole JpegError.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// The text is formatted before the jump because the caller destroys cinfo as soon as setjmp
// returns 1. The setjmp frame must still be active, so each user calls setjmp before its first
// libjpeg call that can fail.
extern "C" void on_jpeg_error(j_common_ptr cinfo) noexcept {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

extern "C" void on_jpeg_message(j_common_ptr) noexcept {}

void install(JpegError& err, jpeg_common_struct& cinfo) {
  // jpeg_std_error fills in all the default handlers, so the two replacements have to follow it.
  // The err object stays referenced by cinfo and must outlive it.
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
  std::optional<Shrinker> shrinker;
  std::vector<JSAMPLE> row, rgb;
  std::string app1;
  // A fatal error in any libjpeg call below lands here with a nonzero result. Destroying cinfo
  // frees what the library allocated, while the file and buffers are freed by their own
  // destructors on return.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return Error{err.message};
  }
  jpeg_create_decompress(&cinfo);
  // cinfo.mem exists only once jpeg_create_decompress has run, so the limit cannot be set earlier.
  cinfo.mem->max_memory_to_use = static_cast<long>(kDecoderMemory);
  jpeg_stdio_src(&cinfo, file.get());
  // Has to precede jpeg_read_header, which otherwise skips APP1 without keeping it. The limit
  // 0xFFFF covers the longest marker the format allows, so Exif data is not cut.
  jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&cinfo, TRUE);
  // libjpeg can turn YCCK into CMYK but not CMYK into RGB, so both are requested as CMYK and
  // converted in the row loop. The choice must follow the header read, which sets its own default
  // for out_color_space.
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  // The DCT can decode at 1/2, 1/4 or 1/8 for far less work than a full decode and scale.
  const std::uint32_t longest = std::max(cinfo.image_width, cinfo.image_height);
  // The loop halves the size while the result still reaches long_side, leaving the Shrinker only
  // to reduce. For longest 6000 and long_side 1000 it tests 3000, 1500 and 750, and stops at a
  // denominator of 4, which gives 1500. A long_side of 0 keeps full size.
  cinfo.scale_num = 1;
  cinfo.scale_denom = 1;
  while (long_side > 0 && cinfo.scale_denom < 8 && longest / (cinfo.scale_denom * 2) >= long_side) cinfo.scale_denom *= 2;
  // Fills in output_width and output_height now, because the Shrinker needs them before
  // decompression starts.
  jpeg_calc_output_dimensions(&cinfo);
  // APP1 is also used for other data such as XMP, so the Exif prefix is checked and the first
  // match taken. It is copied because the marker list belongs to cinfo and is freed with it,
  // before the orientation is read.
  for (auto* m = cinfo.marker_list; m != nullptr; m = m->next)
    if (m->marker == JPEG_APP0 + 1 && m->data_length > 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0) {
      app1.assign(reinterpret_cast<const char*>(m->data), m->data_length);
      break;
    }
  {
    // The block closes before the next libjpeg call that may jump, so a jump cannot skip the
    // destructor of made.
    auto made = Shrinker::create(cinfo.output_width, cinfo.output_height, long_side);
    if (!made) {
      jpeg_destroy_decompress(&cinfo);
      return made.error();
    }
    shrinker.emplace(std::move(*made));
  }
  jpeg_start_decompress(&cinfo);
  row.resize(static_cast<std::size_t>(cinfo.output_width) * cinfo.output_components);
  rgb.resize(static_cast<std::size_t>(cinfo.output_width) * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    // Taken before the read, because jpeg_read_scanlines advances output_scanline.
    const std::uint32_t y = cinfo.output_scanline;
    JSAMPROW rows[1] = {cmyk ? row.data() : rgb.data()};
    jpeg_read_scanlines(&cinfo, rows, 1);
    if (cmyk) {
      // Adobe writes CMYK inverted; plain CMYK is rare enough to read the same way.
      const bool inverted = cinfo.saw_Adobe_marker;
      for (std::uint32_t x = 0; x < cinfo.output_width; ++x) {
        int c = row[x * 4], m = row[x * 4 + 1], yl = row[x * 4 + 2], k = row[x * 4 + 3];
        // After this step 255 means no ink in either polarity, so a colour times black gives the
        // RGB value: c = 200 and k = 128 give 25600 / 255 = 100.
        if (!inverted) c = 255 - c, m = 255 - m, yl = 255 - yl, k = 255 - k;
        rgb[x * 3] = static_cast<std::uint8_t>(c * k / 255);
        rgb[x * 3 + 1] = static_cast<std::uint8_t>(m * k / 255);
        rgb[x * 3 + 2] = static_cast<std::uint8_t>(yl * k / 255);
      }
    }
    shrinker->add_row(y, rgb.data());
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  auto image = std::move(*shrinker).finish();
  // The six bytes "Exif\0\0" are dropped because offsets inside Exif count from the TIFF header
  // after them. Turning the picture after shrinking moves fewer pixels and leaves the long side
  // unchanged.
  return apply_orientation(std::move(image), app1.empty() ? 1 : exif_orientation(std::string_view(app1).substr(6)));
}

// Keeps the first message and jumps to the setjmp in decode_png; libpng does not allow an error
// handler to return. The string comes from the pointer given to png_create_read_struct.
extern "C" void on_png_error(png_structp png, png_const_charp text) noexcept {
  auto* message = static_cast<std::string*>(png_get_error_ptr(png));
  if (message->empty()) *message = text != nullptr ? text : "PNG inválido";
  png_longjmp(png, 1);
}

extern "C" void on_png_warning(png_structp, png_const_charp) noexcept {}

// Rows are read one at a time (interlaced pictures pass by pass, each pixel put where it
// belongs), so only the wanted picture is held.
Result<RgbImage> decode_png(const std::string& path, std::uint32_t long_side) {
  FileHandle file(std::fopen(path.c_str(), "rb"));
  if (!file) return Error{std::strerror(errno)};
  std::string message;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, on_png_error, on_png_warning);
  if (png == nullptr) return Error{"PNG inválido"};
  png_infop info = png_create_info_struct(png);
  std::optional<Shrinker> shrinker;
  std::vector<std::uint8_t> rgba, rgb;
  // A failed info allocation and a later jump share this exit. The null test comes first, so
  // setjmp is not reached without an info struct.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    return Error{message.empty() ? "PNG inválido" : message};
  }
  png_init_io(png, file.get());
  png_read_info(png, info);
  const std::uint32_t width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  {
    auto made = Shrinker::create(width, height, long_side);
    if (!made) {
      png_destroy_read_struct(&png, &info, nullptr);
      return made.error();
    }
    shrinker.emplace(std::move(*made));
  }
  // Everything becomes 8-bit RGBA; alpha is then composited onto black.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  // Adds an opaque alpha where the picture has none, so each pixel takes four bytes, as the size
  // of rgba and the indexing below require. These transforms take effect in png_read_update_info,
  // so they must be set before it.
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  const bool interlaced = png_get_interlace_type(png, info) == PNG_INTERLACE_ADAM7;
  png_read_update_info(png, info);
  rgba.resize(std::size_t{width} * 4);
  rgb.resize(std::size_t{width} * 3);
  // libpng's own interlace handling is not switched on, so each Adam7 pass arrives as short packed
  // rows. In a picture 8 pixels wide, pass 5 holds columns 1, 3, 5 and 7: cols is 4, the start
  // column 1 and the step 2.
  const int passes = interlaced ? 7 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    const std::uint32_t cols = interlaced ? PNG_PASS_COLS(width, pass) : width;
    const std::uint32_t rows = interlaced ? PNG_PASS_ROWS(height, pass) : height;
    if (cols == 0 || rows == 0) continue;  // libpng skips empty passes too
    for (std::uint32_t r = 0; r < rows; ++r) {
      png_read_row(png, rgba.data(), nullptr);
      for (std::uint32_t i = 0; i < cols; ++i) {
        const unsigned a = rgba[i * 4 + 3];
        // Adding 127 rounds to the nearest value: 200 at alpha 130 gives (26000 + 127) / 255 =
        // 102, where plain division would give 101.
        for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = static_cast<std::uint8_t>((rgba[i * 4 + c] * a + 127) / 255);
      }
      if (!interlaced) {
        shrinker->add_row(r, rgb.data());
      } else {
        shrinker->add_pixels(PNG_ROW_FROM_PASS_ROW(r, pass), PNG_PASS_START_COL(pass),
                             1u << PNG_PASS_COL_SHIFT(pass), cols, rgb.data());
      }
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return std::move(*shrinker).finish();
}

// Keeps the first message, cut to fit the buffer, since later ones often just follow from it.
// Returning 1 tells libtiff that the error is handled, so its global handler does not run as well.
extern "C" int on_tiff_error(TIFF*, void* user, const char*, const char* fmt, va_list ap) noexcept {
  auto* message = static_cast<std::string*>(user);
  char text[512];
  std::vsnprintf(text, sizeof text, fmt, ap);
  if (message->empty()) *message = text;
  return 1;
}

extern "C" int on_tiff_warning(TIFF*, void*, const char*, const char*, va_list) noexcept { return 1; }

// Read a band of rows at a time through libtiff's RGBA interface, so neither the whole raster
// nor the whole picture is ever held.
Result<RgbImage> decode_tiff(const std::string& path, std::uint32_t long_side) {
  // Declared before the handle so that it is destroyed after it: libtiff keeps the pointer and may
  // report an error even while closing.
  std::string message;
  TiffOptions options(TIFFOpenOptionsAlloc());
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), on_tiff_error, &message);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), on_tiff_warning, nullptr);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(kDecoderMemory));
  TiffHandle tif(TIFFOpenExt(path.c_str(), "r", options.get()));
  if (!tif) return Error{message.empty() ? "TIFF inválido" : message};
  std::uint32_t width = 0, height = 0;
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
  // A file without the tag yields the top-left default, so no turn is made. The value must be read
  // before the tag is overwritten below, since the final turn depends on it.
  TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ORIENTATION, &orientation);
  auto shrinker = Shrinker::create(width, height, long_side);
  if (!shrinker) return shrinker.error();
  // libtiff flips but does not transpose; read the stored order and orient it ourselves.
  TIFFSetField(tif.get(), TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  char why[1024] = {};
  TIFFRGBAImage reader{};
  if (!TIFFRGBAImageOK(tif.get(), why) || !TIFFRGBAImageBegin(&reader, tif.get(), 0, why))
    return Error{message.empty() ? std::string(why[0] != '\0' ? why : "TIFF ilegível") : message};
  // TIFFRGBAImageBegin sets bottom-left as the wanted order, so this has to follow it; otherwise
  // the rows of each band would come bottom up.
  reader.req_orientation = ORIENTATION_TOPLEFT;
  // Aims at about 4 MiB of raster: a width of 4000 gives 4194304 / 16000 = 262 rows. Very wide
  // pictures still get one row, and the band does not exceed the height. Both sizes must be
  // nonzero here, for the division and for the clamp.
  const std::uint32_t band = std::clamp<std::uint32_t>(static_cast<std::uint32_t>((4u << 20) / (std::uint64_t{width} * 4)), 1, height);
  std::vector<std::uint32_t> raster(std::size_t{width} * band);
  std::vector<std::uint8_t> rgb(std::size_t{width} * 3);
  bool ok = true;
  for (std::uint32_t y = 0; ok && y < height; y += band) {
    const std::uint32_t rows = std::min(band, height - y);
    reader.row_offset = static_cast<int>(y);
    reader.col_offset = 0;
    ok = TIFFRGBAImageGet(&reader, raster.data(), width, rows) != 0;
    for (std::uint32_t r = 0; ok && r < rows; ++r) {
      const std::uint32_t* px = &raster[std::size_t{r} * width];
      for (std::uint32_t x = 0; x < width; ++x) {
        rgb[x * 3] = static_cast<std::uint8_t>(TIFFGetR(px[x]));
        rgb[x * 3 + 1] = static_cast<std::uint8_t>(TIFFGetG(px[x]));
        rgb[x * 3 + 2] = static_cast<std::uint8_t>(TIFFGetB(px[x]));
      }
      shrinker->add_row(y + r, rgb.data());
    }
  }
  // Runs before ok is tested, so the reader is released after a failed band too.
  TIFFRGBAImageEnd(&reader);
  if (!ok) return Error{message.empty() ? "TIFF ilegível" : message};
  return apply_orientation(std::move(*shrinker).finish(), orientation);
}

// giflib has no text for some of its codes.
std::string gif_error_text(int code) {
  const char* text = GifErrorString(code);
  return text != nullptr ? text : "GIF inválido";
}

// Only the first frame of an animation is decoded, straight onto the logical screen; the frames
// after it are never read.
Result<RgbImage> decode_gif(const std::string& path, std::uint32_t long_side) {
  int code = 0;
  GifFileType* raw = DGifOpenFileName(path.c_str(), &code);
  if (raw == nullptr) return Error{gif_error_text(code)};
  auto close = [](GifFileType* g) noexcept {
    int ignored = 0;
    DGifCloseFile(g, &ignored);
  };
  std::unique_ptr<GifFileType, decltype(close)> gif(raw, close);
  // The size is that of the logical screen, not of the frame, which may be smaller or lie partly
  // outside it.
  auto shrinker = Shrinker::create(static_cast<std::uint32_t>(gif->SWidth), static_cast<std::uint32_t>(gif->SHeight), long_side);
  if (!shrinker) return shrinker.error();
  GraphicsControlBlock gcb{};
  // NO_TRANSPARENT_COLOR is negative, so without a graphics control block no palette index equals
  // it.
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) != GIF_OK) return Error{gif_error_text(gif->Error)};
    if (type == TERMINATE_RECORD_TYPE) return Error{"GIF sem imagens"};
    if (type == EXTENSION_RECORD_TYPE) {
      int ext_code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif.get(), &ext_code, &ext) != GIF_OK) return Error{gif_error_text(gif->Error)};
      // ext[0] is the length of the block and its data starts at ext + 1; a graphics control block
      // needs four bytes. If several come before the image, the last one read applies.
      if (ext_code == GRAPHICS_EXT_FUNC_CODE && ext != nullptr && ext[0] >= 4) DGifExtensionToGCB(ext[0], ext + 1, &gcb);
      // All remaining sub-blocks have to be consumed before giflib can read the next record.
      while (ext != nullptr)
        if (DGifGetExtensionNext(gif.get(), &ext) != GIF_OK) return Error{gif_error_text(gif->Error)};
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif.get()) != GIF_OK) return Error{gif_error_text(gif->Error)};
    break;
  }
  const GifImageDesc& d = gif->Image;
  // A frame's own palette takes precedence over the global one.
  const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
  if (map == nullptr) return Error{"GIF sem paleta"};
  if (d.Width <= 0 || d.Height <= 0) return Error{"GIF sem imagens"};
  std::vector<GifPixelType> line(static_cast<std::size_t>(d.Width));
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(d.Width) * 3);
  // Interlaced frames send rows 0, 8, 16... then 4, 12... then 2, 6... then the odd ones.
  static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
  const int passes = d.Interlace ? 4 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = d.Interlace ? kStart[pass] : 0; y < d.Height; y += d.Interlace ? kStep[pass] : 1) {
      if (DGifGetLine(gif.get(), line.data(), d.Width) != GIF_OK) return Error{gif_error_text(gif->Error)};
      const int sy = d.Top + y;
      // The test comes after DGifGetLine because lines are one continuous stream: a row off the
      // screen must still be read to reach the next.
      if (sy < 0 || sy >= gif->SHeight) continue;
      // Transparent and uncovered pixels stay black: they are never given.
      for (int x = 0; x < d.Width; ++x) {
        const int sx = d.Left + x;
        const int index = line[static_cast<std::size_t>(x)];
        if (sx < 0 || sx >= gif->SWidth || index == gcb.TransparentColor || index >= map->ColorCount) continue;
        const std::uint8_t px[3] = {map->Colors[index].Red, map->Colors[index].Green, map->Colors[index].Blue};
        shrinker->add_pixels(static_cast<std::uint32_t>(sy), static_cast<std::uint32_t>(sx), 1, 1, px);
      }
    }
  }
  return std::move(*shrinker).finish();
}

// libwebp scales while it decodes, so the output buffer is the wanted size. A lossless picture
// is held whole inside the decoder (four bytes a pixel) and is bounded by the decoder memory.
Result<RgbImage> decode_webp(const std::string& path, std::uint32_t long_side) {
  auto file = read_file_bytes(path);
  if (!file) return file.error();
  const std::string& data = *file;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config) || WebPGetFeatures(bytes, data.size(), &config.input) != VP8_STATUS_OK)
    return Error{"WebP inválido"};
  const auto width = static_cast<std::uint64_t>(config.input.width), height = static_cast<std::uint64_t>(config.input.height);
  auto shape = Shrinker::create(width, height, long_side);
  if (!shape) return shape.error();
  // Format 2 is lossless. The limit works out at 67108864 pixels: 8192x8192 just passes, and one
  // more row fails.
  if (config.input.format == 2 && width * height * 4 > kDecoderMemory)
    return Error{"imagem grande demais (" + std::to_string(width) + "x" + std::to_string(height) + ")"};
  auto out = std::move(*shape).finish();  // all black, of the wanted size
  if (out.width != width || out.height != height) {
    config.options.use_scaling = 1;
    config.options.scaled_width = static_cast<int>(out.width);
    config.options.scaled_height = static_cast<int>(out.height);
  }
  config.output.colorspace = MODE_RGB;
  config.output.is_external_memory = 1;
  // libwebp writes straight into out.pixels, so the vector must not be resized until decoding
  // ends. Rows are packed without padding, which the stride has to match.
  config.output.u.RGBA.rgba = out.pixels.data();
  config.output.u.RGBA.stride = static_cast<int>(out.width * 3);
  config.output.u.RGBA.size = out.pixels.size();
  const bool ok = WebPDecode(bytes, data.size(), &config) == VP8_STATUS_OK;
  // The buffer is marked as external memory, so this call leaves out.pixels alone.
  WebPFreeDecBuffer(&config.output);
  if (!ok) return Error{"WebP ilegível"};
  return out;
}

}  // namespace

// The comparison is exact, so the extension must be lower-cased already. The list has to match the
// branches of decode_image_file. It differs from the sets in classify.h: "gif" is accepted here
// but is in neither set, while "bmp" and "heic" have no decoder here.
bool has_image_decoder(std::string_view ext) {
  for (std::string_view known : {"jpg", "jpeg", "png", "tif", "tiff", "gif", "webp"})
    if (ext == known) return true;
  return false;
}

Result<RgbImage> decode_image_file(const std::string& path, std::string_view ext, std::uint32_t long_side) {
  if (ext == "jpg" || ext == "jpeg") return decode_jpeg(path, long_side);
  if (ext == "png") return decode_png(path, long_side);
  if (ext == "tif" || ext == "tiff") return decode_tiff(path, long_side);
  if (ext == "gif") return decode_gif(path, long_side);
  if (ext == "webp") return decode_webp(path, long_side);
  return Error{"formato de imagem não suportado"};
}

// Walks the first directory of a TIFF block for tag 0x0112 and returns its value, 1 to 8. A block
// that is too short, has an unknown byte order, lacks the tag or holds another value gives 1,
// meaning no turn.
int exif_orientation(std::string_view tiff) {
  if (tiff.size() < 8) return 1;
  const bool little = tiff.substr(0, 2) == "II";
  if (!little && tiff.substr(0, 2) != "MM") return 1;
  // Neither reader checks bounds, so the size tests must come before each use.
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
    // Entries are 12 bytes after a two-byte count: with the directory at 8, entry 0 starts at 10
    // and entry 1 at 22. 64-bit arithmetic keeps a huge offset from wrapping past the size test.
    const std::uint64_t entry = ifd + 2 + std::uint64_t{i} * 12;
    if (entry + 12 > tiff.size()) return 1;
    if (u16(entry) == 0x0112 && u16(entry + 2) == 3) {
      // A short value fills the first two bytes of the four-byte value field in either byte order,
      // so reading it at entry + 8 works for both.
      const std::uint32_t value = u16(entry + 8);
      return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
  }
  return 1;
}

// Goes through the output pixels and computes the source pixel for each, so every output pixel is
// written exactly once. Orientation 1 and values out of range return the picture untouched.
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
        // A quarter turn clockwise: with w = 3 and h = 2 the output is 2 wide and 3 high, its
        // pixel (0, 0) comes from source (0, 1), the bottom left, and its pixel (1, 0) from the
        // top left.
        case 6: sx = y, sy = h - 1 - x; break;
        case 7: sx = w - 1 - y, sy = h - 1 - x; break;
        case 8: sx = w - 1 - y, sy = x; break;
      }
      std::memcpy(&out.pixels[(static_cast<std::size_t>(y) * out.width + x) * 3],
                  &image.pixels[(static_cast<std::size_t>(sy) * w + sx) * 3], 3);
    }
  return out;
}

// Shrinks by averaging the box of source pixels under each output pixel, and does not enlarge.
RgbImage fit_within(RgbImage image, std::uint32_t long_side) {
  const std::uint32_t w = image.width, h = image.height, longest = std::max(w, h);
  if (long_side == 0 || longest <= long_side) return image;
  RgbImage out;
  // Rounds to nearest and keeps at least one pixel: 4000x3000 at 1024 gives 1024x768, while 5000x1
  // at 100 would round to a height of 0 and gets 1.
  out.width = std::max<std::uint32_t>(1, static_cast<std::uint32_t>((std::uint64_t{w} * long_side + longest / 2) / longest));
  out.height = std::max<std::uint32_t>(1, static_cast<std::uint32_t>((std::uint64_t{h} * long_side + longest / 2) / longest));
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 3);
  for (std::uint32_t y = 0; y < out.height; ++y) {
    // Each box ends where the next begins, so every source row counts once: 10 rows into 4 gives
    // 0-2, 2-5, 5-7 and 7-10, the end excluded. The max below keeps a box from being empty, so n
    // cannot be 0.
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
  // Picks its settings from in_color_space, so that must be set before it. It also resets the
  // quantisation tables, so the quality has to come after it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // libjpeg takes non-const rows but just reads them when compressing.
    JSAMPROW row[1] = {const_cast<JSAMPLE*>(&image.pixels[static_cast<std::size_t>(cinfo.next_scanline) * image.width * 3])};
    jpeg_write_scanlines(&cinfo, row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // buffer and size are final only after jpeg_finish_compress has flushed the output. libjpeg
  // allocates the buffer with malloc and leaves it to the caller, so it is copied and then freed
  // here.
  std::string bytes(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return bytes;
}

}  // namespace vamoli::images
