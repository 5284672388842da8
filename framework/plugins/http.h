#pragma once
// The http plugin: HTTP requests of the page, carried by the native client under the URL scope of
// the configuration (checked before connecting and again before every redirect hop).
//
// The page numbers its own requests (rid, unique within its page), so it can abort at once
// without waiting for an answer:
//   fetch {rid, method, url, headers, body: bool, bodySize?} starts the exchange. Without a body
//       it answers the head {status, statusText, url, headers: [[name, value], ...]} (with "body",
//       the whole text, when a small body was already complete); with one it answers null
//   fetch_send, binary form (?rid=N, the bytes as the POST body) -> null once one more part of the
//       request body is queued; rejects when the exchange no longer reads a body
//   fetch_send_file {rid, path, offset?, length} -> null once the bytes [offset, offset + length)
//       of a local file on the asset scope are queued as the next part; the worker reads them from
//       disk, and a file that no longer has them aborts the exchange
//   fetch_send {rid}   -> the body is complete; answers the head as above
//   fetch_read_body, binary form only (?rid=N) -> the next bytes of the body, the first byte 1 on
//       the last piece and 0 before it
//   fetch_cancel {rid}, fetch_cancel_body {rid} -> null; the exchange stops wherever it is
// A request belongs to the window that made it; no other window can read or stop it.

#include "framework/app.h"
#include "framework/http_transport.h"

namespace vamoli::fw::plugins {

// transport carries the exchanges; without one every request fails.
Plugin http(HttpTransport transport);

}  // namespace vamoli::fw::plugins
