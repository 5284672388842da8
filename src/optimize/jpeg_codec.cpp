/*
 * Turns JPEG bytes into 8-bit RGB rows through libjpeg, either gathered in one image or handed to
 * a callback row by row. Both public functions build a sink and run the same loop, which asks the
 * sink for a row's memory, has libjpeg fill it and then reports the row as done. CMYK sources pass
 * through a separate ink row first. The decoding calls run under the trap, so a fatal error or a
 * damage warning jumps back to the loop and leaves as an error text.
 */
#include "optimize/jpeg_codec.h"

// jpeglib.h needs FILE and size_t declared first.
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "framework/text.h"
#include "optimize/jpeg_trap.h"

namespace vamoli::optimize {

namespace {

// Warnings about damaged or missing entropy data: libjpeg goes on and paints the rest grey. A photo
// decoded that way must not be re-encoded over its original, so these end the decoding.
bool is_damage(int code) {
  switch (code) {
    case JWRN_ARITH_BAD_CODE:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL: return true;
    default: return false;
  }
}

// Runs inside libjpeg's own frames. Damage leaves by the same jump as a fatal error, so the
// guarded call that was running returns false; other warnings are only counted and decoding goes
// on.
void on_emit_message(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace output
  if (is_damage(cinfo->err->msg_code)) trap_jump(cinfo);
  cinfo->err->num_warnings++;
}

// cinfo.err points at the trap inside this same object, so a Decoder has to stay where it was
// built.
struct Decoder {
  Trap trap;
  jpeg_decompress_struct cinfo{};
  bool created = false;
  Decoder() {
    install(trap, on_emit_message);
    cinfo.err = &trap.mgr;
  }
  ~Decoder() {
    if (created) jpeg_destroy_decompress(&cinfo);
  }
};

// Both arguments are amounts of light here, 255 meaning no ink. Adding 127 rounds to nearest: 200
// and 150 give 30127 / 255 = 118, where plain truncation of 30000 / 255 would give 117.
std::uint8_t ink_to_light(unsigned ink, unsigned black) { return static_cast<std::uint8_t>((ink * black + 127) / 255); }

// Adobe's CMYK JPEGs store the channels inverted (255 = no ink); plain CMYK does not.
void cmyk_to_rgb(const std::uint8_t* cmyk, std::uint8_t* rgb, std::uint32_t width, bool inverted) {
  for (std::uint32_t x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
    // Plain CMYK is flipped first so that both kinds reach ink_to_light in the inverted form; a
    // plain black of 255 becomes 0 and turns the pixel black whatever its colours are.
    unsigned k = inverted ? cmyk[3] : 255u - cmyk[3];
    for (int c = 0; c < 3; ++c) rgb[c] = ink_to_light(inverted ? cmyk[c] : 255u - cmyk[c], k);
  }
}

Error decode_error(const Trap& trap) { return Error{fill("Falha ao decodificar JPEG: {}", {trap.message})}; }

// Where decoded rows go: straight into their final place, one row at a time.
struct RowSink {
  virtual ~RowSink() = default;
  virtual void start(ImageSize size) = 0;
  virtual std::uint8_t* row(std::uint32_t y) = 0;
  virtual void done(std::uint32_t y) = 0;
  // How many rows from y on the sink does not need (they are skipped: entropy-decoded, so damage
  // is still caught, but neither upsampled nor converted).
  virtual std::uint32_t unwanted_from(std::uint32_t) { return 0; }
};

Result<ImageSize> decode_into(ByteView jpeg, RowSink& sink) {
  Decoder d;
  auto& cinfo = d.cinfo;
  bool header = guarded(d.trap, [&] {
    jpeg_create_decompress(&cinfo);
    // Set only after creation has returned, since creation can itself jump out; the destructor
    // relies on it.
    d.created = true;
    // libjpeg reads straight from this memory, so the caller's bytes must stay in place until
    // decoding ends.
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
  });
  if (!header) return Error{fill("JPEG inválido: {}", {d.trap.message})};

  // libjpeg converts YCCK to CMYK but neither of them to RGB, so these sources stop at CMYK and
  // cmyk_to_rgb does the rest.
  bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  if (!guarded(d.trap, [&] { jpeg_start_decompress(&cinfo); })) return decode_error(d.trap);

  // The output dimensions are settled by jpeg_start_decompress, so the sink can size its memory
  // only now.
  ImageSize size{cinfo.output_width, cinfo.output_height};
  sink.start(size);
  std::vector<std::uint8_t> ink(cmyk ? std::size_t{size.width} * 4 : 0);
  bool inverted = cinfo.saw_Adobe_marker != 0;
  while (cinfo.output_scanline < size.height) {
    std::uint32_t y = cinfo.output_scanline;
    // The sink may ask for more than is left: 50 rows at row 90 of 100 become 10. Skipping
    // advances output_scanline, so the loop then asks again from the new row.
    if (std::uint32_t skip = std::min(sink.unwanted_from(y), size.height - y); skip > 0) {
      JDIMENSION skipped = 0;
      if (!guarded(d.trap, [&] { skipped = jpeg_skip_scanlines(&cinfo, skip); })) return decode_error(d.trap);
      if (skipped != skip) return Error{"Falha ao decodificar JPEG: dados da imagem incompletos"};
      continue;
    }
    // A CMYK row takes four bytes per pixel and would overrun the sink's three.
    JSAMPROW target = cmyk ? ink.data() : sink.row(y);
    JDIMENSION read = 0;
    if (!guarded(d.trap, [&] { read = jpeg_read_scanlines(&cinfo, &target, 1); })) return decode_error(d.trap);
    // Without a row, output_scanline would not advance and the loop would never end.
    if (read != 1) return Error{"Falha ao decodificar JPEG: dados da imagem incompletos"};
    if (cmyk) cmyk_to_rgb(ink.data(), sink.row(y), size.width, inverted);
    sink.done(y);
  }
  // Reads on to the end marker, so a file cut off after its last row is still refused here.
  if (!guarded(d.trap, [&] { jpeg_finish_decompress(&cinfo); })) return decode_error(d.trap);
  return size;
}

struct ImageSink final : RowSink {
  RgbImage image;
  void start(ImageSize size) override {
    image.width = size.width;
    image.height = size.height;
    // start() runs after the header and the decoder's start have succeeded, so a source refused
    // there never allocates pixels.
    image.pixels = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t{size.height} * image.row_bytes());
  }
  std::uint8_t* row(std::uint32_t y) override { return image.pixels.get() + y * image.row_bytes(); }
  void done(std::uint32_t) override {}
};

// Holds references to the caller's functions, which must outlive the sink. on_size and unwanted
// may be empty; on_row must be set.
struct CallbackSink final : RowSink {
  const std::function<void(std::uint32_t, const std::uint8_t*)>& on_row;
  const std::function<void(ImageSize)>& on_size;
  const std::function<std::uint32_t(std::uint32_t)>& unwanted;
  std::vector<std::uint8_t> buffer;
  CallbackSink(const std::function<void(std::uint32_t, const std::uint8_t*)>& r, const std::function<void(ImageSize)>& s,
               const std::function<std::uint32_t(std::uint32_t)>& u)
      : on_row(r), on_size(s), unwanted(u) {}
  void start(ImageSize size) override {
    buffer.resize(std::size_t{size.width} * 3);
    if (on_size) on_size(size);
  }
  // The same buffer for each row, so on_row has to copy whatever it wants to keep.
  std::uint8_t* row(std::uint32_t) override { return buffer.data(); }
  void done(std::uint32_t y) override { on_row(y, buffer.data()); }
  std::uint32_t unwanted_from(std::uint32_t y) override { return unwanted ? unwanted(y) : 0; }
};

}  // namespace

Result<RgbImage> decode_jpeg_rgb(ByteView jpeg) {
  ImageSink sink;
  auto size = decode_into(jpeg, sink);
  // On failure the partly filled image is dropped with the sink; only a complete one is moved out.
  if (!size) return Error{size.error().message};
  return std::move(sink.image);
}

Result<ImageSize> decode_jpeg_rows(ByteView jpeg, const std::function<void(std::uint32_t, const std::uint8_t*)>& on_row,
                                   const std::function<void(ImageSize)>& on_size,
                                   const std::function<std::uint32_t(std::uint32_t)>& unwanted_from) {
  CallbackSink sink(on_row, on_size, unwanted_from);
  return decode_into(jpeg, sink);
}

}  // namespace vamoli::optimize
