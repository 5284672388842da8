// The storage use of the company: the business API's figures and the streaming service's, asked
// at the same time. Only the business API's failure is a failure.

import type { ApiRequestOptions } from "../shell";
import { storageUsageOf, type StorageUsage } from "./logic";

type ApiRequest = <T = unknown>(path: string, options?: ApiRequestOptions) => Promise<T>;

export async function getStorageUsage(
  apiRequest: ApiRequest,
  getStreamingUsage: (signal?: AbortSignal) => Promise<unknown>,
  signal?: AbortSignal,
): Promise<StorageUsage> {
  const [api, streaming] = await Promise.all([
    apiRequest<unknown>("/api/storage-usage", signal ? { signal } : {}),
    getStreamingUsage(signal).catch(() => null),
  ]);
  return storageUsageOf(api, streaming);
}
