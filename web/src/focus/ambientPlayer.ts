// AmbientPlayer: the ambient sound of the focus timer. It owns the audio output, made on the
// first play, and one playing ambience at a time, whose layers all end in the master gain that
// carries the volume. Audio failures leave the player silent, never broken.
import {
  buildAmbience,
  noiseBuffer,
  stopAmbience,
  VOLUME_TIME_CONSTANT,
  type AmbienceGraph,
} from './ambienceGraph';
import { useAmbienceSettings, type AmbienceId } from './focusSettings';

export const AMBIENCE_LABELS: Readonly<Record<AmbienceId, string>> = {
  rain: '雨声',
  waves: '海浪',
  fire: '篝火',
  white: '白噪音',
};

/** What the driver and the panel need of a player. */
export interface AmbiencePlayer {
  play(id: AmbienceId): void;
  stop(): void;
  current(): AmbienceId | null;
  setVolume(volume: number): void;
}

type ContextFactory = () => AudioContext | null;

function browserAudioContext(): AudioContext | null {
  const Ctor =
    globalThis.AudioContext ??
    (globalThis as { webkitAudioContext?: typeof AudioContext }).webkitAudioContext;
  return Ctor ? new Ctor() : null;
}

export class AmbientPlayer implements AmbiencePlayer {
  private output: { ctx: AudioContext; master: GainNode } | null = null;
  private playing: { id: AmbienceId; graph: AmbienceGraph } | null = null;

  constructor(private readonly createContext: ContextFactory = browserAudioContext) {}

  /** The audio output, made on first use with the stored volume; null when there can be none. */
  private ensureOutput(): { ctx: AudioContext; master: GainNode } | null {
    if (this.output) return this.output;
    try {
      const ctx = this.createContext();
      if (!ctx) return null;
      const master = ctx.createGain();
      master.gain.value = useAmbienceSettings.getState().volume;
      master.connect(ctx.destination);
      this.output = { ctx, master };
    } catch {
      return null;
    }
    return this.output;
  }

  play(id: AmbienceId): void {
    const output = this.ensureOutput();
    if (!output) return;
    if (output.ctx.state === 'suspended') output.ctx.resume().catch(() => undefined);
    if (this.playing?.id === id) return;
    this.stop();
    try {
      const graph = buildAmbience(output.ctx, id, output.master, noiseBuffer(output.ctx));
      this.playing = { id, graph };
    } catch {
      this.playing = null;
    }
  }

  stop(): void {
    const playing = this.playing;
    this.playing = null;
    if (!playing) return;
    try {
      stopAmbience(playing.graph);
    } catch {
      // Nothing more can be done about a graph that will not stop.
    }
  }

  current(): AmbienceId | null {
    return this.playing?.id ?? null;
  }

  setVolume(volume: number): void {
    const v = useAmbienceSettings.getState().setVolume(volume);
    if (!this.output) return;
    try {
      const { ctx, master } = this.output;
      master.gain.setTargetAtTime(v, ctx.currentTime, VOLUME_TIME_CONSTANT);
    } catch {
      // The volume applies from the next output.
    }
  }
}

/** The player the driver and the panel share. */
export const ambientPlayer = new AmbientPlayer();
