// Invitations: layouts and their elements, variables, rendering, the layout store and the class steps.
export * from "./types";
export * from "./layout";
export * from "./variables";
