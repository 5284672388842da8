// The "QR Code" tab: a code drawn for the business's mobile application, polled until the phone
// approves it; the approved session is always remembered.

import { useEffect, useRef, useState } from "react";
import { Icon, Spinner } from "../../ui";
import { useAuth } from "./AuthProvider";
import { createQrLogin, type QrLogin, type QrView } from "./qr";
import { AUTH_TEXTS } from "./texts";

const QR_DRAWING = { width: 196, margin: 1, color: { dark: "#0f172a", light: "#ffffff" }, errorCorrectionLevel: "M" } as const;

export function QrLoginPanel() {
  const { qrGenerate, qrStatus, applySession } = useAuth();
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const loginRef = useRef<QrLogin | null>(null);
  const [view, setView] = useState<QrView>({ message: AUTH_TEXTS.qrGenerating, showImage: false, showButton: false });

  useEffect(() => {
    const login = createQrLogin({
      generate: qrGenerate,
      status: qrStatus,
      apply: (data) => applySession(data, true),
      async draw(text) {
        const canvas = canvasRef.current;
        if (!canvas) throw new Error("no canvas");
        // Loaded only when a code is drawn: most sign-ins never open this tab.
        const { toCanvas } = await import("qrcode");
        await toCanvas(canvas, text, QR_DRAWING);
      },
      now: () => Date.now(),
      onChange: setView,
    });
    loginRef.current = login;
    void login.generate();
    return () => login.dispose();
  }, [qrGenerate, qrStatus, applySession]);

  const generating = view.message === AUTH_TEXTS.qrGenerating;
  return (
    <div className="qr-panel">
      <div className={view.showImage ? "qr-frame" : "qr-frame qr-frame--empty"}>
        <canvas ref={canvasRef} className="qr-canvas" hidden={!view.showImage} aria-label="QR Code" />
        {!view.showImage && (
          <span className="qr-placeholder">{generating ? <Spinner size={26} /> : <Icon name="Scan image" size={56} />}</span>
        )}
      </div>
      <p className="qr-status" role="status">
        {view.message}
      </p>
      {view.showButton && (
        <button type="button" className="btn btn--ghost" onClick={() => void loginRef.current?.generate()}>
          {AUTH_TEXTS.qrNew}
        </button>
      )}
      <p className="login-hint qr-hint">
        {AUTH_TEXTS.qrHintBefore}
        <strong>{AUTH_TEXTS.qrHintPath}</strong>
        {AUTH_TEXTS.qrHintAfter}
      </p>
    </div>
  );
}
