// Small types shared by every layer.

/** The id of a record of the business's API (numbers, some endpoints answer text). */
export type { Id } from "../platform";
