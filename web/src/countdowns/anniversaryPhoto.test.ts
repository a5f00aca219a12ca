// The photo's sizing and quality choice (no canvas needed), and its storage on this device.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { LocalRepository } from '../store';
// Not a React hook despite its name: it points the sync engine at a repository.
import { useRepositoryForSync as pointSyncAt } from '../sync/syncEngine';
import {
  MAX_PHOTO_BYTES,
  loadAnniversaryPhoto,
  photoTargetSize,
  pickPhotoEncoding,
  removeAnniversaryPhoto,
  storeAnniversaryPhoto,
} from './anniversaryPhoto';
import { openTestAnniversaryDatabase, type TestAnniversaryDatabase } from './testAnniversaries';

describe('photoTargetSize', () => {
  it.each([
    ['landscape, scaled down', 4000, 3000, { width: 1440, height: 1080 }],
    ['portrait, scaled down', 3000, 4000, { width: 1080, height: 1440 }],
    ['smaller than the limit: unchanged', 1000, 800, { width: 1000, height: 800 }],
    ['exactly the limit', 1440, 900, { width: 1440, height: 900 }],
    ['a thin strip keeps one pixel across', 3000, 1, { width: 1440, height: 1 }],
    ['a tall strip keeps one pixel across', 1, 5000, { width: 1, height: 1440 }],
    ['one pixel', 1, 1, { width: 1, height: 1 }],
    ['rounded, not cut', 2000, 1999, { width: 1440, height: 1439 }],
  ])('%s: %i × %i', (_, width, height, want) => {
    expect(photoTargetSize(width, height)).toEqual(want);
  });

  it.each([
    [0, 100],
    [100, 0],
    [-5, 10],
    [Number.NaN, 10],
    [Number.POSITIVE_INFINITY, 10],
  ])('refuses a size no picture has: %s × %s', (width, height) => {
    expect(photoTargetSize(width, height)).toBeNull();
  });
});

describe('pickPhotoEncoding', () => {
  /** An encoder whose data URL at each quality has the given estimated size in bytes. */
  const encoderOf = (bytes: Record<number, number>) => {
    const asked: number[] = [];
    const encode = (quality: number) => {
      asked.push(quality);
      const size = bytes[quality];
      if (size === undefined) throw new Error(`unexpected quality ${quality}`);
      return `q${quality}:`.padEnd(Math.round(size / 0.75), 'A');
    };
    return { encode, asked };
  };

  it.each([
    ['the first fits', { 0.85: 300_000 }, 0.85, [0.85]],
    ['exactly the limit fits', { 0.85: MAX_PHOTO_BYTES }, 0.85, [0.85]],
    ['one byte over moves on', { 0.85: MAX_PHOTO_BYTES + 3, 0.7: 200_000 }, 0.7, [0.85, 0.7]],
    ['the third fits', { 0.85: 900_000, 0.7: 600_000, 0.6: 400_000 }, 0.6, [0.85, 0.7, 0.6]],
    [
      'none fits: the lowest quality',
      { 0.85: 2e6, 0.7: 1.5e6, 0.6: 1.2e6, 0.5: 1e6 },
      0.5,
      [0.85, 0.7, 0.6, 0.5],
    ],
  ])('%s', (_, bytes, quality, asked) => {
    const encoder = encoderOf(bytes);
    expect(pickPhotoEncoding(encoder.encode).startsWith(`q${quality}:`)).toBe(true);
    expect(encoder.asked).toEqual(asked);
  });
});

describe('the stored photo', () => {
  let t: TestAnniversaryDatabase;
  beforeEach(() => {
    t = openTestAnniversaryDatabase();
  });
  afterEach(() => t.close());

  it('is kept per countdown day on this device, replaced and removed, and never queued', async () => {
    expect(await loadAnniversaryPhoto('a')).toBeNull();
    await storeAnniversaryPhoto('a', 'data:image/jpeg;base64,AAA');
    await storeAnniversaryPhoto('b', 'data:image/jpeg;base64,BBB');
    await storeAnniversaryPhoto('a', 'data:image/jpeg;base64,CCC');
    expect(await loadAnniversaryPhoto('a')).toBe('data:image/jpeg;base64,CCC');
    await removeAnniversaryPhoto('a');
    expect(await loadAnniversaryPhoto('a')).toBeNull();
    expect(await loadAnniversaryPhoto('b')).toBe('data:image/jpeg;base64,BBB');
    expect(await t.repo.pendingRows()).toEqual([]);
  });

  it('reads as none when the database fails', async () => {
    const failing = { getAnnImage: () => Promise.reject(new Error('disk')) };
    const previous = pointSyncAt(() => failing as unknown as LocalRepository);
    try {
      expect(await loadAnniversaryPhoto('a')).toBeNull();
    } finally {
      pointSyncAt(previous);
    }
  });
});
