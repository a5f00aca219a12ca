// The photo of a countdown day: the picture file read, scaled down and encoded as a JPEG data URL,
// and kept in this device's database under the countdown day's id. Photos never leave the device
// (the sync engine does not know the table), so the share card can use a photo without it
// weighing on every other device's download.
//
// The sizing and the choice of quality are plain functions; only `readAnniversaryPhoto` needs a
// browser's image decoder and canvas.
import { syncContext } from '../sync/syncEngine';

/** The longer side of a stored photo at most; a smaller picture keeps its size. */
export const MAX_PHOTO_SIDE = 1440;
/** Tried in this order; the last one is taken when none fits. */
export const PHOTO_QUALITIES = [0.85, 0.7, 0.6, 0.5] as const;
/** 400 KiB: what one photo may take in the database, estimated from its data URL. */
export const MAX_PHOTO_BYTES = 409_600;

export const PHOTO_READ_FAILED = '图片读取失败，请换一张试试';

/** Turns a picture file into the data URL to store; rejects when the file is no readable image. */
export type PhotoReader = (file: Blob) => Promise<string>;

export interface PhotoSize {
  width: number;
  height: number;
}

/**
 * The size a picture of the given natural size is stored at: scaled so the longer side is at most
 * MAX_PHOTO_SIDE, never enlarged, at least one pixel per side. Null for a size no decoded image
 * has (zero, negative, not finite).
 */
export function photoTargetSize(width: number, height: number): PhotoSize | null {
  const valid = (n: number) => Number.isFinite(n) && n > 0;
  if (!valid(width) || !valid(height)) return null;
  const scale = Math.min(1, MAX_PHOTO_SIDE / Math.max(width, height));
  return {
    width: Math.max(1, Math.round(width * scale)),
    height: Math.max(1, Math.round(height * scale)),
  };
}

/** The stored size of a data URL: three bytes for every four characters of its base64 text. */
export function estimatedPhotoBytes(dataUrl: string): number {
  return dataUrl.length * 0.75;
}

/**
 * Encodes at each quality in turn and answers the first encoding small enough, else the one at
 * the lowest quality. Stops encoding as soon as one fits.
 */
export function pickPhotoEncoding(encode: (quality: number) => string): string {
  let last = '';
  for (const quality of PHOTO_QUALITIES) {
    last = encode(quality);
    if (estimatedPhotoBytes(last) <= MAX_PHOTO_BYTES) return last;
  }
  return last;
}

type Decoded = { source: CanvasImageSource; width: number; height: number; close(): void };

async function decodeImage(file: Blob): Promise<Decoded> {
  if (typeof createImageBitmap === 'function') {
    const bitmap = await createImageBitmap(file);
    return {
      source: bitmap,
      width: bitmap.width,
      height: bitmap.height,
      close: () => bitmap.close(),
    };
  }
  const url = URL.createObjectURL(file);
  try {
    const image = new Image();
    image.src = url;
    await image.decode();
    return {
      source: image,
      width: image.naturalWidth,
      height: image.naturalHeight,
      close: () => undefined,
    };
  } finally {
    URL.revokeObjectURL(url);
  }
}

/** The browser's reader: decode, draw scaled onto a canvas, encode as JPEG. */
export const readAnniversaryPhoto: PhotoReader = async (file) => {
  const image = await decodeImage(file);
  try {
    const size = photoTargetSize(image.width, image.height);
    if (!size) throw new Error('the picture has no size');
    const canvas = document.createElement('canvas');
    canvas.width = size.width;
    canvas.height = size.height;
    const context = canvas.getContext('2d');
    if (!context) throw new Error('no canvas to draw on');
    // JPEG has no transparency; transparent parts would otherwise turn black.
    context.fillStyle = '#ffffff';
    context.fillRect(0, 0, size.width, size.height);
    context.drawImage(image.source, 0, 0, size.width, size.height);
    const dataUrl = pickPhotoEncoding((quality) => canvas.toDataURL('image/jpeg', quality));
    if (!dataUrl.startsWith('data:image/')) throw new Error('the canvas gave no picture');
    return dataUrl;
  } finally {
    image.close();
  }
};

/** The countdown day's photo as a data URL, or null when it has none or it cannot be read. */
export async function loadAnniversaryPhoto(id: string): Promise<string | null> {
  try {
    return await syncContext.repository().getAnnImage(id);
  } catch {
    return null;
  }
}

export function storeAnniversaryPhoto(id: string, dataUrl: string): Promise<void> {
  return syncContext.repository().putAnnImage(id, dataUrl);
}

export function removeAnniversaryPhoto(id: string): Promise<void> {
  return syncContext.repository().deleteAnnImage(id);
}
