// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { blockInputWhilePinned, isMac, TitleBar, type WindowControls } from './TitleBar';
import { ConfirmHost } from './ui';
import { resetConfirmForTests } from './ui/confirm';

afterEach(() => {
  cleanup();
  resetConfirmForTests();
});

function controls(pin: WindowControls['pin'] = () => Promise.resolve(null)) {
  const done = () => Promise.resolve(null);
  return {
    close: vi.fn(done),
    minimise: vi.fn(done),
    toggleMaximise: vi.fn(done),
    isFullscreen: vi.fn(() => Promise.reject(new Error('unknown'))),
    setFullscreen: vi.fn(done),
    startDragging: vi.fn(done),
    pin: vi.fn(pin),
  };
}

function Holder({ c, mac = false }: { c: WindowControls; mac?: boolean }) {
  const [pinned, setPinned] = useState(false);
  return (
    <>
      <TitleBar controls={c} pinned={pinned} onPinnedChange={setPinned} mac={mac} />
      <ConfirmHost />
    </>
  );
}

const flush = () => act(() => new Promise((r) => setTimeout(r, 0)));

describe('TitleBar', () => {
  it('pins with the button rectangle and unpins without it, changing the state once per toggle', async () => {
    let release: () => void = () => undefined;
    const c = controls(() => new Promise((r) => (release = () => r(null))));
    render(<Holder c={c} />);
    const pin = screen.getByRole('button', { name: '钉在桌面' });
    fireEvent.click(pin);
    fireEvent.click(pin);
    release();
    await flush();
    expect(c.pin).toHaveBeenCalledTimes(1);
    expect(c.pin.mock.calls[0]?.[0]).toBe(true);
    expect(c.pin.mock.calls[0]?.[1]).toEqual({ x: 0, y: 0, width: 0, height: 0 });
    const pinned = screen.getByRole('button', { name: '已钉在桌面（再次点击解除）' });
    expect(pinned.getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(pinned);
    release();
    await flush();
    expect(c.pin.mock.calls[1]).toEqual([false, undefined]);
    expect(screen.getByRole('button', { name: '钉在桌面' })).toBeTruthy();
  });

  it('tells of a failed pin and keeps the state', async () => {
    const c = controls(() => Promise.reject(new Error('无法获取 macOS 窗口句柄')));
    render(<Holder c={c} />);
    fireEvent.click(screen.getByRole('button', { name: '钉在桌面' }));
    await flush();
    const dialog = screen.getByRole('alertdialog');
    expect(within(dialog).getByText('切换桌面钉选失败：无法获取 macOS 窗口句柄')).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: '知道了' }));
    expect(screen.getByRole('button', { name: '钉在桌面' })).toBeTruthy();
  });

  it('has the window buttons of each arrangement', async () => {
    const c = controls();
    render(<Holder c={c} />);
    fireEvent.click(screen.getByRole('button', { name: '最大化' }));
    fireEvent.click(screen.getByRole('button', { name: '关闭' }));
    expect([c.toggleMaximise.mock.calls.length, c.close.mock.calls.length]).toEqual([1, 1]);
    cleanup();
    const m = controls();
    render(<Holder c={m} mac />);
    expect(screen.queryByRole('button', { name: '最大化' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: '全屏' }));
    await flush();
    expect(m.setFullscreen).toHaveBeenCalledWith(true); // a failed read counts as not full screen
  });

  it.each([
    ['MacIntel', '', true],
    ['', 'Mozilla/5.0 (Macintosh; Intel Mac OS X)', true],
    ['Linux x86_64', 'Macintosh', false],
    ['Win32', '', false],
  ])('platform "%s" / agent "%s" is a Mac: %s', (platform, agent, mac) => {
    expect(isMac(platform, agent)).toBe(mac);
  });
});

describe('blockInputWhilePinned', () => {
  it('lets only the pin control receive input, until it stops', () => {
    render(
      <div>
        <button type="button" data-pin-control="">
          pin
        </button>
        <button type="button">other</button>
      </div>,
    );
    const clicks: string[] = [];
    for (const name of ['pin', 'other']) {
      screen.getByRole('button', { name }).addEventListener('click', () => clicks.push(name));
    }
    const stop = blockInputWhilePinned();
    fireEvent.click(screen.getByRole('button', { name: 'other' }));
    fireEvent.keyDown(screen.getByRole('button', { name: 'other' }), { key: 'a' });
    fireEvent.click(screen.getByRole('button', { name: 'pin' }));
    expect(clicks).toEqual(['pin']);
    stop();
    fireEvent.click(screen.getByRole('button', { name: 'other' }));
    expect(clicks).toEqual(['pin', 'other']);
  });
});
