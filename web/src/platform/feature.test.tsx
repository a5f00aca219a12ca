// @vitest-environment jsdom
// "版本与更新" reaches the settings menu through the platform feature: inside a host its dialog
// shows the host's version and offers a check; in a browser it says the page is always current.
import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { settingsActions } from '../shell/feature';
import { platformFeature } from './feature';
import { fakeHostChannel } from './hostFake';

const scope = window as { __TESSALY_HOST__?: unknown };

afterEach(() => {
  cleanup();
  delete scope.__TESSALY_HOST__;
});

function openVersionDialog() {
  const action = settingsActions([platformFeature]).version;
  if (!action || !('dialog' in action)) throw new Error('no dialog for "版本与更新"');
  render(action.dialog(() => undefined));
}

describe('"版本与更新"', () => {
  it('shows the host’s version and the check inside a host', async () => {
    scope.__TESSALY_HOST__ = fakeHostChannel({
      invoke: (method) =>
        method === 'app_version' ? Promise.resolve('0.2.7') : Promise.reject(new Error(method)),
      listen: () => () => undefined,
    });
    openVersionDialog();
    expect(await screen.findByText('当前版本 v0.2.7')).toBeTruthy();
    expect(screen.getByRole('button', { name: '检查更新' })).toBeTruthy();
  });

  it('says a browser page is always the newest, with nothing to check', () => {
    openVersionDialog();
    expect(screen.getByText('Web 端 · 刷新即最新')).toBeTruthy();
    expect(screen.queryByRole('button', { name: '检查更新' })).toBeNull();
  });
});
