// The page's own HTTP modules, bundled by the suite and run in the application's page through
// WebDriver: the tests drive exactly the code the web UI uses.
export { httpFetch, LocalFile } from "../../../web/src/platform/http";
export { putPresigned } from "../../../web/src/shell/http";
