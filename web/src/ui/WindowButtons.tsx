import { Icon } from "./Icon";

export type WindowButtonsProps = {
  className?: string | undefined;
  onMinimize: () => void;
  /** Without it there is no maximise button. */
  onToggleMaximize?: (() => void) | undefined;
  onClose: () => void;
};

// The undecorated windows draw their own buttons. Each is a plain button, so the drag region
// around it leaves it alone.
export function WindowButtons({ className, onMinimize, onToggleMaximize, onClose }: WindowButtonsProps) {
  return (
    <div className={className ? `win-ctrl ${className}` : "win-ctrl"}>
      <button type="button" className="win-ctrl__btn" title="Minimizar" aria-label="Minimizar" onClick={onMinimize}>
        <svg viewBox="0 0 12 12" width="12" height="12" aria-hidden="true">
          <path d="M2 6h8" stroke="currentColor" strokeWidth="1.4" strokeLinecap="round" />
        </svg>
      </button>
      {onToggleMaximize && (
        <button type="button" className="win-ctrl__btn" title="Maximizar" aria-label="Maximizar" onClick={onToggleMaximize}>
          <svg viewBox="0 0 12 12" width="12" height="12" aria-hidden="true">
            <rect x="2.2" y="2.2" width="7.6" height="7.6" rx="1.4" fill="none" stroke="currentColor" strokeWidth="1.3" />
          </svg>
        </button>
      )}
      <button
        type="button"
        className="win-ctrl__btn win-ctrl__btn--close"
        title="Fechar"
        aria-label="Fechar"
        onClick={onClose}
      >
        <Icon name="Close remove" size={15} />
      </button>
    </div>
  );
}
