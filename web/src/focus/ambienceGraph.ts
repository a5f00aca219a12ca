// The ambient sounds' audio graphs, built from white noise with Web Audio (no sound files). Each
// ambience is one or two layers of looping noise through a biquad filter into a gain, some gains
// slowly modulated by sine oscillators. Nothing here touches settings or a shared context, so a
// graph renders the same in an offline context as in the page's output.
import type { AmbienceId } from './focusSettings';

/** Seconds of noise in the looping buffer. */
const NOISE_SECONDS = 2;
/** Low- and high-pass filters resonate by 1 dB. */
export const SHELF_Q = 10 ** (1 / 20);
/** Seconds the master gain takes (one time constant) to approach a new volume. */
export const VOLUME_TIME_CONSTANT = 0.05;

interface Modulator {
  frequency: number;
  depth: number;
}

interface Layer {
  filter: BiquadFilterType;
  frequency: number;
  /** Band-pass only; low- and high-pass use SHELF_Q. */
  q?: number;
  gain: number;
  modulators?: readonly Modulator[];
}

export const AMBIENCE_LAYERS: Readonly<Record<AmbienceId, readonly Layer[]>> = {
  rain: [
    {
      filter: 'bandpass',
      frequency: 2600,
      q: 0.5,
      gain: 0.5,
      modulators: [{ frequency: 0.07, depth: 0.12 }],
    },
  ],
  waves: [
    { filter: 'lowpass', frequency: 420, gain: 0.4, modulators: [{ frequency: 0.1, depth: 0.32 }] },
  ],
  fire: [
    { filter: 'lowpass', frequency: 260, gain: 0.5 },
    {
      filter: 'highpass',
      frequency: 3500,
      gain: 0,
      modulators: [
        { frequency: 3.1, depth: 0.05 },
        { frequency: 7.7, depth: 0.04 },
      ],
    },
  ],
  white: [{ filter: 'lowpass', frequency: 9000, gain: 0.35 }],
};

let noise: AudioBuffer | null = null;

/**
 * Two seconds of uniform noise in [-1, 1) at the context's sample rate; made again only when the
 * rate changes.
 */
export function noiseBuffer(
  ctx: BaseAudioContext,
  random: () => number = Math.random,
): AudioBuffer {
  if (noise && noise.sampleRate === ctx.sampleRate) return noise;
  const length = Math.round(NOISE_SECONDS * ctx.sampleRate);
  const buffer = ctx.createBuffer(1, length, ctx.sampleRate);
  const data = buffer.getChannelData(0);
  for (let i = 0; i < length; i++) data[i] = random() * 2 - 1;
  noise = buffer;
  return buffer;
}

/** The nodes of one playing ambience; `sources` are started and must be stopped. */
export interface AmbienceGraph {
  sources: AudioScheduledSourceNode[];
  nodes: AudioNode[];
}

/**
 * Builds the layers of `id` into `destination` and starts them at once. The buffer sources each
 * loop `buffer`; a modulated gain is its base value plus, per modulator, a sine oscillator scaled
 * by a gain of the modulator's depth into the gain parameter.
 */
export function buildAmbience(
  ctx: BaseAudioContext,
  id: AmbienceId,
  destination: AudioNode,
  buffer: AudioBuffer,
): AmbienceGraph {
  const graph: AmbienceGraph = { sources: [], nodes: [] };
  for (const layer of AMBIENCE_LAYERS[id]) {
    const source = ctx.createBufferSource();
    source.buffer = buffer;
    source.loop = true;
    const filter = ctx.createBiquadFilter();
    filter.type = layer.filter;
    filter.frequency.value = layer.frequency;
    filter.Q.value = layer.q ?? SHELF_Q;
    const gain = ctx.createGain();
    gain.gain.value = layer.gain;
    source.connect(filter);
    filter.connect(gain);
    gain.connect(destination);
    graph.sources.push(source);
    graph.nodes.push(filter, gain);
    for (const m of layer.modulators ?? []) {
      const oscillator = ctx.createOscillator();
      oscillator.type = 'sine';
      oscillator.frequency.value = m.frequency;
      const depth = ctx.createGain();
      depth.gain.value = m.depth;
      oscillator.connect(depth);
      depth.connect(gain.gain);
      graph.sources.push(oscillator);
      graph.nodes.push(depth);
    }
  }
  const at = ctx.currentTime;
  for (const source of graph.sources) source.start(at);
  return graph;
}

export function stopAmbience(graph: AmbienceGraph): void {
  for (const source of graph.sources) {
    try {
      source.stop();
    } catch {
      // Already stopped.
    }
  }
  for (const node of [...graph.sources, ...graph.nodes]) node.disconnect();
}
