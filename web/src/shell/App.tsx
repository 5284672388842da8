import { productTitle } from "./title";

// The first screen; the real boot (splash, login, main frame) replaces it.
export function App() {
  return (
    <main className="boot">
      <h1>{productTitle}</h1>
    </main>
  );
}
