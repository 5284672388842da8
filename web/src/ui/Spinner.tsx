/** A ring spinner in the current text colour. */
export function Spinner({ size = 18, className }: { size?: number; className?: string }) {
  return (
    <span
      className={className ? `spinner ${className}` : "spinner"}
      style={{ width: size, height: size }}
      aria-hidden="true"
    />
  );
}

/** A spinner centred in the space it is given: the fallback while a screen loads. */
export function CenterSpinner({ size = 28 }: { size?: number }) {
  return (
    <div className="center-spinner" role="status" aria-busy="true">
      <Spinner size={size} />
    </div>
  );
}
