// The share picture's layout, read back from a recording surface: what is drawn where, in which
// font and colour, for each template; the title's shortening; the photo's cover placement; the
// rendering at twice the unit size; and the proposed file name.
import { describe, expect, it } from 'vitest';
import {
  coverPlacement,
  drawShareImage,
  fitTitle,
  renderSharePicture,
  shareFileName,
  type ShareCard,
  type SharePhoto,
  type ShareTemplateId,
} from './shareImage';
import { FAKE_PNG, fakeCanvas, plain, recordingSurface, type DrawCall } from './testShareSurface';

const CARD: ShareCard = {
  title: '高考',
  category: { label: '考试', icon: '📚', color: '#3b82f6' },
  hitDate: '2026-06-07',
  days: 123,
  subText: '还有 123 天',
};

const SANS = [
  'system-ui',
  '"PingFang SC"',
  '"Hiragino Sans GB"',
  '"Microsoft YaHei"',
  'sans-serif',
];
const MONO = ['ui-monospace', '"SF Mono"', 'Menlo', 'Consolas', 'monospace'];

/** "600 52px a, b" → weight, size and the family list. */
function fontParts(font: string) {
  const parts = /^(?:(\d+) )?(\d+)px (.+)$/.exec(font);
  if (!parts) throw new Error(`unexpected font "${font}"`);
  return {
    weight: parts[1] ? Number(parts[1]) : 400,
    size: Number(parts[2]),
    families: parts[3]!.split(/,\s*/),
  };
}

const DARK = {
  title: '#ffffff',
  secondary: 'rgba(255,255,255,0.85)',
  number: '#ffffff',
  faint: 'rgba(255,255,255,0.62)',
};
const LIGHT = { title: '#1e293b', secondary: '#475569', number: '#0f766e', faint: '#94a3b8' };

/** The element table: content, weight, size, family list, colour role, y. */
const ELEMENTS = [
  ['📚', 400, 128, 'sans', 'title', 236],
  ['考试', 600, 34, 'sans', 'secondary', 356],
  ['高考', 600, 52, 'sans', 'title', 470],
  ['123', 700, 260, 'mono', 'number', 800],
  ['还有 123 天', 600, 44, 'sans', 'number', 995],
  ['2026-06-07', 500, 34, 'mono', 'faint', 1065],
  ['Tessaly', 500, 28, 'sans', 'faint', 1260],
] as const;

const PHOTO_IMAGE = { photo: 'landscape' } as unknown as CanvasImageSource;
const LANDSCAPE: SharePhoto = { image: PHOTO_IMAGE, width: 2000, height: 1000 };
const FULL = [0, 0, 1080, 1350];
const GRADIENT = {
  from: [0, 0],
  to: [1080, 1350],
  stops: [
    [0, '#0f766e'],
    [0.55, '#0d9488'],
    [1, '#14b8a6'],
  ],
};

const background = (calls: DrawCall[]) =>
  calls
    .slice(
      0,
      calls.findIndex((c) => c.op === 'fillText'),
    )
    .map((c) => ({ op: c.op, args: c.args, fill: plain(c.fillStyle) }));

describe('drawShareImage', () => {
  it.each<[string, ShareTemplateId, SharePhoto | null, unknown[], typeof DARK]>([
    ['gradient', 'gradient', null, [{ op: 'fillRect', args: FULL, fill: GRADIENT }], DARK],
    ['plain', 'plain', null, [{ op: 'fillRect', args: FULL, fill: '#f8fafc' }], LIGHT],
    [
      'photo with a landscape photo',
      'photo',
      LANDSCAPE,
      [
        // Scaled by 1350 / 1000 to 2700 × 1350: 810 cut on each side.
        { op: 'drawImage', args: [PHOTO_IMAGE, -810, 0, 2700, 1350], fill: expect.anything() },
        { op: 'fillRect', args: FULL, fill: 'rgba(0,0,0,0.4)' },
      ],
      DARK,
    ],
    [
      'photo without a photo, drawn as plain',
      'photo',
      null,
      [{ op: 'fillRect', args: FULL, fill: '#f8fafc' }],
      LIGHT,
    ],
  ])(
    '%s: background, then every element centred with its font and colour',
    (_, template, photo, want, scheme) => {
      const r = recordingSurface();
      drawShareImage(r.surface, CARD, template, photo);
      expect(background(r.calls)).toEqual(want);

      const texts = r.texts();
      expect(texts.map((t) => t.text)).toEqual(ELEMENTS.map((e) => e[0]));
      ELEMENTS.forEach(([content, weight, size, family, role, y], i) => {
        const drawn = texts[i]!;
        const font = fontParts(drawn.font);
        expect({ content, x: drawn.x, y: drawn.y, fill: drawn.fill }).toEqual({
          content,
          x: 540,
          y,
          fill: scheme[role as keyof typeof scheme],
        });
        expect([font.weight, font.size]).toEqual([weight, size]);
        if (i === 0) {
          // The category emoji: the colour emoji fonts before the sans list.
          expect(font.families).toContain('"Noto Color Emoji"');
          expect(font.families.slice(-SANS.length)).toEqual(SANS);
          expect(font.families.indexOf('"Noto Color Emoji"')).toBeLessThan(
            font.families.indexOf('system-ui'),
          );
        } else {
          expect(font.families).toEqual(family === 'sans' ? SANS : MONO);
        }
      });
      const textCalls = r.calls.filter((c) => c.op === 'fillText');
      expect(new Set(textCalls.map((c) => `${c.textAlign}/${c.textBaseline}`))).toEqual(
        new Set(['center/middle']),
      );
    },
  );

  it('draws the accent bar in the category colour between the title and the day number', () => {
    const r = recordingSurface();
    drawShareImage(r.surface, CARD, 'plain');
    const ops = r.calls.map((c) => c.op);
    const bar = ops.indexOf('roundRect');
    expect(r.calls[bar]!.args).toEqual([480, 540, 120, 8, 4]);
    expect(ops[bar + 1]).toBe('fill');
    expect(r.calls[bar + 1]!.fillStyle).toBe('#3b82f6');
    const at = (text: string) =>
      r.calls.findIndex((c) => c.op === 'fillText' && c.args[0] === text);
    expect([at('高考') < bar, bar < at('123')]).toEqual([true, true]);
  });

  it('traces the bar with arcs on a surface without roundRect', () => {
    const r = recordingSurface();
    const traced: unknown[][] = [];
    const surface = Object.assign(r.surface, {
      roundRect: undefined,
      moveTo: (...a: unknown[]) => traced.push(['moveTo', ...a]),
      arcTo: (...a: unknown[]) => traced.push(['arcTo', ...a]),
    });
    drawShareImage(surface, CARD, 'gradient');
    expect(traced).toEqual([
      ['moveTo', 484, 540],
      ['arcTo', 600, 540, 600, 548, 4],
      ['arcTo', 600, 548, 480, 548, 4],
      ['arcTo', 480, 548, 480, 540, 4],
      ['arcTo', 480, 540, 600, 540, 4],
    ]);
    expect(r.calls.find((c) => c.op === 'fill')?.fillStyle).toBe('#3b82f6');
  });

  it('shows a count-up card and a card due today as the card data says', () => {
    const r = recordingSurface();
    drawShareImage(
      r.surface,
      { ...CARD, days: 1, subText: '第 1 天', hitDate: '2025-03-13' },
      'gradient',
    );
    drawShareImage(r.surface, { ...CARD, days: 0, subText: '就是今天！' }, 'gradient');
    const shown = r.texts().filter((t) => t.y === 800 || t.y === 995 || t.y === 1065);
    expect(shown.map((t) => t.text)).toEqual([
      '1',
      '第 1 天',
      '2025-03-13',
      '0',
      '就是今天！',
      '2026-06-07',
    ]);
  });
});

describe('fitTitle', () => {
  const FORTY = '春节回家团圆饭一二三四五六七八九十甲乙丙丁戊己庚辛壬癸子丑寅卯辰巳午未申酉戌亥天';

  it('shortens a 40-character title with "…" to the longest start that fits 920 units', () => {
    expect(Array.from(FORTY)).toHaveLength(40);
    const r = recordingSurface();
    drawShareImage(r.surface, { ...CARD, title: FORTY }, 'gradient');
    const drawn = r.texts().find((t) => t.y === 470)!.text;
    // 52 units a character: 16 characters and "…" take 884, 17 and "…" would take 936.
    expect(drawn).toBe(`${FORTY.slice(0, 16)}…`);
  });

  it.each([
    ['fits exactly', 46, 'x'.repeat(20), 'x'.repeat(20)],
    ['one over', 46, 'x'.repeat(21), `${'x'.repeat(19)}…`],
    ['short', 52, '生日', '生日'],
    ['one character left however wide', 1000, '一二三', '一…'],
    ['characters outside the basic plane stay whole', 52, '🎂'.repeat(40), `${'🎂'.repeat(16)}…`],
  ])('%s', (_, perChar, title, want) => {
    const { surface } = recordingSurface((text) => Array.from(text).length * perChar);
    expect(fitTitle(surface, title)).toBe(want);
  });
});

describe('coverPlacement', () => {
  it.each([
    [
      'landscape: left and right cut equally',
      2000,
      1000,
      { x: -810, y: 0, width: 2700, height: 1350 },
    ],
    [
      'portrait: top and bottom cut equally',
      1000,
      2000,
      { x: 0, y: -405, width: 1080, height: 2160 },
    ],
    ['same shape, smaller: scaled up exactly', 540, 675, { x: 0, y: 0, width: 1080, height: 1350 }],
  ])('%s', (_, width, height, want) => {
    const at = coverPlacement(width, height);
    expect(at).toEqual(want);
    expect(-at.x).toBeCloseTo(at.x + at.width - 1080);
    expect(-at.y).toBeCloseTo(at.y + at.height - 1350);
  });
});

describe('renderSharePicture', () => {
  it('draws at twice the unit size and answers the PNG as a data URL and bytes', () => {
    const r = recordingSurface();
    const canvas = fakeCanvas(r.surface);
    const picture = renderSharePicture({ createCanvas: () => canvas }, CARD, 'gradient', null);
    expect([canvas.width, canvas.height]).toEqual([2160, 2700]);
    expect(r.calls[0]).toMatchObject({ op: 'scale', args: [2, 2] });
    expect(r.texts()).toHaveLength(7);
    expect(picture?.bytes).toEqual(FAKE_PNG);
    expect(picture?.dataUrl.startsWith('data:image/png;base64,')).toBe(true);
  });

  it.each([
    ['no drawing surface', () => fakeCanvas(null)],
    [
      'an encoder that gives no PNG',
      () => ({ ...fakeCanvas(recordingSurface().surface), toDataURL: () => 'data:,' }),
    ],
    [
      'a failing surface',
      () =>
        fakeCanvas({
          ...recordingSurface().surface,
          scale: () => {
            throw new Error('lost context');
          },
        }),
    ],
  ])('gives null for %s', (_, createCanvas) => {
    expect(renderSharePicture({ createCanvas }, CARD, 'plain', null)).toBeNull();
  });
});

describe('shareFileName', () => {
  const DAY = '2026-06-07';
  it.each([
    ['a plain title', '高考', 'Tessaly-高考-2026-06-07.png'],
    ['blanks and slashes only', ' / // \\ ', 'Tessaly-倒数日-2026-06-07.png'],
    ['empty', '', 'Tessaly-倒数日-2026-06-07.png'],
    ['each run of unsafe characters one "_"', '考研 / 上岸!', 'Tessaly-考研_上岸!-2026-06-07.png'],
    [
      'every unsafe character',
      'a\\b/c:d*e?f"g<h>i|j\tk\nl',
      'Tessaly-a_b_c_d_e_f_g_h_i_j_k_l-2026-06-07.png',
    ],
    ['leading and trailing blanks', '  妈妈生日  ', 'Tessaly-_妈妈生日_-2026-06-07.png'],
    [
      'cut to 30 characters',
      '一二三四五六七八九十'.repeat(4),
      `Tessaly-${'一二三四五六七八九十'.repeat(3)}-2026-06-07.png`,
    ],
    ['cut after cleaning', `${'x'.repeat(29)} / yz`, `Tessaly-${'x'.repeat(29)}_-2026-06-07.png`],
    ['cut by whole characters', '🎂'.repeat(35), `Tessaly-${'🎂'.repeat(30)}-2026-06-07.png`],
  ])('%s', (_, title, want) => {
    expect(shareFileName(title, DAY)).toBe(want);
  });
});
