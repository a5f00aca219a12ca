// A stand-in for the host's channel in tests: one function answers every method, without the
// per-method types of HostChannel, which a single function cannot satisfy.
import type { HostChannel } from './host';
import type { HostMethod } from './hostCommands';

export interface FakeHost {
  invoke(method: HostMethod, params?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, callback: (payload: unknown) => void): () => void;
}

export function fakeHostChannel(fake: FakeHost): HostChannel {
  return fake as unknown as HostChannel;
}
