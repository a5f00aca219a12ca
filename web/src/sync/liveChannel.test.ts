// The live channel against scripted sockets and a hand-driven clock, then against a stand-in
// service speaking the exchange over a real WebSocket.
import { createServer, type IncomingMessage } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterEach, describe, expect, it } from 'vitest';
import {
  CLOSE_UNAUTHORIZED,
  HANDSHAKE_LIMIT_MS,
  liveUrl,
  openLiveChannel,
  type LiveChannelOptions,
  type LiveSocket,
  type LiveSocketConstructor,
} from './liveChannel';

/** A socket the test plays the service's side of. */
class FakeSocket implements LiveSocket {
  onopen: ((event: Event) => void) | null = null;
  onmessage: ((event: MessageEvent) => void) | null = null;
  onclose: ((event: CloseEvent) => void) | null = null;
  onerror: ((event: Event) => void) | null = null;
  readonly sent: string[] = [];
  closedWith: number | null = null;

  constructor(readonly url: string) {}

  send(data: string): void {
    this.sent.push(data);
  }
  close(code = 1005): void {
    this.closedWith = code;
  }
  open(): void {
    this.onopen?.(new Event('open'));
  }
  receive(data: unknown): void {
    this.onmessage?.({ data } as MessageEvent);
  }
  drop(code: number): void {
    this.onclose?.({ code } as CloseEvent);
  }
  /** Opened and accepted. */
  accept(): void {
    this.open();
    this.receive('{"type":"ready"}');
  }
}

/** Timers that run only when the test moves the clock. */
function manualClock() {
  let now = 0;
  let ids = 0;
  const pending = new Map<number, { at: number; run: () => void }>();
  return {
    timers: {
      setTimeout: (run: () => void, ms: number) => {
        pending.set(++ids, { at: now + ms, run });
        return ids;
      },
      clearTimeout: (handle: unknown) => void pending.delete(handle as number),
    },
    /** The delays of the armed timers, soonest first. */
    armed: () => [...pending.values()].map((t) => t.at - now).sort((a, b) => a - b),
    advance(ms: number) {
      const end = now + ms;
      for (;;) {
        const due = [...pending.entries()]
          .filter(([, t]) => t.at <= end)
          .sort(([, a], [, b]) => a.at - b.at)[0];
        if (!due) break;
        pending.delete(due[0]);
        now = due[1].at;
        due[1].run();
      }
      now = end;
    },
  };
}

const flush = () => new Promise((r) => setImmediate(r));

function harness(overrides: Partial<LiveChannelOptions> & { token?: string } = {}) {
  const sockets: FakeSocket[] = [];
  const clock = manualClock();
  const state = { token: overrides.token ?? 'tok-1', changed: 0, live: [] as boolean[] };
  const renewals: string[] = [];
  const Socket = function (url: string) {
    const s = new FakeSocket(url);
    sockets.push(s);
    return s;
  } as unknown as LiveSocketConstructor;
  const channel = openLiveChannel({
    baseUrl: () => 'http://127.0.0.1:8080/api/v1',
    accessToken: () => state.token,
    renew: () => {
      renewals.push(state.token);
      state.token = 'tok-2';
      return Promise.resolve('tok-2');
    },
    onChanged: () => state.changed++,
    onLive: (live) => state.live.push(live),
    WebSocket: Socket,
    timers: clock.timers,
    random: () => 0.5,
    ...overrides,
  });
  const last = () => sockets.at(-1)!;
  const hello = (s: FakeSocket) => JSON.parse(s.sent[0]!) as unknown;
  return { sockets, clock, state, renewals, channel, last, hello };
}

describe('the live channel', () => {
  it.each([
    ['http://127.0.0.1:8080/api/v1', 'ws://127.0.0.1:8080/api/v1/sync/live'],
    ['https://svc.example.cn/api/v1/', 'wss://svc.example.cn/api/v1/sync/live'],
  ])('connects to %s as %s', (base, want) => {
    expect(liveUrl(base)).toBe(want);
  });

  it('sends the token in its first frame once open, never in the address', () => {
    const { last, hello } = harness({ token: 'secret-token' });
    expect(last().url).toBe('ws://127.0.0.1:8080/api/v1/sync/live');
    expect(last().sent).toEqual([]);
    last().open();
    expect(last().sent).toHaveLength(1);
    expect(hello(last())).toEqual({ type: 'hello', access_token: 'secret-token' });
    expect(last().url).not.toContain('secret-token');
  });

  it('asks for a cycle on ready and on each notice, and ignores anything else', () => {
    const { last, state } = harness();
    last().open();
    last().receive('{"type":"changed"}'); // before ready
    expect(state.changed).toBe(0);
    last().receive('{"type":"ready"}');
    expect(state).toMatchObject({ changed: 1, live: [true] });
    last().receive('{"type":"changed"}');
    expect(state.changed).toBe(2);
    for (const junk of [
      'not json',
      '[{"type":"changed"}]',
      'null',
      '"changed"',
      '{"type":5}',
      '{"type":"other"}',
      '{"type":"ready"}',
      new ArrayBuffer(4),
      undefined,
    ]) {
      last().receive(junk);
    }
    expect(state.changed).toBe(2);
    last().receive('{"type":"changed","extra":1}');
    expect(state.changed).toBe(3);
    expect(last().closedWith).toBeNull();
  });

  it.each([
    { random: 0, want: [500, 1_000, 2_000, 4_000, 8_000, 15_000, 15_000] },
    { random: 0.999_999, want: [1_000, 2_000, 4_000, 8_000, 16_000, 30_000, 30_000] },
  ])(
    'waits $want.0 ms doubling to $want.6 ms between failures at random $random, then starts over after ready',
    ({ random, want }) => {
      const { sockets, clock, last, state } = harness({ random: () => random });
      const waits: number[] = [];
      for (let i = 0; i < want.length; i++) {
        last().drop(1006);
        const [delay] = clock.armed();
        waits.push(Math.round(delay!));
        clock.advance(delay! - 1);
        expect(sockets).toHaveLength(i + 1);
        clock.advance(1);
        expect(sockets).toHaveLength(i + 2);
      }
      expect(waits).toEqual(want);
      last().accept();
      expect(state.live).toEqual([true]);
      last().drop(1001);
      expect(state.live).toEqual([true, false]);
      expect(Math.round(clock.armed()[0]!)).toBe(want[0]);
    },
  );

  it('makes the connection again when the platform refuses to make a socket', () => {
    let refusals = 1;
    const sockets: FakeSocket[] = [];
    const Socket = function (url: string) {
      if (refusals-- > 0) throw new DOMException('blocked', 'SecurityError');
      const s = new FakeSocket(url);
      sockets.push(s);
      return s;
    } as unknown as LiveSocketConstructor;
    const { clock } = harness({ WebSocket: Socket });
    expect(sockets).toHaveLength(0);
    clock.advance(clock.armed()[0]!);
    expect(sockets).toHaveLength(1);
  });

  it('gives up a connection the service never accepts and makes it again', () => {
    const { sockets, clock, last } = harness();
    last().open();
    clock.advance(HANDSHAKE_LIMIT_MS - 1);
    expect(last().closedWith).toBeNull();
    clock.advance(1);
    expect(sockets[0]!.closedWith).not.toBeNull();
    clock.advance(clock.armed()[0]!);
    expect(sockets).toHaveLength(2);
    // A late close of the abandoned socket changes nothing.
    sockets[0]!.drop(1006);
    expect(clock.armed()).toEqual([HANDSHAKE_LIMIT_MS]);
  });
});

describe('the live channel refused with 4401', () => {
  it('renews the token through the client and says hello again at once with the new one', async () => {
    const { sockets, renewals, last, hello, clock } = harness();
    last().accept();
    last().drop(CLOSE_UNAUTHORIZED);
    await flush();
    expect(renewals).toEqual(['tok-1']);
    expect(sockets).toHaveLength(2);
    last().open();
    expect(hello(last())).toEqual({ type: 'hello', access_token: 'tok-2' });
    expect(clock.armed()).toEqual([HANDSHAKE_LIMIT_MS]);
  });

  it('uses a token the client renewed meanwhile without renewing again', async () => {
    const { sockets, renewals, state, last, hello } = harness();
    last().accept();
    state.token = 'tok-3';
    last().drop(CLOSE_UNAUTHORIZED);
    await flush();
    expect(renewals).toEqual([]);
    expect(sockets).toHaveLength(2);
    last().open();
    expect(hello(last())).toEqual({ type: 'hello', access_token: 'tok-3' });
  });

  it.each([
    { name: 'stops when the session is gone', signedOut: true, retries: false },
    { name: 'tries again later without a network', signedOut: false, retries: true },
  ])('$name', async ({ signedOut, retries }) => {
    const state = { token: 'tok-1' };
    const { sockets, clock, last } = harness({
      accessToken: () => state.token,
      renew: () => {
        if (signedOut) state.token = '';
        return Promise.resolve(null);
      },
    });
    last().accept();
    last().drop(CLOSE_UNAUTHORIZED);
    await flush();
    expect(sockets).toHaveLength(1);
    expect(clock.armed()).toEqual(retries ? [750] : []);
    clock.advance(retries ? 750 : 60_000);
    expect(sockets).toHaveLength(retries ? 2 : 1);
  });

  it('waits for the back-off when the renewed token is refused too, until a ready', async () => {
    const { sockets, renewals, clock, last } = harness();
    last().accept();
    last().drop(CLOSE_UNAUTHORIZED);
    await flush();
    last().open();
    last().drop(CLOSE_UNAUTHORIZED);
    await flush();
    expect(renewals).toHaveLength(2);
    expect(sockets).toHaveLength(2);
    clock.advance(clock.armed()[0]!);
    expect(sockets).toHaveLength(3);
    last().accept();
    last().drop(CLOSE_UNAUTHORIZED);
    await flush();
    expect(sockets).toHaveLength(4);
  });
});

describe('closing the live channel', () => {
  it.each([
    {
      name: 'while connected',
      before: (h: ReturnType<typeof harness>) => h.last().accept(),
    },
    {
      name: 'while waiting to connect again',
      before: (h: ReturnType<typeof harness>) => h.last().drop(1006),
    },
    {
      name: 'during a renewal',
      before: (h: ReturnType<typeof harness>) => {
        h.last().accept();
        h.last().drop(CLOSE_UNAUTHORIZED);
      },
    },
  ])('$name stops it for good', async ({ before }) => {
    const h = harness();
    before(h);
    const made = h.sockets.length;
    h.channel.close();
    await flush();
    h.last().drop(1000);
    h.last().receive('{"type":"changed"}');
    h.clock.advance(60_000);
    expect(h.sockets).toHaveLength(made);
    expect(h.clock.armed()).toEqual([]);
    expect(h.state.live.at(-1) ?? false).toBe(false);
    const changed = h.state.changed;
    h.last().receive('{"type":"changed"}');
    expect(h.state.changed).toBe(changed);
  });

  it('closes the open socket', () => {
    const h = harness();
    h.last().accept();
    h.channel.close();
    expect(h.last().closedWith).toBe(1000);
  });
});

// ---- against a stand-in service over a real WebSocket ----

interface WsServerSocket {
  on(event: 'message', listener: (data: Buffer, binary: boolean) => void): void;
  send(data: string): void;
  close(code?: number, reason?: string): void;
  terminate(): void;
}
interface WsModule {
  WebSocket: LiveSocketConstructor;
  WebSocketServer: new (options: { noServer: true }) => {
    handleUpgrade(
      request: IncomingMessage,
      socket: unknown,
      head: Buffer,
      done: (ws: WsServerSocket) => void,
    ): void;
    close(): void;
  };
}

// The ws package comes with the test tools; it has no types of its own here.
const WS_PACKAGE = 'ws';

const closers: (() => Promise<void>)[] = [];
afterEach(async () => {
  for (const close of closers.splice(0).reverse()) await close();
});

/**
 * A service that answers the upgrade at /api/v1/sync/live, accepts the hello of `good`, sends
 * one notice after ready and closes a hello with any other token with 4401.
 */
async function standInService(good: string) {
  const ws = (await import(/* @vite-ignore */ WS_PACKAGE)) as WsModule;
  const seen: { url: string; hello: unknown }[] = [];
  const peers: WsServerSocket[] = [];
  const wss = new ws.WebSocketServer({ noServer: true });
  const server = createServer((_, res) => res.writeHead(426).end());
  server.on('upgrade', (request: IncomingMessage, socket: { destroy(): void }, head: Buffer) => {
    if (request.url !== '/api/v1/sync/live') {
      socket.destroy();
      return;
    }
    wss.handleUpgrade(request, socket, head, (peer) => {
      peers.push(peer);
      let first = true;
      peer.on('message', (data, binary) => {
        if (!first) return;
        first = false;
        const hello = binary ? null : (JSON.parse(data.toString()) as { access_token?: string });
        seen.push({ url: request.url!, hello });
        if (hello?.access_token !== good) {
          peer.close(CLOSE_UNAUTHORIZED, 'unauthorized');
          return;
        }
        peer.send('{"type":"ready"}');
        peer.send('{"type":"changed"}');
      });
    });
  });
  await new Promise<void>((r) => server.listen(0, '127.0.0.1', r));
  closers.push(async () => {
    for (const peer of peers) peer.terminate();
    wss.close();
    await new Promise((r) => server.close(r));
  });
  const { port } = server.address() as AddressInfo;
  return { base: `http://127.0.0.1:${port}/api/v1`, seen, WebSocket: ws.WebSocket };
}

describe('the live channel over a real WebSocket', () => {
  it('says hello, renews a refused token and receives the notices', async () => {
    const service = await standInService('fresh');
    let token = 'stale';
    let changed = 0;
    const channel = openLiveChannel({
      baseUrl: () => service.base,
      accessToken: () => token,
      renew: () => Promise.resolve((token = 'fresh')),
      onChanged: () => changed++,
      WebSocket: service.WebSocket,
    });
    closers.push(async () => channel.close());
    await expect.poll(() => changed, { timeout: 5_000 }).toBe(2);
    expect(service.seen).toEqual([
      { url: '/api/v1/sync/live', hello: { type: 'hello', access_token: 'stale' } },
      { url: '/api/v1/sync/live', hello: { type: 'hello', access_token: 'fresh' } },
    ]);
  });
});
