import { CHECK_GLYPH, ICONS, normaliseSvg } from "./icons";

describe("icon normalisation", () => {
  it("paints black in the current colour, fills the box and drops inline styles", () => {
    const svg =
      '<!-- drawn --><svg xmlns="http://www.w3.org/2000/svg" width="24" height=\'24\' class="x" viewBox="0 0 24 24">' +
      '<path stroke="#000" fill="BLACK" d="M0"/><circle fill="#000000" style="opacity:.5"/>' +
      '<rect stroke="#0000ff" fill="none" width="3" height="4"/></svg>';
    const out = normaliseSvg(svg);
    const doc = new DOMParser().parseFromString(out, "image/svg+xml");
    const root = doc.documentElement;
    expect(root.getAttribute("width")).toBe("100%");
    expect(root.getAttribute("height")).toBe("100%");
    expect(root.getAttribute("viewBox")).toBe("0 0 24 24");
    expect(doc.querySelector("path")!.getAttribute("stroke")).toBe("currentColor");
    expect(doc.querySelector("path")!.getAttribute("fill")).toBe("currentColor");
    expect(doc.querySelector("circle")!.getAttribute("fill")).toBe("currentColor");
    // Other colours and the sizes of inner shapes stay as drawn.
    expect(doc.querySelector("rect")!.getAttribute("stroke")).toBe("#0000ff");
    expect(doc.querySelector("rect")!.getAttribute("width")).toBe("3");
    expect(out).not.toMatch(/style=|<!--/);
  });

  it("holds every name the screens use, each a sound drawing without inline styles", () => {
    expect(ICONS.size).toBe(42);
    expect(ICONS.has("Plus 4 ")).toBe(true);
    expect(ICONS.has("Plus 4")).toBe(false);
    for (const svg of [...ICONS.values(), CHECK_GLYPH]) {
      const root = new DOMParser().parseFromString(svg, "image/svg+xml").documentElement;
      expect(root.nodeName).toBe("svg");
      expect(root.getAttribute("width")).toBe("100%");
      expect(svg).not.toMatch(/style=/);
    }
  });
});
