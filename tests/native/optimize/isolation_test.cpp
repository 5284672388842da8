// The process holds two JPEG libraries: the system's libjpeg (our decoder, and WebKit, GdkPixbuf
// and libraw through their own linking) and the mozjpeg inside our encoder. Their C symbols share
// names but not structure layouts, so a call that reached the other library would corrupt memory.

#include <dlfcn.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "fixtures.h"
#include "optimize/jpeg_codec.h"
#include "optimize/ssim.h"

namespace vamoli::optimize {
namespace {

using namespace testing;

// The first three entries (zigzag order) of the first quantisation table.
std::array<int, 3> first_quant_entries(const Bytes& jpeg) {
  Bytes tables = quant_tables(jpeg);
  if (tables.size() < 4) return {};
  return {tables[1], tables[2], tables[3]};
}

Bytes gdk_save_jpeg(GdkPixbuf* pixbuf, const char* quality) {
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", &error, "quality", quality, nullptr))
      << (error ? error->message : "");
  Bytes out(buffer, buffer + size);
  g_free(buffer);
  if (error) g_error_free(error);
  return out;
}

GdkPixbuf* gdk_load(const Bytes& jpeg) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("jpeg", nullptr);
  GError* error = nullptr;
  bool ok = gdk_pixbuf_loader_write(loader, jpeg.data(), jpeg.size(), &error) && gdk_pixbuf_loader_close(loader, &error);
  EXPECT_TRUE(ok) << (error ? error->message : "");
  if (error) g_error_free(error);
  GdkPixbuf* pixbuf = ok ? GDK_PIXBUF(g_object_ref(gdk_pixbuf_loader_get_pixbuf(loader))) : nullptr;
  g_object_unref(loader);
  return pixbuf;
}

TEST(TwoJpegLibraries, TheSystemNamesReachTheSystemLibraryOnly) {
  Dl_info info{};
  void* create = dlsym(RTLD_DEFAULT, "jpeg_CreateCompress");
  ASSERT_NE(create, nullptr);
  ASSERT_NE(dladdr(create, &info), 0);
  EXPECT_NE(std::string(info.dli_fname).find("libjpeg.so"), std::string::npos) << info.dli_fname;
  // mozjpeg's renamed entry points stay inside the program.
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "vamoli_mozjpeg_jpeg_CreateCompress"), nullptr);
}

TEST(TwoJpegLibraries, GdkPixbufAndOurEncoderWorkSideBySide) {
  RgbImage photo = make_photo(240, 160, Scene::Detailed);
  Bytes ours = encode(photo, 50, Coding::Full);
  // libjpeg's standard luminance table at quality 50 starts 16, 11, 12; mozjpeg's own tables differ.
  EXPECT_NE(first_quant_entries(ours), (std::array{16, 11, 12}));

  // GdkPixbuf decodes our file and encodes its own through the system's libjpeg.
  GdkPixbuf* decoded = gdk_load(ours);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(decoded), 240);
  EXPECT_EQ(gdk_pixbuf_get_height(decoded), 160);
  Bytes theirs = gdk_save_jpeg(decoded, "50");
  g_object_unref(decoded);
  EXPECT_EQ(first_quant_entries(theirs), (std::array{16, 11, 12}));

  // Our decoder (the system's libjpeg too) reads both, and both resemble the photo.
  LumaImage reference = luma_downscale(photo);
  for (const Bytes* file : {&ours, &theirs}) {
    auto ssim = candidate_ssim(reference, *file);
    ASSERT_TRUE(ssim.ok()) << ssim.error().message;
    EXPECT_GT(*ssim, 0.8);
  }
}

}  // namespace
}  // namespace vamoli::optimize
