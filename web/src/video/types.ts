// Records of the video product: what the catalogue API, the streaming API and the native video
// commands hand back and take, with the keys as they travel.

/** The answer of gtv_media_tools, gtv_tools_install and gtv_tools_remove. */
export type ToolsStatus = {
  ffmpeg: string | null;
  ffprobe: string | null;
  managed: boolean;
  managedVersion: string | null;
  versionLabel: string | null;
  platform: string;
};

/** One record on the progress channel of gtv_tools_install. */
export type ToolsInstallProgress = {
  stage: string;
  percent: number | null;
  receivedBytes: number;
  totalBytes: number;
  message: string;
};

/** The answer of gtv_probe. */
export type ProbeInfo = {
  durationSeconds: number;
  width: number;
  height: number;
  fps: number;
  videoCodec: string | null;
  audioCodec: string | null;
  formatName: string | null;
  sizeBytes: number;
};

export type RenditionSpec = {
  label: string;
  width: number;
  height: number;
  videoBitrateKbps: number;
  maxrateKbps: number;
  bufsizeKbps: number;
  audioBitrateKbps: number;
};

/** How the streaming service wants the package made; handed to gtv_package as it came. */
export type PackageRecipe = { codec: string; segmentSeconds: number; renditions: RenditionSpec[] };

/** One record on the progress channel of gtv_package. */
export type PackageProgress = {
  stage: string;
  percent: number;
  stagePercent: number;
  stepIndex: number;
  stepTotal: number;
  fps: number | null;
  speed: number | null;
  bitrateKbps: number | null;
  bytesWritten: number | null;
};

export type RenditionSize = { label: string; sizeBytes: number };

/** The answer of gtv_package: the work folder and every file in it, relative, "/"-separated. */
export type PackageResult = {
  dir: string;
  files: string[];
  renditions: RenditionSize[];
  durationSeconds: number;
  width: number;
  height: number;
  fps: number;
  hasPoster: boolean;
  totalBytes: number;
};

/** One record on the progress channel of gtv_put_file. */
export type UploadProgress = { sent: number; total: number };

export type Id = number | string;

export type VideoStatus = "ativo" | "processando" | "falha" | "rascunho" | "inativo";

/** A catalogue video, as far as the screens read or write it. */
export type VideoRecord = {
  id: number;
  titulo?: string | null;
  subtitulo?: string | null;
  descricao?: string | null;
  status?: VideoStatus | string | null;
  is_publica?: unknown;
  is_destaque?: unknown;
  provider?: string | null;
  provider_video_id?: string | null;
  video_url?: string | null;
  video_hls_url?: string | null;
  thumbnail_landscape_url?: string | null;
  duracao_segundos?: number | null;
  duracao_formatada?: string | null;
  qualidade?: string | null;
  total_visualizacoes?: number | null;
  publicado_em?: string | null;
  created_at?: string | null;
  codigo_turma_id?: number | null;
  turma_nome?: string | null;
  categoria_ids?: number[] | null;
  classificacao_etaria?: string | null;
  data_evento?: string | null;
  tags?: string[] | null;
  [key: string]: unknown;
};

/** A catalogue category; `icon_name` is read, `icon` is written. */
export type CategoryRecord = {
  id: number;
  nome: string;
  slug?: string | null;
  descricao?: string | null;
  icon_name?: string | null;
  layout?: "landscape" | "portrait" | string | null;
  ativo?: unknown;
  gradient?: string[] | null;
  codigo_turma_id?: number | null;
  turma_nome?: string | null;
  ordem?: number | null;
  total_videos?: number | null;
  [key: string]: unknown;
};

/** The list filters, in the order they enter the query. */
export type VideoFilters = {
  q?: string | null | undefined;
  status?: string | null | undefined;
  categoria_id?: Id | null | undefined;
  codigo_turma_id?: Id | null | undefined;
  limit?: number | null | undefined;
};

export type StreamingUsage = { totalBytes: number; items: number; sourceBytes: number; renditionsBytes: number };

export type StreamingVideoStatus = {
  status: "READY" | "FAILED" | string;
  progress?: number | null;
  playbackUrl?: string | null;
  thumbnailUrl?: string | null;
};

export type StreamingVideo = {
  playbackUrl?: string | null;
  durationSeconds?: number | null;
  height?: number | null;
  thumbnailUrl?: string | null;
};

export type PackageInit = {
  videoId: string;
  storagePrefix?: string | null;
  recipe: PackageRecipe;
  maxFilesPerPresign?: number | null;
};

export type PresignAnswer = { uploads: { path: string; uploadUrl: string }[]; headers?: Record<string, string> | null };

export type CompleteBody = {
  renditions: RenditionSize[];
  durationSeconds: number;
  width: number;
  height: number;
  fps: number;
};

export type CompleteAnswer = { playbackUrl?: string | null; thumbnailUrl?: string | null };

/** A class (turma) of the membership API, as the class pickers show it. */
export type Turma = { id: number; nome?: string | null; curso?: string | null; codigo?: string | null; anoGraduella?: string | number | null };
