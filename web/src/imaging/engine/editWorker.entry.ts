// Module worker entry: the rendering worker's handler on the worker's global scope.
import { serveEditJobs, type EditWorkerScope } from "./editWorker";

serveEditJobs(self as unknown as EditWorkerScope);
