#include "downloads/commands.h"

#include "downloads/client.h"
#include "downloads/fetch.h"
#include "downloads/photos_zip.h"
#include "downloads/temp_file.h"
#include "framework/text.h"

namespace vamoli::downloads {

namespace {

// The file's name in messages: what follows the last "/" or "\" of the destination, cut when long.
std::string label_of(std::string_view dest_path) {
  auto slash = dest_path.find_last_of("/\\");
  return shown_text(slash == std::string_view::npos ? dest_path : dest_path.substr(slash + 1));
}

Error save_error(std::string_view cause) { return Error{"Não foi possível salvar: " + std::string(cause)}; }

// The body goes straight into a file beside the destination, which only a complete download
// replaces; so memory stays flat and a failure leaves the earlier file alone. The file is made
// when the first good response arrives, so a bad URL or status is answered before any file
// error.
class DestinationSink final : public FetchSink {
 public:
  explicit DestinationSink(std::string dest) : m_dest(std::move(dest)) {}

  Result<void> start(std::optional<std::uint64_t>) override {
    if (!m_file) {
      auto file = TempFile::create_beside(m_dest);
      if (!file) return save_error(file.error().message);
      m_file.emplace(std::move(*file));
      return success();
    }
    if (auto r = m_file->truncate(); !r) return save_error(r.error().message);
    return success();
  }
  Result<void> write(std::string_view chunk) override {
    if (auto r = m_file->write(chunk); !r) return save_error(r.error().message);
    return success();
  }
  Result<void> commit() {
    if (!m_file) {  // an empty body
      auto file = TempFile::create_beside(m_dest);
      if (!file) return save_error(file.error().message);
      m_file.emplace(std::move(*file));
    }
    if (auto r = m_file->commit(); !r) return save_error(r.error().message);
    return success();
  }

 private:
  std::string m_dest;
  std::optional<TempFile> m_file;
};

// Buffers the archive's many small header writes into fewer system calls.
class ArchiveSink final : public ZipSink {
 public:
  explicit ArchiveSink(TempFile& file) : m_file(file) { m_buffer.reserve(kBuffer); }
  Result<void> write(std::string_view bytes) override {
    if (m_buffer.size() + bytes.size() > kBuffer)
      if (auto r = flush(); !r) return r;
    if (bytes.size() >= kBuffer) return m_file.write(bytes);
    m_buffer.append(bytes);
    return success();
  }
  Result<void> flush() {
    auto r = m_file.write(m_buffer);
    m_buffer.clear();
    return r;
  }

 private:
  static constexpr std::size_t kBuffer = 256 << 10;
  TempFile& m_file;
  std::string m_buffer;
};

}  // namespace

Result<std::any> parse_zip_entry(const Json& value) {
  auto entry = read_zip_entry(value);
  if (!entry) return entry.error();
  return std::any(std::move(*entry));
}

lib::Answer download_file_to(lib::CommandCall& call) {
  auto client = download_http_client();
  if (!client) return client.error();
  const auto& dest = call.args.str("destPath");
  DestinationSink sink(dest);
  auto bytes = fetch_into(**client, call.args.str("url"), label_of(dest), sink);
  if (!bytes) return bytes.error();
  if (auto r = sink.commit(); !r) return r.error();
  return Json(*bytes);
}

lib::Answer download_photos_zip(lib::CommandCall& call) {
  auto client = download_http_client();
  if (!client) return client.error();
  auto entries = call.args.records<ZipEntry>("files");
  const auto& dest = call.args.str("destPath");
  auto channel = call.args.channel("onProgress");

  // The archive is built beside the destination and renamed over it, also when a fetch fails
  // part-way (the members written so far are kept); an archive that cannot be closed never
  // replaces what the destination held.
  auto file = TempFile::create_beside(dest);
  if (!file) return Error{"Não foi possível criar o arquivo: " + file.error().message};
  ArchiveSink sink(*file);
  ZipWriter zip(sink);

  auto sum = write_photo_members(**client, entries, zip, [&](Json record) {
    if (channel) channel->send(std::move(record));
  });
  auto finished = zip.finish();
  if (finished) finished = sink.flush();
  if (!sum) {
    if (finished) (void)file->commit();
    return sum.error();
  }
  if (!finished) return Error{"Erro ao finalizar o ZIP: " + finished.error().message};
  if (auto r = file->commit(); !r) return Error{"Erro ao finalizar o ZIP: " + r.error().message};
  return Json(*sum);
}

}  // namespace vamoli::downloads
