// Signing in through the login screen as a user of the fake API's demo seed, for suites and
// benchmarks that work behind the main frame.

import { waitFor } from "./webdriver.mjs";

export async function clickXpath(session, xpath, what = xpath) {
  const element = await waitFor(() => session.cmd("POST", "/element", { using: "xpath", value: xpath }).catch(() => null), { what });
  await session.click(Object.values(element)[0]);
}

export const buttonXpath = (label) => `//button[normalize-space(.)="${label}"]`;

/** Types into the input with this placeholder, emptying it first the way React hears it. */
export async function typeInto(session, placeholder, value) {
  const element = await waitFor(() => session.findCss(`input[placeholder="${placeholder}"]`).catch(() => null), { what: placeholder });
  await session.execute(`
    const input = document.querySelector(\`input[placeholder="\${arguments[0]}"]\`);
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, "");
    input.dispatchEvent(new Event("input", { bubbles: true }));`, placeholder);
  await session.sendKeys(element, value);
}

export async function signInDemo(session, user = "demo") {
  await waitFor(() => session.execute(`return document.querySelector(".login-card") !== null && document.querySelector(".splash") === null`),
    { what: "the login screen" });
  await typeInto(session, "voce@exemplo.com", user);
  await typeInto(session, "••••••••", "demo1234");
  await clickXpath(session, buttonXpath("Entrar"));
  await waitFor(() => session.execute(`return document.querySelector(".splash") === null && !!document.querySelector(".user-btn")`),
    { what: "the main frame" });
  await applicationWindowSettled(session);
}

// The frame is drawn before the window has grown out of the login size, and the window may pass
// through its minimum on the way to its full size: a click meanwhile lands outside the window or
// on the neighbour of a toolbar button that moved. Waits for the full size, or for a size that
// holds for a second where the screen does not allow it.
export async function applicationWindowSettled(session) {
  let last = "", since = Date.now();
  await waitFor(async () => {
    const size = await session.execute("return innerWidth >= 980 && innerHeight >= 660 ? `${innerWidth}x${innerHeight}` : ''");
    if (size !== last) [last, since] = [size, Date.now()];
    return size === "1280x840" || (size !== "" && Date.now() - since >= 1000);
  }, { what: "the application's window size" });
}
