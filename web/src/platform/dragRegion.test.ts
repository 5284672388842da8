import { describe, expect, it, vi } from "vitest";
import { installContextMenuRule } from "../boot/contextMenu";
import { installDragRegions } from "./dragRegion";

document.body.innerHTML = `
  <header data-drag-region><span id="title">Vamoli</span><button id="btn"><i id="icon"></i></button>
    <a id="link" href="#">x</a><input id="input"><div data-no-drag><span id="nodrag">x</span></div>
    <div contenteditable="true" id="edit">x</div></header>
  <main id="outside"><textarea id="area"></textarea><p id="text">x</p></main>`;

describe("page-wide pointer rules", () => {
  it.each([
    ["title", 0, true],
    ["title", 2, false],
    ["icon", 0, false],
    ["link", 0, false],
    ["input", 0, false],
    ["nodrag", 0, false],
    ["edit", 0, false],
    ["outside", 0, false],
  ])("a press on #%s with button %i moves the window: %s", (id, button, moves) => {
    const start = vi.fn(async () => {});
    const stop = installDragRegions(document, start);
    document.getElementById(id)!.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, button }));
    stop();
    expect(start).toHaveBeenCalledTimes(moves ? 1 : 0);
  });

  it.each([
    ["input", false],
    ["area", false],
    ["edit", false],
    ["text", true],
    ["title", true],
  ])("the context menu on #%s is suppressed: %s", (id, suppressed) => {
    const stop = installContextMenuRule(document);
    const event = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
    document.getElementById(id)!.dispatchEvent(event);
    stop();
    expect(event.defaultPrevented).toBe(suppressed);
  });
});
