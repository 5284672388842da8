// A peer that serves fixed pages: options.pages maps a path to {type, body}. Used where a test
// needs a web page that is not the application's.
export default function staticPeer(options = {}) {
  const pages = options.pages ?? {};
  return (req, res, { url }) => {
    const page = pages[url.pathname];
    if (!page) {
      res.writeHead(404, { "content-type": "text/plain" });
      return res.end("not found");
    }
    res.writeHead(200, { "content-type": page.type ?? "text/html; charset=utf-8" });
    res.end(page.body ?? "");
  };
}
