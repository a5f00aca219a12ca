// The service's live channel: a WebSocket on which the service says "something changed for you"
// after another device's upload, so this device pulls at once instead of at its next poll.
//
// The exchange: the address is the service base with ws(s) for http(s) and /sync/live; the first
// frame is {"type":"hello","access_token":…} (the token never goes into the address, where proxies
// and logs keep it); the service answers {"type":"ready"} and then only {"type":"changed"}, or
// closes with 4401 when the token is not (or no longer) good. The notices carry nothing and may be
// merged, so any number of them is one pull. The poll keeps running: a device whose channel is
// down synchronises as it did without one.
import { requestCycle } from './cycle';
import { serviceBaseUrl } from './serviceBase';
import { forgetHydrated, useSyncStore, whenHydrated } from './syncState';

export const LIVE_PATH = '/sync/live';
export const RECONNECT_START_MS = 1_000;
export const RECONNECT_MAX_MS = 30_000;
/** A socket that has not been accepted this long after it was made is given up and made again. */
export const HANDSHAKE_LIMIT_MS = 20_000;
/** The service's close code for a missing, wrong or expired access token. */
export const CLOSE_UNAUTHORIZED = 4401;

/** The part of a WebSocket the channel uses. */
export interface LiveSocket {
  onopen: ((event: Event) => void) | null;
  onmessage: ((event: MessageEvent) => void) | null;
  onclose: ((event: CloseEvent) => void) | null;
  onerror: ((event: Event) => void) | null;
  send(data: string): void;
  close(code?: number, reason?: string): void;
}

export type LiveSocketConstructor = new (url: string) => LiveSocket;

export interface LiveTimers {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface LiveChannelOptions {
  /** The service base (…/api/v1), read for every connection. */
  baseUrl: () => string;
  /** The session's access token; empty once signed out. */
  accessToken: () => string;
  /** Renews the access token (the service client's renewal); the new token, or null. */
  renew: () => Promise<string | null>;
  /**
   * Something may have changed on the service: a notice, or a (re)connection, since nothing
   * said while no channel was open is said again.
   */
  onChanged: () => void;
  /** The channel became usable (true) or stopped being so (false). */
  onLive?: (live: boolean) => void;
  WebSocket?: LiveSocketConstructor;
  timers?: LiveTimers;
  /** A number in [0, 1) for the jitter of the reconnection delays. */
  random?: () => number;
}

export interface LiveChannel {
  /** Closes the socket for good: no reconnection, no more callbacks. */
  close(): void;
}

/** The channel's address for a service base: http(s) becomes ws(s). */
export function liveUrl(base: string): string {
  const url = new URL(`${base.replace(/\/+$/, '')}${LIVE_PATH}`);
  if (url.protocol === 'http:') url.protocol = 'ws:';
  else if (url.protocol === 'https:') url.protocol = 'wss:';
  return url.toString();
}

/**
 * The wait before reconnection attempt `attempt` (0 for the first after a loss): 1 s doubling up
 * to 30 s, each drawn between half and all of it so that the devices a restarted service dropped
 * do not all come back in the same instant.
 */
export function reconnectDelay(attempt: number, random: number): number {
  const nominal = Math.min(RECONNECT_MAX_MS, RECONNECT_START_MS * 2 ** attempt);
  return nominal / 2 + (nominal / 2) * random;
}

/** The `type` of a message from the service; null for anything that is not such a message. */
function messageType(data: unknown): string | null {
  if (typeof data !== 'string') return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(data);
  } catch {
    return null;
  }
  if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) return null;
  const type = (parsed as Record<string, unknown>).type;
  return typeof type === 'string' ? type : null;
}

const platformTimers: LiveTimers = {
  setTimeout: (run, ms) => globalThis.setTimeout(run, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
};

/**
 * Opens the channel and keeps it open until `close`: a lost or refused connection is made again
 * after the back-off, which starts over once the service has accepted one. A 4401 renews the
 * access token first; when the renewal finds the session gone, the channel stops and the
 * sign-out takes over.
 */
export function openLiveChannel(options: LiveChannelOptions): LiveChannel {
  const Socket = options.WebSocket;
  const timers = options.timers ?? platformTimers;
  const random = options.random ?? Math.random;
  let socket: LiveSocket | null = null;
  let live = false;
  let retryTimer: unknown = null;
  let attempt = 0;
  // A renewed token that the service refuses too is not renewed again at once: the next try
  // waits for the back-off like any other failure.
  let renewedSinceReady = false;
  let stopped = false;

  const setLive = (next: boolean) => {
    if (live === next) return;
    live = next;
    options.onLive?.(next);
  };

  const retryLater = () => {
    if (stopped || retryTimer !== null) return;
    const delay = reconnectDelay(attempt, random());
    attempt++;
    retryTimer = timers.setTimeout(() => {
      retryTimer = null;
      connect();
    }, delay);
  };

  const reauthorize = async (refused: string) => {
    const current = options.accessToken();
    // A request of the service client may have renewed the token since this socket said hello.
    const token =
      current && current !== refused ? current : await options.renew().catch(() => null);
    if (stopped) return;
    if (!token) {
      if (!options.accessToken()) stop();
      else retryLater();
      return;
    }
    if (renewedSinceReady) {
      retryLater();
    } else {
      renewedSinceReady = true;
      connect();
    }
  };

  const connect = () => {
    if (stopped || !Socket) return;
    const token = options.accessToken();
    if (!token) {
      stop();
      return;
    }
    let made: LiveSocket;
    try {
      made = new Socket(liveUrl(options.baseUrl()));
    } catch {
      // An address the platform will not connect to (a bad base, a content policy).
      retryLater();
      return;
    }
    const s = made;
    socket = s;
    let accepted = false;
    let deadline: unknown = null;
    const lost = (code: number) => {
      if (socket !== s) return;
      socket = null;
      timers.clearTimeout(deadline);
      setLive(false);
      if (stopped) return;
      if (code === CLOSE_UNAUTHORIZED) void reauthorize(token);
      else retryLater();
    };
    deadline = timers.setTimeout(() => {
      if (accepted) return;
      s.close();
      lost(0);
    }, HANDSHAKE_LIMIT_MS);
    s.onopen = () => {
      if (socket === s) s.send(JSON.stringify({ type: 'hello', access_token: token }));
    };
    s.onmessage = (event) => {
      if (socket !== s) return;
      const type = messageType(event.data);
      if (type === 'ready' && !accepted) {
        accepted = true;
        timers.clearTimeout(deadline);
        attempt = 0;
        renewedSinceReady = false;
        setLive(true);
        options.onChanged();
      } else if (type === 'changed' && accepted) {
        options.onChanged();
      }
    };
    s.onclose = (event) => lost(event.code);
    // An error is followed by a close event, which decides what happens next.
    s.onerror = () => undefined;
  };

  const stop = () => {
    stopped = true;
    if (retryTimer !== null) timers.clearTimeout(retryTimer);
    retryTimer = null;
    const s = socket;
    socket = null;
    s?.close(1000, 'closed');
    setLive(false);
  };

  connect();
  return { close: stop };
}

export interface LiveSyncOptions {
  /** The signed-in account: the channel opens once its local data is in the stores. */
  userId: string;
  accessToken: () => string;
  renew: () => Promise<string | null>;
  WebSocket?: LiveSocketConstructor;
}

/**
 * The live channel of a signed-in session, wired to the sync engine: it opens once the account's
 * stores are hydrated (a cycle's records must not be overwritten by a hydrate still filling
 * them), each notice asks for a cycle, and SyncStore's `live` follows it. The returned function
 * closes it (sign-out, unmount). Without WebSocket support the poll alone synchronises.
 */
export function startLiveSync(options: LiveSyncOptions): () => void {
  // Typed as always there, but absent from older platforms and from Node before 22.
  const platformSocket: LiveSocketConstructor | undefined = globalThis.WebSocket;
  const Socket = options.WebSocket ?? platformSocket;
  if (!Socket) return () => undefined;
  let channel: LiveChannel | null = null;
  const cancel = whenHydrated(options.userId, () => {
    channel = openLiveChannel({
      baseUrl: () => serviceBaseUrl(),
      accessToken: options.accessToken,
      renew: options.renew,
      onChanged: requestCycle,
      onLive: (live) => useSyncStore.setState({ live }),
      WebSocket: Socket,
    });
  });
  return () => {
    cancel();
    channel?.close();
    channel = null;
    // Signed out: a later sign-in hydrates again before a channel may open.
    if (!options.accessToken()) forgetHydrated();
  };
}
