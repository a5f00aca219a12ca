import { expect, test } from '@playwright/test';

test('the served page runs the wasm core and reads the service', async ({ page }) => {
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto('/');
  await expect(page.getByTestId('core-version')).toHaveText(/^\d+\.\d+\.\d+$/);
  // The date key the core computes must be today's, as the browser sees the day.
  const today = await page.evaluate(() => {
    const d = new Date();
    const pad = (n: number) => String(n).padStart(2, '0');
    return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
  });
  await expect(page.getByTestId('today')).toHaveText(today);
  await expect(page.getByTestId('sync-interval')).toHaveText('10 秒');
  await expect(page.getByTestId('service-offline')).toHaveCount(0);
  expect(errors).toEqual([]);
});

test('a route of the interface loads the page too', async ({ page }) => {
  await page.goto('/notes');
  await expect(page.getByTestId('core-version')).not.toBeEmpty();
});

test('the API answers unknown paths with a JSON error', async ({ request }) => {
  const response = await request.get('/api/v1/no-such-thing');
  expect(response.status()).toBe(404);
  expect(await response.json()).toMatchObject({ error_code: 'not_found', data: null });
});
