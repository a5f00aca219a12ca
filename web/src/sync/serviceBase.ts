// Where the account service is. The address is a build setting (VITE_TESSALY_SERVICE_URL, ending
// in /api/v1). Without one, a page that the service itself serves (or the dev server, which
// forwards /api) talks to its own origin, and the desktop host's page, which comes from its own
// scheme, talks to the service's default local address (product.json's serviceUrl).
import { PRODUCT_SERVICE_URL } from '../platform/product';

export const DEFAULT_SERVICE_URL = PRODUCT_SERVICE_URL;

export function serviceBaseUrl(
  buildSetting: string | undefined = import.meta.env.VITE_TESSALY_SERVICE_URL as string | undefined,
  location: Pick<Location, 'protocol' | 'origin'> | undefined = globalThis.location,
): string {
  const configured = buildSetting?.trim();
  if (configured) return configured.replace(/\/+$/, '');
  if (location && (location.protocol === 'http:' || location.protocol === 'https:')) {
    return `${location.origin}/api/v1`;
  }
  return DEFAULT_SERVICE_URL;
}
