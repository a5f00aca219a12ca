// The ambient sounds' graphs over a small fake audio context that records what is built (jsdom
// has no Web Audio; e2e/ambience.spec.ts renders the real graphs in a browser).
import { beforeEach, describe, expect, it } from 'vitest';
import { buildAmbience, noiseBuffer, SHELF_Q } from './ambienceGraph';
import { AmbientPlayer } from './ambientPlayer';
import type { AmbienceId } from './focusSettings';
import { focusTestEnvironment } from './testFocus';

const env = focusTestEnvironment();

class FakeParam {
  value = 0;
  inputs: FakeNode[] = [];
  targets: [number, number, number][] = [];
  setTargetAtTime(v: number, at: number, constant: number) {
    this.targets.push([v, at, constant]);
  }
}

class FakeNode {
  outputs: (FakeNode | FakeParam)[] = [];
  started: number | null = null;
  stopped = false;
  type = '';
  loop = false;
  buffer: unknown = null;
  frequency = new FakeParam();
  Q = new FakeParam();
  gain = new FakeParam();
  constructor(readonly kind: string) {}
  connect(to: FakeNode | FakeParam) {
    this.outputs.push(to);
    if (to instanceof FakeParam) to.inputs.push(this);
  }
  disconnect() {
    this.outputs = [];
  }
  start(at: number) {
    this.started = at;
  }
  stop() {
    this.stopped = true;
  }
}

class FakeContext {
  made: FakeNode[] = [];
  buffers = 0;
  currentTime = 3;
  state: 'running' | 'suspended' = 'running';
  resumed = 0;
  destination = new FakeNode('destination');
  constructor(readonly sampleRate = 48_000) {}
  private node(kind: string) {
    const n = new FakeNode(kind);
    this.made.push(n);
    return n;
  }
  createBufferSource = () => this.node('source');
  createBiquadFilter = () => this.node('filter');
  createGain = () => this.node('gain');
  createOscillator = () => this.node('oscillator');
  createBuffer(channels: number, length: number, sampleRate: number) {
    this.buffers++;
    const data = new Float32Array(length);
    return { numberOfChannels: channels, length, sampleRate, getChannelData: () => data };
  }
  resume() {
    this.resumed++;
    this.state = 'running';
    return Promise.resolve();
  }
}

const asContext = (c: FakeContext) => c as unknown as AudioContext;

/** Each layer as "filter type@frequency Q → gain base [+ depth×sin(frequency)…]". */
function layersOf(ctx: FakeContext, destination: FakeNode): string[] {
  return ctx.made
    .filter((n) => n.kind === 'source')
    .map((source) => {
      const filter = source.outputs[0] as FakeNode;
      const gain = filter.outputs[0] as FakeNode;
      expect(gain.outputs).toEqual([destination]);
      expect(source.loop).toBe(true);
      const mods = gain.gain.inputs.map((depth) => {
        const osc = ctx.made.find((n) => n.outputs.includes(depth))!;
        expect(osc.type).toBe('sine');
        return ` + ${depth.gain.value}×sin(${osc.frequency.value})`;
      });
      const q = Math.abs(filter.Q.value - SHELF_Q) < 1e-12 ? '1dB' : String(filter.Q.value);
      return `${filter.type}@${filter.frequency.value} Q${q} → ${gain.gain.value}${mods.join('')}`;
    });
}

describe('ambience graphs', () => {
  it.each<[AmbienceId, string[]]>([
    ['rain', ['bandpass@2600 Q0.5 → 0.5 + 0.12×sin(0.07)']],
    ['waves', ['lowpass@420 Q1dB → 0.4 + 0.32×sin(0.1)']],
    ['fire', ['lowpass@260 Q1dB → 0.5', 'highpass@3500 Q1dB → 0 + 0.05×sin(3.1) + 0.04×sin(7.7)']],
    ['white', ['lowpass@9000 Q1dB → 0.35']],
  ])('builds %s', (id, layers) => {
    const ctx = new FakeContext();
    const out = new FakeNode('master');
    const buffer = noiseBuffer(asContext(ctx));
    const graph = buildAmbience(asContext(ctx), id, out as unknown as AudioNode, buffer);
    expect(layersOf(ctx, out)).toEqual(layers);
    // Every source and modulator starts at once and each layer loops its own copy of one buffer.
    expect(graph.sources.map((s) => (s as unknown as FakeNode).started)).toEqual(
      graph.sources.map(() => 3),
    );
    const sources = ctx.made.filter((n) => n.kind === 'source');
    expect(new Set(sources.map((s) => s.buffer))).toEqual(new Set([buffer]));
  });

  it('fills two seconds of noise in [-1, 1) and makes it again only for a new sample rate', () => {
    const a = new FakeContext(44_100);
    let n = 0;
    const values = [0, 0.5, 0.999999];
    const buffer = noiseBuffer(asContext(a), () => values[n++ % 3]!);
    expect(buffer.length).toBe(88_200);
    expect(Array.from(buffer.getChannelData(0).slice(0, 3))).toEqual([-1, 0, expect.closeTo(1, 5)]);
    expect(noiseBuffer(asContext(new FakeContext(44_100)))).toBe(buffer);
    expect(noiseBuffer(asContext(new FakeContext(48_000)))).not.toBe(buffer);
  });
});

describe('AmbientPlayer', () => {
  let ctx: FakeContext;
  let made: number;
  let player: AmbientPlayer;
  beforeEach(() => {
    ctx = new FakeContext();
    made = 0;
    player = new AmbientPlayer(() => {
      made++;
      return asContext(ctx);
    });
  });

  it('makes its output on the first play, with the stored volume, and resumes it when suspended', () => {
    env.freshDevice({ 'calendar.pomodoro.ambienceVolume': '0.3' });
    expect(made).toBe(0);
    ctx.state = 'suspended';
    player.play('rain');
    const master = ctx.made[0]!;
    expect(master.kind).toBe('gain');
    expect(master.gain.value).toBe(0.3);
    expect(master.outputs).toEqual([ctx.destination]);
    expect(ctx.resumed).toBe(1);
    expect(player.current()).toBe('rain');
    ctx.state = 'suspended';
    player.play('rain');
    expect(ctx.resumed).toBe(2);
    expect(made).toBe(1);
  });

  it('plays one ambience at a time and stops every node of the old one', () => {
    player.play('fire');
    const fire = ctx.made.slice(1);
    const built = ctx.made.length;
    player.play('fire');
    expect(ctx.made.length).toBe(built);
    player.play('waves');
    const scheduled = fire.filter((n) => n.kind === 'source' || n.kind === 'oscillator');
    expect(scheduled.map((n) => n.stopped)).toEqual([true, true, true, true]);
    expect(fire.filter((n) => n.outputs.length > 0)).toEqual([]);
    expect(player.current()).toBe('waves');
    player.stop();
    expect(player.current()).toBeNull();
    expect(ctx.made.slice(built).filter((n) => n.outputs.length > 0)).toEqual([]);
  });

  it('clamps and stores the volume, gliding the master gain with a 0.05 s time constant', () => {
    player.setVolume(0.4); // no output yet: stored only
    expect(env.items.get('calendar.pomodoro.ambienceVolume')).toBe('0.4');
    player.play('white');
    expect(ctx.made[0]!.gain.value).toBe(0.4);
    player.setVolume(3);
    expect(ctx.made[0]!.gain.targets).toEqual([[1, 3, 0.05]]);
    expect(env.items.get('calendar.pomodoro.ambienceVolume')).toBe('1');
  });

  it.each([
    ['no audio output', () => null],
    [
      'an output that cannot be made',
      () => {
        throw new Error('no audio device');
      },
    ],
  ])('stays silent with %s', (_, factory) => {
    const silent = new AmbientPlayer(factory);
    silent.play('rain');
    expect(silent.current()).toBeNull();
    expect(() => silent.setVolume(0.5)).not.toThrow();
    silent.stop();
  });
});
