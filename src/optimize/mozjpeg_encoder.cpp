// encode_jpeg on mozjpeg. This file alone sees mozjpeg's headers (its build gives it their folder);
// the names header maps the libjpeg API onto mozjpeg's prefixed symbols, so these calls never reach
// the system's libjpeg that the decoder, WebKit and GdkPixbuf use.

#include "optimize/jpeg_codec.h"

// jpeglib.h needs FILE and size_t declared first.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <mozjpeg_names.h>
#include <jpeglib.h>

#include "optimize/jpeg_trap.h"

namespace vamoli::optimize {

namespace {

// Warnings (such as quantisation tables too coarse for baseline decoders at very low qualities)
// change nothing in the file; libjpeg's default would print them on standard error.
void count_warning(j_common_ptr cinfo, int level) {
  if (level < 0) cinfo->err->num_warnings++;
}

// Writes into the caller's byte vector, which keeps its capacity from one candidate to the next:
// libjpeg's own memory destination starts small and doubles into fresh buffers on every encoding.
struct VectorDestination {
  jpeg_destination_mgr mgr{};
  Bytes* out = nullptr;

  static VectorDestination* of(j_compress_ptr cinfo) { return reinterpret_cast<VectorDestination*>(cinfo->dest); }
  static void point_at_free_space(j_compress_ptr cinfo, std::size_t used) {
    Bytes& out = *of(cinfo)->out;
    out.resize(out.capacity());
    cinfo->dest->next_output_byte = out.data() + used;
    cinfo->dest->free_in_buffer = out.size() - used;
  }
  static void init(j_compress_ptr cinfo) {
    Bytes& out = *of(cinfo)->out;
    out.clear();
    if (out.capacity() < 65536) out.reserve(65536);
    point_at_free_space(cinfo, 0);
  }
  static boolean grow(j_compress_ptr cinfo) {
    // Called with the whole buffer full, whatever next_output_byte says.
    Bytes& out = *of(cinfo)->out;
    std::size_t used = out.size();
    out.reserve(used * 2);
    point_at_free_space(cinfo, used);
    return TRUE;
  }
  static void term(j_compress_ptr cinfo) {
    Bytes& out = *of(cinfo)->out;
    out.resize(out.size() - cinfo->dest->free_in_buffer);
  }
  VectorDestination() {
    mgr.init_destination = init;
    mgr.empty_output_buffer = grow;
    mgr.term_destination = term;
  }
};

struct Encoder {
  Trap trap;
  jpeg_compress_struct cinfo{};
  bool created = false;
  VectorDestination dest;  // first member of its own struct: cinfo.dest points at both
  Encoder() {
    install(trap, count_warning);
    cinfo.err = &trap.mgr;
  }
  ~Encoder() {
    if (created) jpeg_destroy_compress(&cinfo);
  }
};

// mozjpeg's defaults with the expensive stages off: the same quantisation tables and deringing,
// so the decoded pixels stay close to the full encoding's at the same quality, without trellis
// quantisation, Huffman optimisation or the progressive scan search.
void make_quick(j_compress_ptr cinfo) {
  jpeg_c_set_bool_param(cinfo, JBOOLEAN_TRELLIS_QUANT, FALSE);
  jpeg_c_set_bool_param(cinfo, JBOOLEAN_TRELLIS_QUANT_DC, FALSE);
  jpeg_c_set_bool_param(cinfo, JBOOLEAN_OPTIMIZE_SCANS, FALSE);
  cinfo->optimize_coding = FALSE;
  cinfo->scan_info = nullptr;  // sequential
  cinfo->num_scans = 0;
}

// Trellis quantisation gathers its statistics in passes of its own, which follow only from the
// component count and from optimize_coding, never from the scan script; the scans that follow are
// lossless over the quantised coefficients. So a fixed script of one DC scan and one AC scan per
// component gives the full encoding's coefficients without the trials of mozjpeg's scan search.
void make_trellis_only(j_compress_ptr cinfo) {
  static const jpeg_scan_info kScans[] = {
      {3, {0, 1, 2, 0}, 0, 0, 0, 0},
      {1, {0, 0, 0, 0}, 1, 63, 0, 0},
      {1, {1, 0, 0, 0}, 1, 63, 0, 0},
      {1, {2, 0, 0, 0}, 1, 63, 0, 0},
  };
  jpeg_c_set_bool_param(cinfo, JBOOLEAN_OPTIMIZE_SCANS, FALSE);
  cinfo->scan_info = kScans;
  cinfo->num_scans = 4;
}

}  // namespace

Result<void> encode_jpeg_into(Bytes& out, const RgbImage& image, int quality, std::span<const MetadataSegment> segments,
                              std::optional<Density> density, Coding coding) {
  const Error fatal{"Erro interno no codificador JPEG."};
  out.clear();
  Encoder e;
  e.dest.out = &out;
  auto& cinfo = e.cinfo;
  bool started = guarded(e.trap, [&] {
    jpeg_create_compress(&cinfo);
    e.created = true;
    cinfo.dest = &e.dest.mgr;
    cinfo.image_width = image.width;
    cinfo.image_height = image.height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, FALSE);
    if (density) {
      cinfo.density_unit = density->unit <= 2 ? density->unit : 0;
      cinfo.X_density = density->x;
      cinfo.Y_density = density->y;
    }
    if (coding == Coding::Quick) make_quick(&cinfo);
    if (coding == Coding::Trellis) make_trellis_only(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    for (const auto& segment : segments) {
      jpeg_write_marker(&cinfo, static_cast<int>(segment.kind), segment.payload.data(),
                        static_cast<unsigned>(segment.payload.size()));
    }
  });
  if (!started) return fatal;

  JSAMPROW rows[16];
  while (cinfo.next_scanline < image.height) {
    std::uint32_t first = cinfo.next_scanline;
    std::uint32_t count = std::min<std::uint32_t>(16, image.height - first);
    for (std::uint32_t i = 0; i < count; ++i) rows[i] = const_cast<JSAMPROW>(image.row(first + i));
    JDIMENSION written = 0;
    if (!guarded(e.trap, [&] { written = jpeg_write_scanlines(&cinfo, rows, count); })) return fatal;
    if (written == 0) return Error{"Falha ao escrever a imagem: o codificador não aceitou nenhuma linha"};
  }
  if (!guarded(e.trap, [&] { jpeg_finish_compress(&cinfo); })) return fatal;
  // An empty result would pass the size rule and replace the photo with nothing.
  if (out.empty()) return Error{"Falha ao finalizar o JPEG: nenhum dado gerado"};
  return {};
}

Result<Bytes> encode_jpeg(const RgbImage& image, int quality, std::span<const MetadataSegment> segments,
                          std::optional<Density> density, Coding coding) {
  Bytes out;
  if (auto done = encode_jpeg_into(out, image, quality, segments, density, coding); !done) return Error{done.error().message};
  return out;
}

}  // namespace vamoli::optimize
