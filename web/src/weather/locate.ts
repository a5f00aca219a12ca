// Locating the weather city: the device's position first, then the network address as the web
// view sees it, and, inside the desktop host, the address as the host sees it without a proxy
// (a proxy abroad would otherwise place a user in China outside it).
import { nearestCity as coreNearestCity, type WeatherCity } from '../core/weather';
import { hostChannel, type HostChannel } from '../platform/host';
import { ipLocationServiceUrl } from './config';
import { getWithLimit, jsonOf, REQUEST_LIMIT_MS, type FetchLike } from './fetchWithLimit';

export interface Position {
  lat: number;
  lon: number;
}

export type LocateSource = 'gps' | 'ip';

export interface LocateOutcome {
  city: WeatherCity;
  source: LocateSource;
}

export const GPS_OUT_OF_RANGE = 'gps-out-of-range';
export const IP_OUT_OF_RANGE = 'ip-out-of-range';

export interface LocateDeps {
  /** The web view's position service; absent where it has none. */
  geolocation?: Pick<Geolocation, 'getCurrentPosition'>;
  fetch: FetchLike;
  /** The IP location service's address without a trailing "/". */
  ipServiceUrl: string;
  /** The desktop host's channel; null outside a host. */
  host: HostChannel | null;
  nearestCity: (lat: number, lon: number) => WeatherCity | null;
  limitMs: number;
}

export function defaultLocateDeps(): LocateDeps {
  return {
    geolocation: globalThis.navigator?.geolocation,
    fetch: (url, init) => globalThis.fetch(url, init),
    ipServiceUrl: ipLocationServiceUrl(),
    host: hostChannel(),
    nearestCity: coreNearestCity,
    limitMs: REQUEST_LIMIT_MS,
  };
}

const finite = (value: unknown) => (typeof value === 'number' ? value : Number(value));

/** The position of the network address as the IP location service sees the web view. */
export async function ipLocateWeb(
  deps: Pick<LocateDeps, 'fetch' | 'ipServiceUrl' | 'limitMs'>,
): Promise<Position> {
  const answer = await getWithLimit(deps.fetch, `${deps.ipServiceUrl}/`, deps.limitMs);
  if (answer.status < 200 || answer.status > 299) {
    throw new Error(`ip-locate http ${answer.status}`);
  }
  const body = jsonOf(answer.text) as Record<string, unknown> | null | undefined;
  const lat = finite(body?.latitude);
  const lon = finite(body?.longitude);
  if (!body || body.success === false || !Number.isFinite(lat) || !Number.isFinite(lon)) {
    throw new Error('ip-locate payload malformed');
  }
  return { lat, lon };
}

/** The position the desktop host finds for the network address; null outside a host or on failure. */
export async function ipLocateDirect(host: HostChannel | null): Promise<Position | null> {
  if (!host) return null;
  try {
    const answer = await host.invoke('ip_locate_direct');
    const lat = finite(answer?.latitude);
    const lon = finite(answer?.longitude);
    return Number.isFinite(lat) && Number.isFinite(lon) ? { lat, lon } : null;
  } catch {
    return null;
  }
}

/** One high-accuracy position (8 s at most, a fix up to 300 s old accepted); null on any error. */
export function devicePosition(
  geolocation: LocateDeps['geolocation'],
  limitMs: number = REQUEST_LIMIT_MS,
): Promise<Position | null> {
  if (!geolocation || typeof geolocation.getCurrentPosition !== 'function') {
    return Promise.resolve(null);
  }
  return new Promise((resolve) => {
    try {
      geolocation.getCurrentPosition(
        (p) => resolve({ lat: p.coords.latitude, lon: p.coords.longitude }),
        () => resolve(null),
        { enableHighAccuracy: true, timeout: limitMs, maximumAge: 300_000 },
      );
    } catch {
      resolve(null);
    }
  });
}

/**
 * The weather city of this device. Fails with GPS_OUT_OF_RANGE (a position far from every table
 * entry; the network is not asked), IP_OUT_OF_RANGE, or the web IP request's own failure.
 */
export async function locateCity(deps: LocateDeps = defaultLocateDeps()): Promise<LocateOutcome> {
  const position = await devicePosition(deps.geolocation, deps.limitMs);
  if (position) {
    const city = deps.nearestCity(position.lat, position.lon);
    if (!city) throw new Error(GPS_OUT_OF_RANGE);
    return { city, source: 'gps' };
  }
  const web = await ipLocateWeb(deps);
  let city = deps.nearestCity(web.lat, web.lon);
  if (!city) {
    const direct = await ipLocateDirect(deps.host);
    if (direct) city = deps.nearestCity(direct.lat, direct.lon);
  }
  if (!city) throw new Error(IP_OUT_OF_RANGE);
  return { city, source: 'ip' };
}
