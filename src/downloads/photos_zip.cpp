/*
 * Fetches a list of photos with up to three downloads in flight and stores them as archive members
 * in list order. Each download runs on its own thread and yields a whole body in memory; the
 * calling thread takes the oldest result, cleans its name, writes it through an adapter that hands
 * the body's size, CRC-32 and blocks to the ZIP writer, and only then starts another. The
 * downloads share one cancel token and one block pool, which have to outlive their threads. The
 * first failure ends the run.
 */
#include "downloads/photos_zip.h"

#include <deque>
#include <future>

#include "framework/text.h"

namespace vamoli::downloads {

namespace {

// Decodes one UTF-8 sequence at the front of text; a broken byte counts as one character.
std::size_t char_length(std::string_view text, char32_t& code) {
  // Byte 0 is read without a length check, so text must not be empty; the loop in zip_member_name
  // sees to that. The cast keeps bytes from 0x80 up from being negative where char is signed.
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = b(0);
  std::size_t n = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  // Either the byte cannot start a sequence (n is 0) or the text ends before the sequence does.
  // Stepping over one byte lets the caller resume at the next one.
  if (n == 0 || n > text.size()) {
    code = 0xFFFD;
    return 1;
  }
  if (n == 1) {
    code = lead;
    return 1;
  }
  // The mask keeps the lead byte's payload bits, and each later byte adds six. For C3 A9, n is 2:
  // 0xC3 & 0x1F gives 3, then (3 << 6) | 0x29 gives 0xE9.
  code = lead & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) {
      code = 0xFFFD;
      return 1;
    }
    code = (code << 6) | (b(i) & 0x3F);
  }
  return n;
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// Unicode White_Space (the controls among them are already gone).
bool is_white_space(char32_t c) {
  return c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || (c >= 0x09 && c <= 0x0D);
}

// Lets the ZIP writer read a fetched body in place. It holds a reference, so the body must stay
// alive and unchanged until add_stored returns.
class BodyPayload final : public ZipPayload {
 public:
  explicit BodyPayload(const Body& body) : m_body(body) {}
  std::uint64_t size() const override { return m_body.size(); }
  std::uint32_t crc32() const override { return m_body.crc32(); }
  Result<void> write_to(ZipSink& sink) const override {
    for (const auto& block : m_body.blocks())
      if (auto r = sink.write(block); !r) return r;
    return success();
  }

 private:
  const Body& m_body;
};

Error decode_error(std::string text) { return Error{std::move(text)}; }

}  // namespace

Result<ZipEntry> read_zip_entry(const Json& value) {
  auto string_at = [](const Json& v, std::string_view what) -> Result<std::string> {
    if (!v.is_string()) return decode_error(fill("invalid type: {}, expected a string for {}", {v.type_name(), what}));
    return v.get<std::string>();
  };
  const Json* url = nullptr;
  const Json* name = nullptr;
  if (value.is_object()) {
    auto u = value.find("url");
    // Both fields are looked up before either type is checked, so an object with a numeric url and
    // no name is reported as missing `name`.
    if (u == value.end()) return decode_error("missing field `url`");
    auto n = value.find("name");
    if (n == value.end()) return decode_error("missing field `name`");
    url = &*u;
    name = &*n;
  } else if (value.is_array()) {
    if (value.size() != 2)
      return decode_error(fill("invalid length {}, expected struct ZipEntry with 2 elements", {std::to_string(value.size())}));
    url = &value[0];
    name = &value[1];
  } else {
    return decode_error(fill("invalid type: {}, expected struct ZipEntry", {value.type_name()}));
  }
  auto u = string_at(*url, "`url`");
  if (!u) return u.error();
  auto n = string_at(*name, "`name`");
  if (!n) return n.error();
  return ZipEntry{std::move(*u), std::move(*n)};
}

std::string zip_member_name(std::string_view name) {
  // Both separators count, so "a/b\c.jpg" becomes "c.jpg". A name that ends in a separator leaves
  // nothing and gets the fallback below.
  if (auto slash = name.find_last_of("/\\"); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  std::string out;
  std::size_t chars = 0;
  bool only_blanks = true;
  while (!name.empty() && chars < kMaxMemberChars) {
    char32_t code = 0;
    std::size_t n = char_length(name, code);
    // Dropped controls do not use up the character limit. A broken byte decodes to 0xFFFD, which
    // is no control, so it is copied unchanged and counts as one character.
    if (!is_control(code)) {
      out.append(name.substr(0, n));
      ++chars;
      only_blanks = only_blanks && is_white_space(code);
    }
    name.remove_prefix(n);
  }
  if (out.empty() || only_blanks || out == "." || out == "..") return "foto.jpg";
  return out;
}

Result<std::uint64_t> write_photo_members(http::Client& client, const std::vector<ZipEntry>& entries,
                                          ZipWriter& zip, const ZipProgressFn& progress,
                                          const FetchOptions& options) {
  // Fetches run on threads of their own: waiting here for a fetch queued behind this very task on
  // a busy pool could never end.
  CancelToken abandon;
  // Declared before the futures, as the token is, and so destroyed after them: the futures'
  // destructors join threads that may still use both.
  BlockPool pool;
  FetchOptions fetch_options = options;
  fetch_options.cancel = &abandon;
  fetch_options.pool = &pool;
  std::deque<std::future<Result<Body>>> running;
  std::size_t next = 0;
  auto start_more = [&] {
    while (running.size() < kFetchesInFlight && next < entries.size()) {
      const ZipEntry& entry = entries[next++];
      running.push_back(std::async(std::launch::async, [&client, &entry, &fetch_options] {
        return download_bytes(client, entry.url, entry.name, fetch_options);
      }));
    }
  };
  // Leaving early cancels what still runs; the futures' destructors then wait for those threads.
  struct AbandonOnExit {
    CancelToken& token;
    ~AbandonOnExit() { token.cancel(); }
  };

  std::uint64_t sum = 0;
  std::uint64_t done = 0;
  start_more();
  // Declared after the futures, so it is destroyed first: the cancel goes out before their
  // destructors begin to wait.
  AbandonOnExit abandon_on_exit{abandon};
  for (const auto& entry : entries) {
    // The front future belongs to this entry, because fetches are queued in list order and one is
    // popped per entry. A slow first photo therefore holds back later ones that have already
    // arrived.
    auto body = running.front().get();
    running.pop_front();
    if (!body) return body.error();

    auto member = zip_member_name(entry.name);
    // Two entries that reduce to the same member name end the run here, since the writer refuses a
    // repeated name.
    if (auto added = zip.add_stored(std::string(kMemberFolder) + member, BodyPayload(*body)); !added)
      return Error{"Erro ao gravar o ZIP: " + added.error().message};
    sum += body->size();
    ++done;
    body = Body{};  // freed before the next fetch starts: at most three photos are held at once
    if (progress) {
      Json record = Json::object();
      record["done"] = done;
      record["total"] = static_cast<std::uint64_t>(entries.size());
      record["currentName"] = member;
      progress(std::move(record));
    }
    // Refills the slot just emptied: with five entries, 0 to 2 start at once and 3 starts after 0
    // is written.
    start_more();
  }
  return sum;
}

}  // namespace vamoli::downloads
