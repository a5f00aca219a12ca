// The calendar subscription link: whether the account has one, making a new one (which ends the
// old one at once), and the link itself. The service keeps only a hash of the token, so the full
// link exists on this device only in the answer that made it.
import type { ServiceClient } from './serviceClient';

export interface FeedLinkStatus {
  enabled: boolean;
  /** The token masked for display; empty without a link. */
  masked: string;
}

export const NO_FEED_LINK: FeedLinkStatus = { enabled: false, masked: '' };

/** Whether a link exists; rejects when the answer is not of that shape. */
export async function fetchFeedStatus(client: ServiceClient): Promise<FeedLinkStatus> {
  const data = await client.get<{ enabled?: unknown; masked?: unknown } | null>('/feed/token');
  if (typeof data?.enabled !== 'boolean') throw new Error('malformed feed status');
  return { enabled: data.enabled, masked: typeof data.masked === 'string' ? data.masked : '' };
}

/** Makes a new token for the account, replacing the previous one; resolves to the token. */
export async function generateFeedToken(client: ServiceClient): Promise<string> {
  const data = await client.post<{ token?: unknown } | null>('/feed/token');
  if (typeof data?.token !== 'string' || data.token === '') throw new Error('malformed feed token');
  return data.token;
}

/** The first 4 characters, 24 "*" and the last 4. */
export function maskFeedToken(token: string): string {
  return `${token.slice(0, 4)}${'*'.repeat(24)}${token.slice(-4)}`;
}

/**
 * The subscription link of a token: the service's base address without its trailing "/api/v1"
 * (with or without a final "/"), then "/api/v1/feed/<token>.ics". A relative base is made
 * absolute against `origin`, since the link is pasted into programs that know no page.
 */
export function feedLink(base: string, token: string, origin: string): string {
  let root = base
    .trim()
    .replace(/\/api\/v1\/?$/, '')
    .replace(/\/+$/, '');
  if (!/^https?:\/\//i.test(root)) root = new URL(root || '/', origin).href.replace(/\/+$/, '');
  return `${root}/api/v1/feed/${encodeURIComponent(token)}.ics`;
}
