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

struct Encoder {
  Trap trap;
  jpeg_compress_struct cinfo{};
  bool created = false;
  unsigned char* out = nullptr;  // grown by libjpeg's memory destination, freed by us
  unsigned long out_size = 0;
  Encoder() {
    install(trap, count_warning);
    cinfo.err = &trap.mgr;
  }
  ~Encoder() {
    if (created) jpeg_destroy_compress(&cinfo);
    std::free(out);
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

}  // namespace

Result<Bytes> encode_jpeg(const RgbImage& image, int quality, std::span<const MetadataSegment> segments,
                          std::optional<Density> density, Coding coding) {
  const Error fatal{"Erro interno no codificador JPEG."};
  Encoder e;
  auto& cinfo = e.cinfo;
  bool started = guarded(e.trap, [&] {
    jpeg_create_compress(&cinfo);
    e.created = true;
    jpeg_mem_dest(&cinfo, &e.out, &e.out_size);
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
    jpeg_start_compress(&cinfo, TRUE);
    for (const auto& segment : segments) {
      jpeg_write_marker(&cinfo, static_cast<int>(segment.kind), segment.payload.data(),
                        static_cast<unsigned>(segment.payload.size()));
    }
  });
  if (!started) return fatal;
  if (e.out == nullptr) return Error{"Falha ao iniciar a compressão: sem destino para os dados"};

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
  if (e.out == nullptr || e.out_size == 0) return Error{"Falha ao finalizar o JPEG: nenhum dado gerado"};
  return Bytes(e.out, e.out + e.out_size);
}

}  // namespace vamoli::optimize
