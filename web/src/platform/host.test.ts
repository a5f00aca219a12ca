import { describe, expect, it } from 'vitest';
import { hostChannel, platformKind, type HostChannel } from './host';

const channel: HostChannel = { invoke: () => Promise.resolve(null), listen: () => () => undefined };

describe('platformKind', () => {
  it.each([
    ['a browser', {}, 'Mozilla/5.0 (X11; Linux x86_64) Chrome/156', 'web'],
    ['a browser on Android', {}, 'Mozilla/5.0 (Linux; Android 14)', 'web'],
    [
      'the desktop host',
      { __TESSALY_HOST__: channel },
      'Mozilla/5.0 (X11; Linux) AppleWebKit',
      'desktop',
    ],
    [
      'a host on Android',
      { __TESSALY_HOST__: channel },
      'Mozilla/5.0 (Linux; ANDROID 14)',
      'android',
    ],
    ['a broken channel object', { __TESSALY_HOST__: {} as HostChannel }, 'x', 'web'],
  ])('%s', (_name, scope, agent, kind) => {
    expect(platformKind(scope, agent)).toBe(kind);
  });
  it('finds no channel without a window', () => {
    expect(hostChannel(undefined)).toBeNull();
  });
});
