// The one HTTP client of the account service. It joins paths to the base address, sends JSON,
// adds the bearer token, renews an expired token once (one renewal shared by every request that
// meets a 401 meanwhile) and repeats the request, and turns failures into the short texts the
// screens show. The transport is fetch in a browser and the host's native HTTP route inside the
// desktop program; both follow the same rules.

export type QueryScalar = string | number | boolean | null | undefined;
export type QueryValue = QueryScalar | readonly QueryScalar[];

export interface ServiceRequest {
  method?: string;
  /** Relative to the base address ("/devices"), or an absolute http(s) address. */
  path: string;
  query?: Record<string, QueryValue>;
  /** Sent as JSON text; a text body is sent unchanged. */
  body?: unknown;
  headers?: Record<string, unknown>;
  /** Time limit in milliseconds; 10 000 by default. */
  timeoutMs?: number;
}

/** What a transport is asked to send. */
export interface TransportRequest {
  method: string;
  url: string;
  headers: Record<string, string>;
  body?: string;
  timeoutMs: number;
}

export interface TransportResponse {
  status: number;
  text: string;
}

/** Sends one request; rejects with a TransportFailure when no response arrives. */
export type Transport = (request: TransportRequest) => Promise<TransportResponse>;

/** No response at all: no connection, a refused address, or the time limit ran out. */
export class TransportFailure extends Error {
  readonly code = 'ERR_NETWORK';
  constructor(message: string) {
    super(message);
    this.name = 'TransportFailure';
  }
}

/** A failed call: an HTTP answer outside 200-299 (status and body), or no answer (status 0). */
export class ServiceError extends Error {
  readonly status: number;
  readonly body: unknown;
  readonly network: boolean;

  constructor(status: number, body: unknown, network: boolean, message: string) {
    super(message);
    this.name = 'ServiceError';
    this.status = status;
    this.body = body;
    this.network = network;
  }
}

/** Where the client gets the session's tokens from (the account store). */
export interface TokenSource {
  /** The current access token, or empty when signed out. */
  accessToken(): string;
  /** Renews the session; resolves to the new access token, or null when it could not. */
  refresh(): Promise<string | null>;
}

export const DEFAULT_TIMEOUT_MS = 10_000;

function isEmpty(value: QueryScalar): boolean {
  return value === undefined || value === null || value === '';
}

/** The address of a request: see the rules at the top of this file. */
export function buildUrl(
  base: string | undefined,
  path: string,
  query?: Record<string, QueryValue>,
): string {
  let url: string;
  if (/^https?:\/\//i.test(path) || !base) {
    url = path;
  } else {
    url = `${base.replace(/\/+$/, '')}/${path.replace(/^\/+/, '')}`;
  }
  if (!query) return url;
  const params = new URLSearchParams();
  for (const [key, value] of Object.entries(query)) {
    if (Array.isArray(value)) {
      for (const item of value as readonly QueryScalar[]) {
        if (!isEmpty(item)) params.append(`${key}[]`, String(item));
      }
    } else if (!isEmpty(value as QueryScalar)) {
      params.append(key, String(value));
    }
  }
  const encoded = params.toString();
  if (!encoded) return url;
  return `${url}${url.includes('?') ? '&' : '?'}${encoded}`;
}

function parseBody(text: string): unknown {
  if (text === '') return text;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return text;
  }
}

/** True for a failed call to the token renewal endpoint itself (never renewed). */
function isRefreshPath(url: string): boolean {
  let path = url.split('?')[0] ?? '';
  path = path.replace(/\/$/, '');
  return path.endsWith('/auth/refresh');
}

export interface ServiceClientOptions {
  /** Read again for every request, so a changed setting applies at once. */
  baseUrl: () => string;
  transport: Transport;
  tokens: TokenSource;
}

export class ServiceClient {
  private renewal: Promise<string | null> | null = null;

  constructor(private readonly options: ServiceClientOptions) {}

  /** Sends a request and resolves to the `data` of the answer's envelope. */
  async request<T = unknown>(request: ServiceRequest): Promise<T> {
    const body = await this.send(request, this.options.tokens.accessToken(), false);
    if (typeof body === 'object' && body !== null && 'data' in body) {
      return (body as { data: T }).data;
    }
    return undefined as T;
  }

  get<T = unknown>(path: string, query?: Record<string, QueryValue>): Promise<T> {
    return this.request<T>({ method: 'GET', path, query });
  }

  post<T = unknown>(path: string, body?: unknown, timeoutMs?: number): Promise<T> {
    return this.request<T>({ method: 'POST', path, body, timeoutMs });
  }

  put<T = unknown>(path: string, body?: unknown): Promise<T> {
    return this.request<T>({ method: 'PUT', path, body });
  }

  delete<T = unknown>(path: string): Promise<T> {
    return this.request<T>({ method: 'DELETE', path });
  }

  private async send(request: ServiceRequest, token: string, repeated: boolean): Promise<unknown> {
    const url = buildUrl(this.options.baseUrl(), request.path, request.query);
    const headers: Record<string, string> = {};
    for (const [name, value] of Object.entries(request.headers ?? {})) {
      if (typeof value === 'string' || typeof value === 'number' || typeof value === 'boolean') {
        headers[name] = String(value);
      }
    }
    if (token) headers['Authorization'] = `Bearer ${token}`;
    let body: string | undefined;
    if (request.body !== undefined) {
      body = typeof request.body === 'string' ? request.body : JSON.stringify(request.body);
      if (!Object.keys(headers).some((h) => h.toLowerCase() === 'content-type')) {
        headers['Content-Type'] = 'application/json';
      }
    }

    let response: TransportResponse;
    try {
      response = await this.options.transport({
        method: (request.method ?? 'GET').toUpperCase(),
        url,
        headers,
        body,
        timeoutMs: request.timeoutMs ?? DEFAULT_TIMEOUT_MS,
      });
    } catch (error) {
      const message = error instanceof Error ? error.message : String(error);
      throw new ServiceError(0, undefined, true, message);
    }

    const parsed = parseBody(response.text);
    if (response.status >= 200 && response.status <= 299) return parsed;
    const failure = new ServiceError(
      response.status,
      parsed,
      false,
      `HTTP ${response.status} for ${request.path}`,
    );
    if (response.status !== 401 || repeated || isRefreshPath(url)) throw failure;

    const renewed = await this.renew();
    if (!renewed) throw failure;
    return this.send(request, renewed, true);
  }

  /**
   * Renews the session's access token for a caller outside this client (the live channel) that
   * found it refused. It joins a renewal already under way: two renewals with one refresh token
   * would have the second refused, which ends the session.
   */
  renewAccessToken(): Promise<string | null> {
    return this.renew();
  }

  /** One renewal at a time: every 401 that arrives while it runs waits for the same one. */
  private renew(): Promise<string | null> {
    this.renewal ??= this.options.tokens
      .refresh()
      .catch(() => null)
      .finally(() => {
        this.renewal = null;
      });
    return this.renewal;
  }
}

/** The text to show for a failed call. */
export function serviceErrorText(error: unknown): string {
  if (error instanceof ServiceError) {
    const body = error.body;
    if (typeof body === 'object' && body !== null && 'message' in body) {
      const message = (body as { message: unknown }).message;
      if (typeof message === 'string' && message) return message;
    }
    if (error.network) return '无法连接服务器';
  }
  return '请求失败，请重试';
}

/** The HTTP status of a failed call; 0 when there is none. */
export function statusOf(error: unknown): number {
  return error instanceof ServiceError ? error.status : 0;
}

/** True when the request failed without any response. */
export function isNetworkFailure(error: unknown): boolean {
  return error instanceof ServiceError && error.network;
}

/** The browser's transport: fetch with an abort on the time limit. */
export function fetchTransport(fetchImpl: typeof fetch = (...a) => fetch(...a)): Transport {
  return async ({ method, url, headers, body, timeoutMs }) => {
    let response: Response;
    try {
      response = await fetchImpl(url, {
        method,
        headers,
        body,
        signal: AbortSignal.timeout(timeoutMs),
      });
    } catch (error) {
      throw new TransportFailure(error instanceof Error ? error.message : String(error));
    }
    let text: string;
    try {
      text = await response.text();
    } catch (error) {
      throw new TransportFailure(error instanceof Error ? error.message : String(error));
    }
    return { status: response.status, text };
  };
}

/** What the host's native HTTP route needs to carry a request. */
export interface HostInvoker {
  invoke(method: string, params?: Record<string, unknown>): Promise<unknown>;
}

/**
 * Inside the desktop host, requests travel through its native HTTP route ("http_fetch"), which
 * keeps the page's own origin rules out of the way and reaches only the service and loopback. A
 * refused or failed request has no response, like a network failure.
 */
export function hostTransport(host: HostInvoker): Transport {
  return async ({ method, url, headers, body, timeoutMs }) => {
    let answer: unknown;
    try {
      answer = await host.invoke('http_fetch', {
        url,
        method,
        headers,
        ...(body === undefined ? {} : { body }),
        timeoutMs,
      });
    } catch (error) {
      const message = `桌面端网络请求失败 (${url}): ${routeFailureDetail(error)}`;
      console.error(message);
      throw new TransportFailure(message);
    }
    const a = answer as { status?: unknown; body?: unknown } | null;
    if (!a || typeof a.status !== 'number') {
      throw new TransportFailure('the native HTTP route gave no status');
    }
    return { status: a.status, text: typeof a.body === 'string' ? a.body : '' };
  };
}

/**
 * What a failed native route carried, for the developer console and the failure's message:
 * an error's message, its cause and its stack; anything else as JSON, or as text when it is not
 * JSON; "Network Error (null)" when it carried nothing.
 */
export function routeFailureDetail(failure: unknown): string {
  if (failure === null || failure === undefined) return 'Network Error (null)';
  if (failure instanceof Error) {
    let detail = failure.message;
    const cause: unknown = failure.cause;
    if (cause !== undefined) {
      detail += ` | cause: ${cause instanceof Error ? cause.message : String(cause)}`;
    }
    if (failure.stack) detail += ` | ${failure.stack}`;
    return detail;
  }
  try {
    const json = JSON.stringify(failure);
    if (json !== undefined) return json;
  } catch {
    // A value JSON cannot carry (a cycle, a BigInt) is shown as text.
  }
  return String(failure);
}
