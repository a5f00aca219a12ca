// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DesktopBehaviourDialog, type LaunchAtLogin } from './DesktopBehaviourDialog';
import { DISPLAY_SETTINGS_KEY } from './displaySettings';
import { memorySettingsStorage } from './storage';
import { resetDisplaySettingsForTests, useDisplaySettings } from './useDisplaySettings';

const FAILED = '设置开机自启失败，请稍后再试';

/** A host whose launch-at-login state is `on`; calls fail while `failing` is set. */
function fakeHost(on: boolean) {
  const host = {
    on,
    failing: { read: false, write: false },
    writes: [] as boolean[],
  };
  const launchAtLogin: LaunchAtLogin = {
    isEnabled: async () => {
      if (host.failing.read) throw new Error('unavailable');
      return host.on;
    },
    setEnabled: async (next) => {
      host.writes.push(next);
      if (host.failing.write) throw new Error('denied');
      host.on = next;
    },
  };
  return { host, launchAtLogin };
}

async function open(launchAtLogin: LaunchAtLogin | null) {
  const onClose = vi.fn();
  await act(async () => {
    render(<DesktopBehaviourDialog onClose={onClose} launchAtLogin={launchAtLogin} />);
  });
  return { onClose, launch: screen.getByRole('switch', { name: '开机自动启动' }) };
}

const settings = () => useDisplaySettings.getState().settings;
const checked = (element: HTMLElement) => element.getAttribute('aria-checked');

beforeEach(() => resetDisplaySettingsForTests(memorySettingsStorage()));
afterEach(cleanup);

describe('桌面行为: launch at login', () => {
  it('shows the host state and switches it through the host', async () => {
    const { host, launchAtLogin } = fakeHost(true);
    const { launch } = await open(launchAtLogin);
    expect(checked(launch)).toBe('true');
    await act(async () => fireEvent.click(launch));
    expect(host.writes).toEqual([false]);
    expect(checked(launch)).toBe('false');
    expect(screen.queryByText(FAILED)).toBeNull();
  });

  it('reports a failed change under the switch and keeps the switch as it was', async () => {
    const { host, launchAtLogin } = fakeHost(false);
    host.failing.write = true;
    const { launch } = await open(launchAtLogin);
    await act(async () => fireEvent.click(launch));
    expect(host.writes).toEqual([true]);
    expect(checked(launch)).toBe('false');
    expect(screen.getByRole('alert').textContent).toBe(FAILED);

    host.failing.write = false;
    await act(async () => fireEvent.click(launch));
    expect(checked(launch)).toBe('true');
    expect(screen.queryByText(FAILED)).toBeNull();
  });

  it('counts a failed read as off and still lets the user switch it on', async () => {
    const { host, launchAtLogin } = fakeHost(true);
    host.failing.read = true;
    const { launch } = await open(launchAtLogin);
    expect(checked(launch)).toBe('false');
    expect(launch).toHaveProperty('disabled', false);
    expect(screen.queryByText(FAILED)).toBeNull();
  });

  it('waits for the host before the switch can be used', async () => {
    let answer!: (on: boolean) => void;
    const setEnabled = vi.fn(async () => {});
    const launchAtLogin: LaunchAtLogin = {
      isEnabled: () => new Promise<boolean>((resolve) => (answer = resolve)),
      setEnabled,
    };
    const { launch } = await open(launchAtLogin);
    expect(launch).toHaveProperty('disabled', true);
    await act(async () => answer(true));
    expect(launch).toHaveProperty('disabled', false);
    expect(checked(launch)).toBe('true');
  });

  it('is off and disabled without a host service', async () => {
    const { launch } = await open(null);
    expect(checked(launch)).toBe('false');
    expect(launch).toHaveProperty('disabled', true);
  });
});

describe('桌面行为: display settings', () => {
  it('switches close-to-quit and saves it', async () => {
    const storage = memorySettingsStorage();
    resetDisplaySettingsForTests(storage);
    await open(null);
    const control = screen.getByRole('switch', { name: '关闭窗口即退出' });
    fireEvent.click(control);
    expect(settings().closeToQuit).toBe(true);
    expect(JSON.parse(storage.items.get(DISPLAY_SETTINGS_KEY)!)).toMatchObject({
      closeToQuit: true,
    });
    expect(checked(control)).toBe('true');
  });

  it('offers the four hotkey candidates under their labels', async () => {
    const { onClose } = await open(null);
    const list = screen.getByLabelText('快速添加全局热键') as HTMLSelectElement;
    expect(Array.from(list.options, (o) => [o.value, o.textContent])).toEqual([
      ['alt+shift+c', 'Alt + Shift + C'],
      ['alt+shift+d', 'Alt + Shift + D'],
      ['ctrl+shift+c', 'Ctrl + Shift + C'],
      ['ctrl+shift+d', 'Ctrl + Shift + D'],
    ]);
    expect(list.value).toBe('alt+shift+c');
    fireEvent.change(list, { target: { value: 'ctrl+shift+c' } });
    expect(settings().quickAddHotkey).toBe('ctrl+shift+c');
    fireEvent.click(screen.getByRole('button', { name: '完成' }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
