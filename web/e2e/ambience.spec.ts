// The focus timer's ambient sounds rendered by Chromium's own Web Audio in an offline context:
// the graphs make sound, the filters shape it as each ambience should sound, and the sine
// modulation moves the level. The graph module is bundled on the fly into the blank page.
import { expect, test } from '@playwright/test';
import { injectModule } from './support/bundle';

type GraphModule = typeof import('../src/focus/ambienceGraph');

declare global {
  interface Window {
    TessalyAmbience: GraphModule;
  }
}

test('each ambience renders as filtered, and where given modulated, noise', async ({ page }) => {
  await page.goto('about:blank');
  await injectModule(page, 'src/focus/ambienceGraph.ts', 'TessalyAmbience');
  const measured = await page.evaluate(async () => {
    const { buildAmbience, noiseBuffer } = window.TessalyAmbience;
    const rate = 48_000;
    const rms = (data: Float32Array, from: number, to: number) => {
      let sum = 0;
      for (let i = from; i < to; i++) sum += data[i]! * data[i]!;
      return Math.sqrt(sum / (to - from));
    };
    const out: Record<string, { rms: number; peak: number; crossings: number; rise: number }> = {};
    let buffer: AudioBuffer | null = null;
    let reused = true;
    for (const id of ['rain', 'waves', 'fire', 'white'] as const) {
      const ctx = new OfflineAudioContext(1, 2 * rate, rate);
      const noise = noiseBuffer(ctx);
      if (buffer && noise !== buffer) reused = false;
      buffer = noise;
      buildAmbience(ctx, id, ctx.destination, noise);
      const data = (await ctx.startRendering()).getChannelData(0);
      let crossings = 0;
      let peak = 0;
      for (let i = 1; i < data.length; i++) {
        if (data[i - 1]! < 0 !== data[i]! < 0) crossings++;
        peak = Math.max(peak, Math.abs(data[i]!));
      }
      const quarter = rate / 4;
      out[id] = {
        rms: rms(data, 0, data.length),
        peak,
        crossings: crossings / data.length,
        rise: rms(data, data.length - quarter, data.length) / rms(data, 0, quarter),
      };
    }
    const noise = Array.from(buffer!.getChannelData(0));
    return {
      out,
      reused,
      noise: { length: noise.length, min: Math.min(...noise), max: Math.max(...noise) },
    };
  });

  expect(measured.reused).toBe(true);
  expect(measured.noise.length).toBe(96_000);
  expect(measured.noise.min).toBeGreaterThanOrEqual(-1);
  expect(measured.noise.max).toBeLessThan(1);
  expect(measured.noise.max - measured.noise.min).toBeGreaterThan(1.9);

  const { rain, waves, fire, white } = measured.out;
  for (const m of [rain!, waves!, fire!, white!]) {
    expect(m.rms).toBeGreaterThan(0.01);
    expect(m.peak).toBeLessThan(2);
  }
  // Low-pass at 420 Hz crosses zero far less often than the 2600 Hz band, which crosses less
  // often than noise kept up to 9000 Hz.
  expect(waves!.crossings).toBeLessThan(rain!.crossings / 3);
  expect(rain!.crossings).toBeLessThan(white!.crossings);
  // The waves' level follows 0.4 + 0.32 × sin(2π × 0.1 Hz × t): about 1.6 times louder at the
  // end of two seconds than at the start; an unmodulated ambience keeps its level.
  expect(waves!.rise).toBeGreaterThan(1.3);
  expect(white!.rise).toBeGreaterThan(0.85);
  expect(white!.rise).toBeLessThan(1.15);
});
