import { productTitle } from "./title";

it("names the product as the window title does", () => {
  expect(productTitle).toBe("Vamoli Uploader");
});
