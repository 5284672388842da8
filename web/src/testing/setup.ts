// Test set-up shared by every suite.
import { configure } from "@testing-library/react";

// findBy and waitFor give up after one second by default; lazily loaded screens on a fully loaded CI
// machine can take longer than that without anything being wrong.
configure({ asyncUtilTimeout: 5_000 });
