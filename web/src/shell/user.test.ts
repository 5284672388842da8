import { displayName } from "./user";

describe("displayName", () => {
  it.each([
    [{ name: "Ana Souza", first_name: "A", username: "ana" }, "Ana Souza"],
    [{ name: "", first_name: "Ana", last_name: "Souza", username: "ana" }, "Ana Souza"],
    [{ first_name: "Ana", last_name: null, username: "ana" }, "Ana"],
    [{ last_name: "Souza" }, "Souza"],
    [{ name: "  ", username: "ana" }, "ana"],
    [{ email: "ana@x.com" }, "Usuário"],
    [null, "Usuário"],
  ])("%j → %j", (user, want) => expect(displayName(user)).toBe(want));
});
