/** The API tier this window talks to. */
export function TierBadge({ tier }: { tier: number }) {
  return (
    <div
      className={`api-tier-indicator api-tier-indicator--${tier}`}
      title="Região do CDN"
      role="status"
      aria-live="polite"
      aria-label={`API ativa no Tier ${tier}`}
    >
      <span className="api-tier-indicator__dot" aria-hidden="true" />
      Tier {tier}
    </div>
  );
}
