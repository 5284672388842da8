// The selection's status badge on the board's cards.
// FIXME: use the selections' own label and class helpers once they land.
export function SelecaoStatusBadge({ status }: { status: string }) {
  return <span className="kb-status">{status}</span>;
}
