// The interface's one account session and service client. The client reads the session's tokens
// and the session renews itself through the client, so both are made here together.
import { hostChannel, platformKind } from '../platform/host';
import { createAuthStore } from '../sync/authStore';
import { deviceId, deviceName, type DeviceIdentity } from '../sync/deviceIdentity';
import { fetchTransport, hostTransport, ServiceClient } from '../sync/serviceClient';
import { serviceBaseUrl } from '../sync/serviceBase';

function localStorageOrUndefined(): Storage | undefined {
  try {
    return globalThis.localStorage;
  } catch {
    return undefined;
  }
}

export function deviceIdentity(): DeviceIdentity {
  const kind = platformKind();
  const nav = globalThis.navigator;
  return {
    device_id: deviceId(),
    device_type: kind,
    device_name: deviceName(kind, nav?.userAgent ?? '', nav?.platform ?? ''),
  };
}

export const serviceClient: ServiceClient = new ServiceClient({
  baseUrl: () => serviceBaseUrl(),
  transport: (request) => {
    const host = hostChannel();
    return (host ? hostTransport(host) : fetchTransport())(request);
  },
  tokens: {
    accessToken: () => authStore.getState().accessToken,
    refresh: () => authStore.getState().refresh(),
  },
});

export const authStore = createAuthStore({
  storage: localStorageOrUndefined(),
  client: () => serviceClient,
  identity: deviceIdentity,
});
