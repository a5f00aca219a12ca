// @vitest-environment jsdom
// The in-window alarm through notifyUser: shown whenever the page's notifications cannot show a
// ring (refused, never answered, missing) and whenever the page is in view; never inside the
// desktop host that shows its own. Several rings queue in one alert dialog, which holds the
// keyboard focus and gives it back when the last one is dismissed.
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { initCoreForTests } from '../../core/testCases';
import { fakeHostChannel } from '../../platform/hostFake';
import { AlarmDialog } from './AlarmDialog';
import { useAlarmStore } from './alarms';
import { notifyContext, notifyUser, resetNotifyForTests } from './notify';
import { triggerText } from './ReminderPanel';

const defaults = { ...notifyContext };
const AT = new Date(2025, 2, 1, 9, 5).getTime();
let sounds: number;
let shown: string[];

beforeAll(initCoreForTests);
beforeEach(() => {
  sounds = 0;
  shown = [];
  resetNotifyForTests();
  useAlarmStore.getState().reset();
  notifyContext.platform = () => 'web';
  notifyContext.host = () => null;
  notifyContext.playSound = () => void sounds++;
  notifyContext.pageVisible = () => false;
});
afterEach(() => {
  cleanup();
  Object.assign(notifyContext, defaults);
});

/** The page's Notification with a given permission; null stands for a browser without one. */
function pagePermission(permission: NotificationPermission | null, answer = permission) {
  if (permission === null) {
    notifyContext.pageNotification = () => null;
    return;
  }
  const now: NotificationPermission = permission;
  const later: NotificationPermission = answer ?? permission;
  class Page {
    static permission = now;
    static requestPermission = vi.fn(() => Promise.resolve(later));
    constructor(_title: string, options?: NotificationOptions) {
      shown.push(options?.body ?? '');
    }
  }
  notifyContext.pageNotification = () => Page;
}

async function ring(body: string, at = AT) {
  await act(() => notifyUser(body, { at }));
}

const alarm = () => screen.queryByRole('alertdialog', { name: /Tessaly 提醒/ });

describe('in-window alarm', () => {
  it.each([
    ['refused', 'denied', 'denied'],
    ['never answered', 'default', 'default'],
    ['refused at the prompt', 'default', 'denied'],
    ['missing', null, null],
  ] as const)(
    'shows the content and time when the page’s notifications are %s, with the sound',
    async (_, permission, answer) => {
      pagePermission(permission, answer);
      render(<AlarmDialog />);
      await ring('交房租');
      const dialog = alarm()!;
      expect(dialog).not.toBeNull();
      expect(within(dialog).getByText('交房租')).toBeTruthy();
      expect(within(dialog).getByText(triggerText(AT))).toBeTruthy();
      expect(dialog.getAttribute('aria-describedby')).toBeTruthy();
      expect(
        document.getElementById(dialog.getAttribute('aria-describedby')!)?.textContent,
      ).toContain('交房租');
      expect(sounds).toBe(1);
      expect(shown).toEqual([]);
    },
  );

  it('with notifications granted shows none while the page is out of view, and one while in view', async () => {
    pagePermission('granted');
    render(<AlarmDialog />);
    await ring('后台');
    expect(shown).toEqual(['后台']);
    expect(alarm()).toBeNull();

    notifyContext.pageVisible = () => true;
    await ring('前台');
    expect(shown).toEqual(['后台', '前台']);
    expect(within(alarm()!).getByText('前台')).toBeTruthy();
    expect(within(alarm()!).queryByText('后台')).toBeNull();
  });

  it('inside the desktop host that shows its own notification there is none', async () => {
    const host = fakeHostChannel({
      invoke: (method) =>
        Promise.resolve(method === 'notification_is_permission_granted' ? true : null),
      listen: () => () => undefined,
    });
    notifyContext.platform = () => 'desktop';
    notifyContext.host = () => host;
    notifyContext.pageVisible = () => true;
    pagePermission('denied');
    render(<AlarmDialog />);
    await ring('开会');
    expect(alarm()).toBeNull();
  });

  it('a refused host falls back to the window', async () => {
    const host = fakeHostChannel({
      invoke: (method) =>
        Promise.resolve(method === 'notification_request_permission' ? 'denied' : false),
      listen: () => () => undefined,
    });
    notifyContext.platform = () => 'desktop';
    notifyContext.host = () => host;
    pagePermission(null);
    render(<AlarmDialog />);
    await ring('开会');
    expect(within(alarm()!).getByText('开会')).toBeTruthy();
  });

  it('does not wait for an unanswered permission prompt', async () => {
    class Page {
      static permission: NotificationPermission = 'default';
      static requestPermission = () => new Promise<NotificationPermission>(() => {});
    }
    notifyContext.pageNotification = () => Page as never;
    render(<AlarmDialog />);
    void notifyUser('等回答', { at: AT });
    await act(async () => {});
    expect(within(alarm()!).getByText('等回答')).toBeTruthy();
  });

  it('takes the focus, is dismissed by keyboard and gives the focus back', async () => {
    pagePermission('denied');
    render(
      <>
        <button type="button">页面按钮</button>
        <AlarmDialog />
      </>,
    );
    const before = screen.getByRole('button', { name: '页面按钮' });
    before.focus();
    await ring('吃药');
    const done = within(alarm()!).getByRole('button', { name: '知道了' });
    expect(document.activeElement).toBe(done);
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(alarm()).toBeNull();
    expect(document.activeElement).toBe(before);
    expect(useAlarmStore.getState().alarms).toEqual([]);
  });

  it('queues rings due together; none is lost, each can go alone or all at once', async () => {
    pagePermission('denied');
    render(<AlarmDialog />);
    await act(() =>
      Promise.all([
        notifyUser('一', { at: AT }),
        notifyUser('二', { at: AT + 60_000 }),
        notifyUser('三'),
      ]),
    );
    const dialog = alarm()!;
    const items = within(dialog).getAllByRole('listitem');
    expect(items.map((li) => li.querySelector('p')?.textContent)).toEqual(['一', '二', '三']);
    expect(within(items[1]!).getByText(triggerText(AT + 60_000))).toBeTruthy();
    // A ring without a time of its own shows when it rang.
    expect(items[2]!.querySelector('time')?.textContent).toMatch(/^\d{4}-\d{2}-\d{2} \d{2}:\d{2}$/);

    fireEvent.click(within(dialog).getByRole('button', { name: '关闭提醒：二' }));
    expect(within(alarm()!).getAllByRole('listitem')).toHaveLength(2);
    expect(within(alarm()!).queryByText('二')).toBeNull();

    // A ring arriving while the dialog is open joins it.
    await ring('四');
    expect(within(alarm()!).getAllByRole('listitem')).toHaveLength(3);
    fireEvent.click(within(alarm()!).getByRole('button', { name: '全部知道了' }));
    expect(alarm()).toBeNull();
  });
});
