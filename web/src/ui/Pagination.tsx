import { ChevronLeftIcon, ChevronRightIcon } from "./Icon";
import { pageItems } from "./pagination";

export type PaginationProps = {
  page: number;
  totalPages: number;
  onChange: (page: number) => void;
  disabled?: boolean;
};

export function Pagination({ page, totalPages, onChange, disabled = false }: PaginationProps) {
  if (totalPages <= 1) return null;
  return (
    <nav className="pagination">
      <button
        type="button"
        className="pagination__btn pagination__nav"
        title="Página anterior"
        aria-label="Página anterior"
        disabled={disabled || page <= 1}
        onClick={() => onChange(page - 1)}
      >
        <ChevronLeftIcon size={16} />
      </button>
      {pageItems(page, totalPages).map((item, i) =>
        item === "…" ? (
          <span key={`gap-${i}`} className="pagination__ellipsis">
            …
          </span>
        ) : (
          <button
            key={item}
            type="button"
            className={item === page ? "pagination__btn pagination__btn--active" : "pagination__btn"}
            aria-current={item === page ? "page" : undefined}
            disabled={disabled || item === page}
            onClick={() => onChange(item)}
          >
            {item}
          </button>
        ),
      )}
      <button
        type="button"
        className="pagination__btn pagination__nav"
        title="Próxima página"
        aria-label="Próxima página"
        disabled={disabled || page >= totalPages}
        onClick={() => onChange(page + 1)}
      >
        <ChevronRightIcon size={16} />
      </button>
    </nav>
  );
}
