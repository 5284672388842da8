// The video windows as overlays of the section, used outside the desktop application; their code
// loads only when one opens.

import { lazy } from "react";

export const VideoUploadWindow = lazy(() => import("./upload/VideoUploadWindow").then((m) => ({ default: m.VideoUploadWindow })));
export const VideoDetailWindow = lazy(() => import("./VideoDetailWindow").then((m) => ({ default: m.VideoDetailWindow })));
export const CategoryEditor = lazy(() => import("./CategoryEditor").then((m) => ({ default: m.CategoryEditor })));
