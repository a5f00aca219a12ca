// The countdown share picture drawn by real Chromium: the PNG decodes to 2160 × 2700 pixels, the
// accent bar and the background show their colours where the layout puts them, a landscape photo
// is cut equally on both sides, and the category emoji comes out in colour.
import { expect, test, type Page } from '@playwright/test';
import type { ShareCard, ShareTemplateId } from '../src/countdowns/shareImage';
import { injectModule } from './support/bundle';

type ShareModule = typeof import('../src/countdowns/shareImage');

declare global {
  interface Window {
    TessalyShare: ShareModule;
  }
}

async function injectShareImage(page: Page) {
  await injectModule(page, 'src/countdowns/shareImage.ts', 'TessalyShare');
}

const CARD: ShareCard = {
  title: '高考加油',
  category: { label: '考试', icon: '📚', color: '#3b82f6' },
  hitDate: '2026-06-07',
  days: 123,
  subText: '还有 123 天',
};

type Rgb = [number, number, number];

interface Drawn {
  signature: number[];
  width: number;
  height: number;
  /** Colours at the named device pixels. */
  at: Record<string, Rgb>;
  /** Pixels of the category mark's box that are strongly coloured (far from any grey). */
  colouredInMark: number;
}

/**
 * Renders the card in the page, then decodes the PNG bytes the save would write and reads pixels
 * of the decoded image. A photo, when asked for, is 400 × 200: left half red, right half blue.
 */
function draw(page: Page, template: ShareTemplateId, withPhoto = false): Promise<Drawn> {
  return page.evaluate(
    async ({ card, template, withPhoto }) => {
      const share = window.TessalyShare;
      let photo = null;
      if (withPhoto) {
        const source = document.createElement('canvas');
        source.width = 400;
        source.height = 200;
        const c = source.getContext('2d')!;
        c.fillStyle = '#ff0000';
        c.fillRect(0, 0, 200, 200);
        c.fillStyle = '#0000ff';
        c.fillRect(200, 0, 200, 200);
        photo = { image: source, width: 400, height: 200 };
      }
      const picture = share.renderSharePicture(
        share.browserShareEnvironment,
        card,
        template,
        photo,
      );
      if (!picture) throw new Error('no picture');
      const bitmap = await createImageBitmap(new Blob([picture.bytes], { type: 'image/png' }));
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const context = canvas.getContext('2d')!;
      context.drawImage(bitmap, 0, 0);
      const pixel = (x: number, y: number): [number, number, number] => {
        const d = context.getImageData(x, y, 1, 1).data;
        return [d[0]!, d[1]!, d[2]!];
      };
      // The emoji is 128 units tall around (540, 236): 256 device pixels around (1080, 472).
      const mark = context.getImageData(1080 - 128, 472 - 128, 256, 256).data;
      let colouredInMark = 0;
      for (let i = 0; i < mark.length; i += 4) {
        const [r, g, b] = [mark[i]!, mark[i + 1]!, mark[i + 2]!];
        if (Math.max(r, g, b) - Math.min(r, g, b) > 90) colouredInMark++;
      }
      return {
        signature: Array.from(picture.bytes.subarray(0, 8)),
        width: bitmap.width,
        height: bitmap.height,
        at: {
          bar: pixel(540 * 2, 544 * 2),
          topLeft: pixel(4, 4),
          bottomRight: pixel(2160 - 5, 2700 - 5),
          leftOfCentre: pixel(540 * 2 - 20, 1200 * 2),
          rightOfCentre: pixel(540 * 2 + 20, 1200 * 2),
        },
        colouredInMark,
      };
    },
    { card: CARD, template, withPhoto },
  );
}

function expectColour(actual: Rgb | undefined, want: Rgb, tolerance = 3) {
  expect(actual).toBeDefined();
  actual!.forEach((channel, i) => {
    expect(
      Math.abs(channel - want[i]!),
      `${actual!.join(',')} against ${want.join(',')}`,
    ).toBeLessThanOrEqual(tolerance);
  });
}

const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
const BAR: Rgb = [0x3b, 0x82, 0xf6];

test.describe('countdown share picture', () => {
  test.beforeEach(async ({ page }) => {
    await page.goto('/');
    await injectShareImage(page);
  });

  const templates: [string, ShareTemplateId, boolean, Rgb, Rgb][] = [
    // Gradient from #0f766e at the top-left corner to #14b8a6 at the bottom-right one.
    ['gradient', 'gradient', false, [0x0f, 0x76, 0x6e], [0x14, 0xb8, 0xa6]],
    ['plain', 'plain', false, [0xf8, 0xfa, 0xfc], [0xf8, 0xfa, 0xfc]],
    // Red and blue under a 0.4 black layer.
    ['photo', 'photo', true, [153, 0, 0], [0, 0, 153]],
    ['photo without a photo', 'photo', false, [0xf8, 0xfa, 0xfc], [0xf8, 0xfa, 0xfc]],
  ];

  for (const [name, template, withPhoto, topLeft, bottomRight] of templates) {
    test(`${name}: a 2160 × 2700 PNG with the bar and the background in place`, async ({
      page,
    }) => {
      const drawn = await draw(page, template, withPhoto);
      expect(drawn.signature).toEqual(PNG_SIGNATURE);
      expect([drawn.width, drawn.height]).toEqual([2160, 2700]);
      expectColour(drawn.at.bar, BAR);
      expectColour(drawn.at.topLeft, topLeft);
      expectColour(drawn.at.bottomRight, bottomRight);
    });
  }

  test('the category emoji is drawn in colour', async ({ page }) => {
    // On the plain template the background and every text colour are greys or nearly, so strongly
    // coloured pixels in the mark's box come only from a colour emoji font.
    const drawn = await draw(page, 'plain');
    expect(drawn.colouredInMark).toBeGreaterThan(2000);
  });

  test('a landscape photo is cut equally left and right: its middle lands on the centre', async ({
    page,
  }) => {
    const drawn = await draw(page, 'photo', true);
    expectColour(drawn.at.leftOfCentre, [153, 0, 0]);
    expectColour(drawn.at.rightOfCentre, [0, 0, 153]);
  });
});
