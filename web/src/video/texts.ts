// The video product's own texts that code compares or several modules show.

export const STREAMING_NETWORK_ERROR = "Falha de conexão com o serviço de streaming.";
export const streamingStatusError = (status: number) => `Erro ${status} no streaming`;

export const NEEDS_APP = "O envio de vídeo exige o aplicativo instalado: a conversão roda nesta máquina, sobre o arquivo em disco.";
export const NO_RESOLUTION = "Não consegui ler a resolução do vídeo.";
export const LOCAL_STORAGE_REFUSED =
  "O servidor de streaming está com o storage em disco (STORAGE_DRIVER=local) e não aceita o pacote convertido. Configure o storage em nuvem lá antes de enviar.";
export const PRESIGN_MISMATCH = "O servidor de streaming devolveu endereços de envio que não correspondem aos arquivos pedidos.";
