// The desktop host's command channel, as the host installs it in the page before any script
// runs (hostBridge.ts). Its presence is what "inside a host" means.
import type { HostArgs, HostMethod, HostResult } from './hostCommands';

export interface HostChannel {
  /**
   * Runs a host command or service (hostCommands.ts); rejects with an Error carrying the host's
   * failure text.
   */
  invoke<M extends HostMethod>(method: M, ...params: HostArgs<M>): Promise<HostResult<M>>;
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

/** The host's application version text. */
export async function appVersion(channel: HostChannel): Promise<string> {
  const version: unknown = await channel.invoke('app_version');
  if (typeof version !== 'string') throw new Error('app_version: the host answered no text');
  return version;
}

/**
 * Opens an address in the system's default browser: through the host's opener inside a host, in a
 * new tab in a browser.
 */
export async function openExternal(
  url: string,
  channel: HostChannel | null = hostChannel(),
): Promise<void> {
  if (channel) {
    await channel.invoke('opener_open_url', { url });
    return;
  }
  globalThis.window?.open(url, '_blank', 'noopener,noreferrer');
}
