// A GET with the 8-second limit both services get, the body included: aborted when the limit
// passes, where the platform can abort a request; without a limit otherwise.
export const REQUEST_LIMIT_MS = 8_000;

export type FetchLike = (url: string, init?: RequestInit) => Promise<Response>;

export interface Answer {
  status: number;
  text: string;
}

export async function getWithLimit(
  fetchImpl: FetchLike,
  url: string,
  limitMs: number = REQUEST_LIMIT_MS,
): Promise<Answer> {
  if (typeof AbortController !== 'function') {
    const response = await fetchImpl(url);
    return { status: response.status, text: await response.text() };
  }
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), limitMs);
  try {
    const response = await fetchImpl(url, { signal: controller.signal });
    return { status: response.status, text: await response.text() };
  } finally {
    clearTimeout(timer);
  }
}

/** The body as JSON, or undefined when it is not JSON. */
export function jsonOf(text: string): unknown {
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}
