// Pictures and stored objects. The API hosts and the dashboard serve every "/uploads/..." path
// that a record names: an object stored by an upload as it was sent, anything else as a picture
// made from its path (avatars square, "-mini" thumbnails small, photos large). Object storage
// takes presigned PUTs, checking each signature against the one handed out for its key.

import { picturePng } from "../png.mjs";
import { raw, route } from "./common.mjs";

const PICTURE_SIZES = [
  [/\/avatars\//, 160, 160],
  [/-mini\.png$/, 300, 200],
  [/-media\.png$/, 720, 480],
  [/./, 1200, 800],
];

function picture(world, path) {
  let bytes = world.pictures.get(path);
  if (!bytes) {
    const [, width, height] = PICTURE_SIZES.find(([pattern]) => pattern.test(path));
    bytes = picturePng(path, width, height);
    world.pictures.set(path, bytes);
  }
  return raw(200, bytes, "image/png");
}

const s3Error = (status, code, message) =>
  raw(status, `<?xml version="1.0" encoding="UTF-8"?><Error><Code>${code}</Code><Message>${message}</Message></Error>`, "application/xml");

export const mediaRoutes = [
  route("GET", "/uploads/objects/*", ({ world, params }) => {
    const object = world.objects.get(params.rest);
    return object ? raw(200, object.bytes, object.type) : raw(404, "not found", "text/plain");
  }, { on: ["api", "dashboard"], auth: false }),
  route("GET", "/uploads/*", ({ world, params }) =>
    params.rest.endsWith(".png") ? picture(world, `/uploads/${params.rest}`) : raw(404, "not found", "text/plain"),
  { on: ["api", "dashboard"], auth: false }),

  route("PUT", "/:bucket/*", ({ world, params, query, headers, bytes }) => {
    const issued = world.presigned.get(params.rest);
    if (!issued || query.get("X-Amz-Signature") !== issued.signature) {
      return s3Error(403, "SignatureDoesNotMatch", "The request signature we calculated does not match the signature you provided.");
    }
    // Headers the presign demanded are part of what was signed.
    for (const [name, value] of Object.entries(issued.headers ?? {})) {
      if (headers[name.toLowerCase()] !== value) return s3Error(403, "AccessDenied", `Missing signed header ${name}.`);
    }
    const body = bytes ?? new Uint8Array(0);
    // A benchmark's fake keeps only the size of what it was sent.
    world.objects.set(params.rest, { bytes: world.discardUploads ? new Uint8Array(0) : body, size: body.length, type: headers["content-type"] ?? issued.type });
    return raw(200, "", "text/plain");
  }, { on: ["storage"] }),
  route("GET", "/:bucket/*", ({ world, params }) => {
    const object = world.objects.get(params.rest);
    return object ? raw(200, object.bytes, object.type) : s3Error(404, "NoSuchKey", "The specified key does not exist.");
  }, { on: ["storage"] }),
];
