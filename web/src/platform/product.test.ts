import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { DEFAULT_SERVICE_URL } from '../sync/serviceBase';
import { PRODUCT_SERVICE_URL, PRODUCT_VERSION } from './product';

const product = JSON.parse(
  readFileSync(new URL('../../../product.json', import.meta.url), 'utf8'),
) as Record<string, unknown>;

describe('product.json', () => {
  it('gives the build its version and the service default address', () => {
    expect(PRODUCT_VERSION).toBe(product['version']);
    expect(PRODUCT_SERVICE_URL).toBe(product['serviceUrl']);
    expect(DEFAULT_SERVICE_URL).toBe(product['serviceUrl']);
  });

  it('holds a version of three numbers and an absolute service address ending in /api/v1', () => {
    expect(product['version']).toMatch(/^\d+\.\d+\.\d+$/);
    const url = new URL(String(product['serviceUrl']));
    expect(['http:', 'https:']).toContain(url.protocol);
    expect(url.pathname).toBe('/api/v1');
  });

  it('is the only place of the version: the web package names none', () => {
    const pkg = JSON.parse(
      readFileSync(new URL('../../package.json', import.meta.url), 'utf8'),
    ) as Record<string, unknown>;
    expect(pkg).not.toHaveProperty('version');
  });
});
