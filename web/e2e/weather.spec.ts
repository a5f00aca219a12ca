// Weather on the narrow layout, against local stand-ins of the IP location service and the weather
// forecast service (never the real ones): the page is pointed at them through its settings
// storage. Locating by network address, a picked district, the temperature in the day heading,
// the locating failures and switching the weather off.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import { expect, test, type BrowserContext, type Page } from '@playwright/test';
import { withSavedSession } from './support/session';

type Handler = (req: IncomingMessage, res: ServerResponse) => void;

/** A local HTTP stand-in whose answer the test swaps; it counts the requests it got. */
class StandIn {
  requests: string[] = [];
  handler: Handler = (_, res) => res.writeHead(500).end();
  private server: Server = createServer((req, res) => {
    this.requests.push(req.url ?? '');
    // The page's own origin differs: the service answers cross-origin requests, as the real ones do.
    res.setHeader('Access-Control-Allow-Origin', '*');
    this.handler(req, res);
  });

  async start(): Promise<string> {
    await new Promise<void>((done) => this.server.listen(0, '127.0.0.1', done));
    return `http://127.0.0.1:${(this.server.address() as AddressInfo).port}`;
  }

  answer(status: number, body: unknown) {
    this.handler = (_, res) =>
      res
        .writeHead(status, { 'Content-Type': 'application/json' })
        .end(typeof body === 'string' ? body : JSON.stringify(body));
  }

  /** Holds every request open without an answer. */
  hang() {
    this.handler = () => {};
  }

  stop(): Promise<void> {
    this.server.closeAllConnections();
    return new Promise((done) => this.server.close(() => done()));
  }
}

const ip = new StandIn();
const weather = new StandIn();
let ipUrl = '';
let weatherUrl = '';

const SHANGHAI_IP = { success: true, latitude: 31.2222, longitude: 121.4581, country_code: 'CN' };
const TOKYO = { latitude: 35.6895, longitude: 139.6917 };
const FORECAST = (temp: number) => ({
  current: { temperature_2m: temp, weather_code: 1 },
  daily: {
    temperature_2m_max: [20, 24.6, 22],
    temperature_2m_min: [10, 15.5, 12],
    weather_code: [1, 61, 3],
  },
});

test.beforeAll(async () => {
  ipUrl = await ip.start();
  weatherUrl = await weather.start();
});
test.afterAll(async () => {
  await ip.stop();
  await weather.stop();
});
test.beforeEach(() => {
  ip.requests = [];
  weather.requests = [];
  ip.answer(200, SHANGHAI_IP);
  weather.answer(200, FORECAST(18.4));
});

async function phonePage(
  browser: import('@playwright/test').Browser,
  geolocation?: { latitude: number; longitude: number },
): Promise<{ context: BrowserContext; page: Page }> {
  const context = await browser.newContext({
    viewport: { width: 400, height: 800 },
    hasTouch: true,
    ...(geolocation ? { geolocation, permissions: ['geolocation'] } : {}),
  });
  const page = await context.newPage();
  await page.addInitScript(
    ({ ipAddress, weatherAddress }) => {
      localStorage.setItem('calendar.weather.ipLocationUrl', ipAddress);
      localStorage.setItem('calendar.weather.forecastUrl', weatherAddress);
      if (!localStorage.getItem('calendar.displaySettings')) {
        localStorage.setItem('calendar.displaySettings', JSON.stringify({ showWeather: true }));
      }
    },
    { ipAddress: ipUrl, weatherAddress: weatherUrl },
  );
  await withSavedSession(page);
  return { context, page };
}

/** Opens the dialog "天气" from the day heading's "设置天气". */
async function openDialog(page: Page) {
  await page.goto('/');
  const card = page.locator('.day-agenda__weather');
  await card.getByRole('button', { name: '设置天气' }).click();
  const dialog = page.getByRole('dialog', { name: '天气' });
  await expect(dialog).toBeVisible();
  return dialog;
}

test('locate by network address, pick a district, see its temperature, switch weather off', async ({
  browser,
}) => {
  test.setTimeout(90_000);
  const { context, page } = await phonePage(browser);
  const dialog = await openDialog(page);

  await dialog.getByRole('button', { name: '自动定位城市' }).click();
  await expect(dialog.getByRole('status')).toHaveText('已定位（网络，市级）：上海市·静安区');
  expect(ip.requests).toEqual(['/']);

  // The located city's weather in the day heading.
  await dialog.getByRole('button', { name: '关闭' }).first().click();
  const card = page.locator('.day-agenda__weather');
  await expect(card.getByRole('button')).toHaveText('18°上海市·静安区 · 明 25°↙16°');
  await expect(card.getByRole('button')).toHaveAttribute('title', '现在 晴间多云 18°C · 明天 雨');
  expect(weather.requests[0]).toBe(
    '/v1/forecast?latitude=31.229003&longitude=121.448224&current=temperature_2m,weather_code' +
      '&daily=temperature_2m_max,temperature_2m_min,weather_code&timezone=auto&forecast_days=4',
  );

  // A picked district replaces it; its own weather shows.
  weather.answer(200, FORECAST(27.5));
  await card.getByRole('button').click();
  const again = page.getByRole('dialog', { name: '天气' });
  await again.getByRole('button', { name: '上海市·静安区', exact: true }).click();
  await again.getByRole('button', { name: '广东省' }).click();
  await again.getByRole('button', { name: '广州市' }).click();
  await again.getByRole('button', { name: '天河区' }).click();
  await expect(again.locator('.weather-dialog__city-name')).toHaveText('天河区');
  await again.getByRole('button', { name: '关闭' }).first().click();
  await expect(card.getByRole('button')).toHaveText('28°天河区 · 明 25°↙16°');
  const stored = await page.evaluate(() => localStorage.getItem('calendar.displaySettings'));
  expect(JSON.parse(stored!).weatherCity.name).toBe('天河区');

  // Weather off: the card empties, and stays empty after a reload.
  await card.getByRole('button').click();
  await page
    .getByRole('dialog', { name: '天气' })
    .getByRole('switch', { name: '显示天气' })
    .click();
  await page
    .getByRole('dialog', { name: '天气' })
    .getByRole('button', { name: '关闭' })
    .first()
    .click();
  await expect(card.getByRole('button')).toHaveCount(0);
  await page.reload();
  await expect(page.locator('.day-agenda__heading')).toBeVisible();
  await expect(card.getByRole('button')).toHaveCount(0);
  await context.close();
});

test('locating failures end in their red messages and keep the city', async ({ browser }) => {
  test.setTimeout(90_000);
  const { context, page } = await phonePage(browser);
  await page.clock.install();
  const dialog = await openDialog(page);
  const locate = dialog.getByRole('button', { name: '自动定位城市' });
  const FAILED = '定位失败（GPS 与网络定位均不可用），请手动选择城市';

  ip.answer(500, { success: false });
  await locate.click();
  await expect(dialog.getByRole('alert')).toHaveText(FAILED);

  ip.answer(200, '<html>not json</html>');
  await locate.click();
  await expect(dialog.getByRole('alert')).toHaveText(FAILED);

  ip.answer(200, { success: true, ...TOKYO, country_code: 'JP' });
  await locate.click();
  await expect(dialog.getByRole('alert')).toHaveText('网络定位的 IP 不在国内，请手动选择城市');

  // A service that never answers: the request gives up at the 8-second limit.
  ip.hang();
  await locate.click();
  await expect(dialog.getByRole('button', { name: '定位中…' })).toBeDisabled();
  await expect.poll(() => ip.requests.length).toBe(4);
  await page.clock.fastForward(8_100);
  await expect(dialog.getByRole('alert')).toHaveText(FAILED);
  await expect(dialog.getByRole('button', { name: '自动定位城市' })).toBeEnabled();

  await expect(dialog.locator('.weather-dialog__city')).toHaveCount(0);
  await context.close();
});

test('a satellite position abroad is out of range and the network is not asked', async ({
  browser,
}) => {
  const { context, page } = await phonePage(browser, TOKYO);
  const dialog = await openDialog(page);
  await dialog.getByRole('button', { name: '自动定位城市' }).click();
  await expect(dialog.getByRole('alert')).toHaveText(
    '定位成功但不在内置城市覆盖范围内（境外？），请手动选择',
  );
  expect(ip.requests).toEqual([]);
  await context.close();
});

test('a service failure shows the older cached answer marked "·缓存"', async ({ browser }) => {
  const { context, page } = await phonePage(browser);
  const city = { name: '天河区', lat: 23.124807, lon: 113.361575 };
  await page.addInitScript(
    ({ c, at }) => {
      localStorage.setItem(
        'calendar.displaySettings',
        JSON.stringify({ showWeather: true, weatherCity: c }),
      );
      localStorage.setItem(
        'calendar.weather.cache.23.12,113.36',
        JSON.stringify({
          data: { temp: 9, code: 3, tomorrowMax: 12, tomorrowMin: 6, tomorrowCode: 3 },
          fetchedAt: at,
        }),
      );
    },
    { c: city, at: Date.now() - 2 * 3_600_000 },
  );
  weather.answer(500, 'unavailable');
  await page.goto('/');
  const card = page.locator('.day-agenda__weather');
  await expect(card.getByRole('button')).toHaveText('9°天河区 · 明 12°↙6°·缓存');
  expect(weather.requests).toHaveLength(1);
  await context.close();
});
