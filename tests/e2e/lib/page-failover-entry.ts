// The page's own platform and request layer, bundled by the failover suite and run in the
// application's page: the call goes through exactly the code the web UI uses.
export { createPlatform, pageHost } from "../../../web/src/platform";
export { createWindowRequestLayer } from "../../../web/src/shell/requestLayer";
