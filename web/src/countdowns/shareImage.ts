// The countdown share picture: a portrait card of 1080 × 1350 units showing one countdown day's
// category, title, day count and hit date. The drawing works on any 2D surface, so the layout is
// checked against a recording surface and drawn for real on a canvas at twice the unit size.
// Every text is centred on x = 540 and on its own y; the numbers below are the layout itself.

export const SHARE_WIDTH = 1080;
export const SHARE_HEIGHT = 1350;
/** Device pixels per unit of the saved bitmap (2160 × 2700). */
export const SHARE_PIXEL_RATIO = 2;
const CENTRE_X = SHARE_WIDTH / 2;
const TITLE_MAX_WIDTH = 920;
const ELLIPSIS = '…';

export type ShareTemplateId = 'gradient' | 'plain' | 'photo';

/** In the order the switch offers them; "gradient" is the first choice. */
export const SHARE_TEMPLATES: readonly { id: ShareTemplateId; label: string }[] = [
  { id: 'gradient', label: '深色' },
  { id: 'plain', label: '浅色' },
  { id: 'photo', label: '照片' },
];

/** What the picture shows of a countdown card (the core's card data has these members). */
export interface ShareCard {
  title: string;
  category: { label: string; icon: string; color: string };
  hitDate: string;
  days: number;
  subText: string;
}

/** A decoded photo and its size in pixels. */
export interface SharePhoto {
  image: CanvasImageSource;
  width: number;
  height: number;
}

/** The part of a canvas 2D context the drawing uses. */
export type ShareSurface = Pick<
  CanvasRenderingContext2D,
  | 'fillStyle'
  | 'font'
  | 'textAlign'
  | 'textBaseline'
  | 'fillRect'
  | 'fillText'
  | 'measureText'
  | 'createLinearGradient'
  | 'drawImage'
  | 'beginPath'
  | 'moveTo'
  | 'arcTo'
  | 'closePath'
  | 'fill'
  | 'scale'
> & {
  // Older engines lack it; the bar is then traced with arcs.
  roundRect?: CanvasRenderingContext2D['roundRect'];
};

const SANS = 'system-ui, "PingFang SC", "Hiragino Sans GB", "Microsoft YaHei", sans-serif';
const MONO = 'ui-monospace, "SF Mono", Menlo, Consolas, monospace';
// The colour emoji fonts come first: a text font with a black-and-white emoji glyph would
// otherwise win, and they hold no glyphs a category mark does not use.
const EMOJI = `"Apple Color Emoji", "Segoe UI Emoji", "Noto Color Emoji", ${SANS}`;

interface Scheme {
  title: string;
  secondary: string;
  number: string;
  faint: string;
}

const DARK: Scheme = {
  title: '#ffffff',
  secondary: 'rgba(255,255,255,0.85)',
  number: '#ffffff',
  faint: 'rgba(255,255,255,0.62)',
};

const LIGHT: Scheme = {
  title: '#1e293b',
  secondary: '#475569',
  number: '#0f766e',
  faint: '#94a3b8',
};

const PLAIN_BACKGROUND = '#f8fafc';
const GRADIENT_STOPS: readonly [number, string][] = [
  [0, '#0f766e'],
  [0.55, '#0d9488'],
  [1, '#14b8a6'],
];
const PHOTO_SHADE = 'rgba(0,0,0,0.4)';

const BAR = { x: 480, y: 540, width: 120, height: 8, radius: 4 };

/** Where a photo lands when scaled to cover the whole picture, centred, the overflow cut. */
export function coverPlacement(
  width: number,
  height: number,
): { x: number; y: number; width: number; height: number } {
  const factor = Math.max(SHARE_WIDTH / width, SHARE_HEIGHT / height);
  const w = width * factor;
  const h = height * factor;
  return { x: (SHARE_WIDTH - w) / 2, y: (SHARE_HEIGHT - h) / 2, width: w, height: h };
}

/**
 * The title as drawn: unchanged when it fits `maxWidth` at the surface's current font, else cut
 * at its end until the rest with "…" fits, keeping at least one character.
 */
export function fitTitle(
  surface: Pick<ShareSurface, 'measureText'>,
  title: string,
  maxWidth = TITLE_MAX_WIDTH,
): string {
  if (surface.measureText(title).width <= maxWidth) return title;
  // By code point, so a character outside the basic plane is never split in half.
  const chars = Array.from(title);
  while (chars.length > 1 && surface.measureText(chars.join('') + ELLIPSIS).width > maxWidth) {
    chars.pop();
  }
  return chars.join('') + ELLIPSIS;
}

function paintBackground(
  surface: ShareSurface,
  template: ShareTemplateId,
  photo: SharePhoto | null,
): Scheme {
  if (template === 'gradient') {
    const gradient = surface.createLinearGradient(0, 0, SHARE_WIDTH, SHARE_HEIGHT);
    for (const [offset, color] of GRADIENT_STOPS) gradient.addColorStop(offset, color);
    surface.fillStyle = gradient;
    surface.fillRect(0, 0, SHARE_WIDTH, SHARE_HEIGHT);
    return DARK;
  }
  if (template === 'photo' && photo) {
    const at = coverPlacement(photo.width, photo.height);
    surface.drawImage(photo.image, at.x, at.y, at.width, at.height);
    surface.fillStyle = PHOTO_SHADE;
    surface.fillRect(0, 0, SHARE_WIDTH, SHARE_HEIGHT);
    return DARK;
  }
  surface.fillStyle = PLAIN_BACKGROUND;
  surface.fillRect(0, 0, SHARE_WIDTH, SHARE_HEIGHT);
  return LIGHT;
}

function paintBar(surface: ShareSurface, color: string) {
  const { x, y, width, height, radius: r } = BAR;
  surface.fillStyle = color;
  surface.beginPath();
  if (typeof surface.roundRect === 'function') {
    surface.roundRect(x, y, width, height, r);
  } else {
    surface.moveTo(x + r, y);
    surface.arcTo(x + width, y, x + width, y + height, r);
    surface.arcTo(x + width, y + height, x, y + height, r);
    surface.arcTo(x, y + height, x, y, r);
    surface.arcTo(x, y, x + width, y, r);
    surface.closePath();
  }
  surface.fill();
}

/**
 * Draws the picture in units (0..1080 × 0..1350) on the surface. The photo template without a
 * photo is drawn as the plain one.
 */
export function drawShareImage(
  surface: ShareSurface,
  card: ShareCard,
  template: ShareTemplateId,
  photo: SharePhoto | null = null,
): void {
  const scheme = paintBackground(surface, template, photo);
  surface.textAlign = 'center';
  surface.textBaseline = 'middle';
  const text = (content: string, font: string, color: string, y: number) => {
    surface.font = font;
    surface.fillStyle = color;
    surface.fillText(content, CENTRE_X, y);
  };

  // The emoji keeps its own colours; the fill only matters for a font without colour glyphs.
  text(card.category.icon, `128px ${EMOJI}`, scheme.title, 236);
  text(card.category.label, `600 34px ${SANS}`, scheme.secondary, 356);
  const titleFont = `600 52px ${SANS}`;
  surface.font = titleFont;
  text(fitTitle(surface, card.title), titleFont, scheme.title, 470);
  paintBar(surface, card.category.color);
  text(String(card.days), `700 260px ${MONO}`, scheme.number, 800);
  text(card.subText, `600 44px ${SANS}`, scheme.number, 995);
  text(card.hitDate, `500 34px ${MONO}`, scheme.faint, 1065);
  text('Tessaly', `500 28px ${SANS}`, scheme.faint, SHARE_HEIGHT - 90);
}

/** A canvas as far as rendering needs one; HTMLCanvasElement is one. */
export interface ShareCanvas {
  width: number;
  height: number;
  getContext(contextId: '2d'): ShareSurface | null;
  toDataURL(type: string): string;
}

/** Where pictures are drawn and photos decoded: the page's canvas and image elements. */
export interface ShareEnvironment {
  createCanvas(): ShareCanvas;
  /** Rejects for a picture that cannot be decoded. */
  loadPhoto(dataUrl: string): Promise<SharePhoto>;
}

export const browserShareEnvironment: ShareEnvironment = {
  createCanvas: () => document.createElement('canvas'),
  loadPhoto: (dataUrl) =>
    new Promise((resolve, reject) => {
      const image = new Image();
      image.onload = () => {
        if (image.naturalWidth > 0 && image.naturalHeight > 0) {
          resolve({ image, width: image.naturalWidth, height: image.naturalHeight });
        } else {
          reject(new Error('the photo has no size'));
        }
      };
      image.onerror = () => reject(new Error('the photo cannot be decoded'));
      image.src = dataUrl;
    }),
};

export interface SharePicture {
  /** The PNG as a data URL, for the preview. */
  dataUrl: string;
  /** The same PNG's bytes, for saving. */
  bytes: Uint8Array<ArrayBuffer>;
}

const PNG_PREFIX = 'data:image/png;base64,';

/**
 * Renders the picture at 2160 × 2700 pixels and encodes it as PNG; null when there is no drawing
 * surface or the encoder gives no PNG (an engine refuses a canvas it cannot allocate that way).
 */
export function renderSharePicture(
  environment: Pick<ShareEnvironment, 'createCanvas'>,
  card: ShareCard,
  template: ShareTemplateId,
  photo: SharePhoto | null,
): SharePicture | null {
  try {
    const canvas = environment.createCanvas();
    canvas.width = SHARE_WIDTH * SHARE_PIXEL_RATIO;
    canvas.height = SHARE_HEIGHT * SHARE_PIXEL_RATIO;
    const surface = canvas.getContext('2d');
    if (!surface) return null;
    surface.scale(SHARE_PIXEL_RATIO, SHARE_PIXEL_RATIO);
    drawShareImage(surface, card, template, photo);
    const dataUrl = canvas.toDataURL('image/png');
    if (!dataUrl.startsWith(PNG_PREFIX)) return null;
    const binary = atob(dataUrl.slice(PNG_PREFIX.length));
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return { dataUrl, bytes };
  } catch {
    return null;
  }
}

// Characters file systems refuse or treat specially, and blanks; a run of them becomes one "_".
const UNSAFE_RUN = /[\\/:*?"<>|\s]+/g;
const SAFE_CHAR = /[^\\/:*?"<>|\s]/;
const NAME_TITLE_LENGTH = 30;

/**
 * "Tessaly-{title}-{target date}.png" with the title made safe for a file name and cut to 30
 * characters; a title with nothing but unsafe characters reads "倒数日".
 */
export function shareFileName(title: string, targetDate: string): string {
  const cleaned = SAFE_CHAR.test(title)
    ? Array.from(title.replace(UNSAFE_RUN, '_')).slice(0, NAME_TITLE_LENGTH).join('')
    : '倒数日';
  return `Tessaly-${cleaned}-${targetDate}.png`;
}
