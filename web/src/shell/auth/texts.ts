// The texts of the sign-in screens and of the session, exactly as the users see them.

export const AUTH_TEXTS = {
  outsideProvider: "useAuth deve ser usado dentro de AuthProvider",
  noTempToken: "Servidor não retornou o token temporário de 2FA.",
  noSession: "Servidor não retornou a sessão.",
  noCurrentUser: "Servidor não retornou o usuário atual.",
  forgotDefault: "Se o e-mail existir, você receberá instruções para redefinir sua senha.",

  tabPassword: "Senha",
  tabCode: "Código",
  tabQr: "QR Code",
  back: "Voltar",
  backToLogin: "Voltar ao login",

  email: "E-mail",
  emailPlaceholder: "voce@exemplo.com",
  password: "Senha",
  passwordPlaceholder: "••••••••",
  showPassword: "Mostrar senha",
  hidePassword: "Ocultar senha",
  keepConnected: "Manter conectado",
  forgotLink: "Esqueci a senha",
  signIn: "Entrar",
  signInFailed: "Não foi possível entrar.",

  twoFactorTitle: "Verificação em duas etapas",
  twoFactorHint: "Digite o código de 6 dígitos gerado pelo seu app autenticador (Google Authenticator, Authy, etc.).",
  twoFactorField: "Código de autenticação",
  twoFactorPlaceholder: "000000",
  twoFactorSubmit: "Verificar e entrar",
  twoFactorLost: "Perdeu o acesso ao app autenticador? Contate o administrador.",
  twoFactorShort: "Digite o código de 6 dígitos do seu app autenticador.",
  codeInvalid: "Código inválido.",

  forgotTitle: "Recuperar senha",
  forgotHint: "Informe o e-mail da sua conta e enviaremos as instruções para redefinir sua senha.",
  forgotSubmit: "Enviar instruções",
  forgotEmpty: "Informe o e-mail da sua conta.",
  forgotDoneTitle: "Verifique seu e-mail",
  forgotFailed: "Não foi possível enviar o e-mail.",

  codeContinue: "Continuar",
  codeRequestHint: "Enviaremos um código de acesso de 9 dígitos.",
  codeEmailInvalid: "Informe um e-mail válido.",
  codeRequestFailed: "Falha ao solicitar código.",
  codeChannelHint: "Como deseja receber o código?",
  codeSendFailed: "Falha ao enviar código.",
  codeField: "Código de acesso",
  codePlaceholder: "000000000",
  codeChangeEmail: "Trocar e-mail",
  codeResend: "Reenviar código",
  codeResendFailed: "Falha ao reenviar.",
  codeShort: "Digite o código de 9 dígitos.",

  qrGenerating: "Gerando QR Code…",
  qrNoCode: "Não foi possível gerar o QR Code.",
  qrWaiting: "Aguardando leitura no celular…",
  qrGenerateFailed: "Falha ao gerar o QR Code. Tente novamente.",
  qrExpired: "QR Code expirado.",
  qrScanned: "Lido! Confirme no celular para entrar.",
  qrApproved: "Login autorizado! Entrando…",
  qrDenied: "Login negado no celular.",
  qrInvalid: "Sessão de QR inválida.",
  qrNew: "Gerar novo QR Code",
  qrHintBefore: "Abra o app, vá em ",
  qrHintPath: "Minha Conta › Segurança › Logar via QR Code",
  qrHintAfter: " e aponte a câmera.",

  brand: "Vamoli Uploader",
} as const;

export const CHANNEL_LABELS: Record<string, string> = { email: "E-mail", sms: "SMS", whatsapp: "WhatsApp" };

/** The label of a delivery channel; the raw type for one the screen does not know. */
export const channelLabel = (type: string) => CHANNEL_LABELS[type] ?? type;

/** "Enviado por E-mail (d***@x.com). Válido por 10 minutos." */
export const codeSentHint = (channel: string, masked?: string | null) =>
  `Enviado por ${channelLabel(channel)}${masked ? ` (${masked})` : ""}. Válido por 10 minutos.`;
