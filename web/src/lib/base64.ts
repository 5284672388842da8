// Base64 of large byte arrays. The binary string is built in slices (String.fromCharCode takes its
// characters as arguments, and an engine refuses a few hundred thousand of them), then encoded in
// one call: encoding each slice apart would put "=" padding in the middle of the text whenever a
// slice's length is not a multiple of 3, and the reader would refuse the file.

const SLICE = 32768;

/** The base64 text of the bytes, as one encoding of the whole. */
export function base64OfBytes(bytes: Uint8Array): string {
  const parts: string[] = [];
  for (let i = 0; i < bytes.length; i += SLICE) {
    parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + SLICE) as unknown as number[]));
  }
  return btoa(parts.join(""));
}
