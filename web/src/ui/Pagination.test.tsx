import { fireEvent, render, screen } from "@testing-library/react";
import { Pagination } from "./Pagination";
import { pageItems } from "./pagination";

describe("pageItems", () => {
  it.each([
    [10, 20, "1 … 9 10 11 … 20"],
    [2, 20, "1 2 3 … 20"],
    [19, 20, "1 … 18 19 20"],
    [1, 20, "1 2 … 20"],
    [20, 20, "1 … 19 20"],
    [3, 8, "1 2 3 4 … 8"],
    [4, 8, "1 … 3 4 5 … 8"],
    [6, 8, "1 … 5 6 7 8"],
    [4, 7, "1 2 3 4 5 6 7"],
    [1, 1, "1"],
  ])("page %i of %i → %s", (page, total, want) => expect(pageItems(page, total).join(" ")).toBe(want));
});

describe("Pagination", () => {
  it("renders nothing for a single page", () => {
    const { container } = render(<Pagination page={1} totalPages={1} onChange={() => {}} />);
    expect(container.innerHTML).toBe("");
  });

  it("moves by its buttons and disables the current page and the ends", () => {
    const onChange = vi.fn();
    const { rerender } = render(<Pagination page={1} totalPages={20} onChange={onChange} />);
    const prev = screen.getByTitle("Página anterior") as HTMLButtonElement;
    const next = screen.getByTitle("Próxima página") as HTMLButtonElement;
    expect(prev.disabled).toBe(true);
    expect((screen.getByText("1") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(next);
    fireEvent.click(screen.getByText("20"));
    expect(onChange.mock.calls).toEqual([[2], [20]]);

    rerender(<Pagination page={20} totalPages={20} onChange={onChange} />);
    expect(next.disabled).toBe(true);
    expect(prev.disabled).toBe(false);

    rerender(<Pagination page={10} totalPages={20} onChange={onChange} disabled />);
    expect(screen.getAllByRole("button").every((b) => (b as HTMLButtonElement).disabled)).toBe(true);
  });
});
