// The desktop host's command channel, as the host installs it in the page before any script
// runs. Its presence is what "inside a host" means.

export interface HostChannel {
  /** Runs a host command; rejects with an Error carrying the host's failure text. */
  invoke(method: string, params?: Record<string, unknown>): Promise<unknown>;
  /** Listens for a host event; returns the function that stops listening. */
  listen(event: string, callback: (payload: unknown) => void): () => void;
}

declare global {
  interface Window {
    __TESSALY_HOST__?: HostChannel;
  }
}

export function hostChannel(
  scope: { __TESSALY_HOST__?: HostChannel } | undefined = globalThis.window,
): HostChannel | null {
  const channel = scope?.__TESSALY_HOST__;
  return channel && typeof channel.invoke === 'function' ? channel : null;
}

export type PlatformKind = 'desktop' | 'android' | 'web';

/** "android" in a host on an Android agent, "desktop" in any other host, "web" in a browser. */
export function platformKind(
  scope: { __TESSALY_HOST__?: HostChannel } | undefined = globalThis.window,
  userAgent: string = globalThis.navigator?.userAgent ?? '',
): PlatformKind {
  if (!hostChannel(scope)) return 'web';
  return /android/i.test(userAgent) ? 'android' : 'desktop';
}
