import { fireEvent, render, screen } from "@testing-library/react";
import { Img } from "./Img";

describe("Img", () => {
  it("falls back after a load error, says so on the console, and tries a new source again", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { rerender } = render(<Img src="https://x.test/a.png?X-Amz-Signature=segredo" alt="Ana" fallback="AN" />);
    fireEvent.error(screen.getByRole("img"));
    const fallback = screen.getByRole("img", { name: "Ana" });
    expect(fallback.className).toBe("img-fallback");
    expect(fallback.textContent).toBe("AN");
    // Never the presigned query, where the signature is.
    expect(warn).toHaveBeenCalledWith("[Img] Falha ao carregar imagem:", "https://x.test/a.png");

    rerender(<Img src="https://x.test/b.png" alt="Ana" fallback="AN" />);
    expect(screen.getByRole("img").tagName).toBe("IMG");
  });

  it("shows the image icon without a source and without a fallback", () => {
    render(<Img src={null} alt="Capa" />);
    expect(screen.getByRole("img", { name: "Capa" }).querySelector(".svg-icon svg")).not.toBeNull();
  });
});
