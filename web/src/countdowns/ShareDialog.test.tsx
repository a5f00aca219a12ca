// @vitest-environment jsdom
// The share dialog over the real core and a real local database, with recording canvases and a
// stand-in host channel for saving.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { initCoreForTests } from '../core/testCases';
import { fakeHostChannel } from '../platform/hostFake';
import type { Anniversary } from '../store';
import { fakeWindowWidth, type FakeWindowWidth } from '../shell/ui/testMedia';
import { ShareDialog } from './ShareDialog';
import {
  anniversaryRecord,
  openTestAnniversaryDatabase,
  type TestAnniversaryDatabase,
} from './testAnniversaries';
import {
  FAKE_PNG,
  fakeShareEnvironment,
  plain,
  type FakeShareEnvironment,
} from './testShareSurface';

const TODAY = '2026-02-04';
const EXAM = anniversaryRecord({
  id: 'gk',
  title: '高考',
  target_date: '2026-06-07',
  category: 'exam',
  rules: ['yearly'],
});
const NO_PHOTO = '该纪念日还没有照片，先在纪念日编辑里上传吧';
const HINT_TAIL = ' · 1080×1350 分享图（微信 / 朋友圈友好），保存后可发送给好友。';

let t: TestAnniversaryDatabase;
let media: FakeWindowWidth;
beforeAll(initCoreForTests);
beforeEach(() => {
  t = openTestAnniversaryDatabase();
  media = fakeWindowWidth(1280);
});
afterEach(() => {
  cleanup();
  media.restore();
  t.close();
});

type Invoke = (method: string, params?: Record<string, unknown>) => Promise<unknown>;

function open(
  anniversary: Anniversary = EXAM,
  environment: FakeShareEnvironment = fakeShareEnvironment(),
  invoke: Invoke = () => Promise.reject(new Error('no host call expected')),
) {
  const onClose = vi.fn();
  const host = vi.fn(invoke);
  render(
    <ShareDialog
      anniversary={anniversary}
      onClose={onClose}
      today={TODAY}
      environment={environment}
      channel={fakeHostChannel({ invoke: host, listen: () => () => {} })}
    />,
  );
  return { onClose, host, environment };
}

/** Lets the photo lookup and any started save finish and the dialog show the result. */
const settle = () =>
  act(async () => {
    for (let i = 0; i < 5; i++) await new Promise((resolve) => setTimeout(resolve, 0));
  });

const button = (name: string) =>
  screen.getByText(name, { selector: 'button' }) as HTMLButtonElement;
const pressed = () =>
  ['深色', '浅色', '照片'].filter((name) => button(name).getAttribute('aria-pressed') === 'true');
const lastSurface = (env: FakeShareEnvironment) => env.surfaces[env.surfaces.length - 1]!;
/** The first thing drawn after the scaling: the background. */
const backgroundOf = (env: FakeShareEnvironment) => {
  const [, first] = lastSurface(env).calls;
  return { op: first!.op, args: first!.args, fill: plain(first!.fillStyle) };
};
const drawnTexts = (env: FakeShareEnvironment) =>
  lastSurface(env)
    .texts()
    .map((x) => x.text);

describe('ShareDialog', () => {
  it.each([
    [
      'a countdown',
      EXAM,
      ['📚', '考试', '高考', '123', '还有 123 天', '2026-06-07', 'Tessaly'],
      '2026-06-07 · 农四月廿二',
    ],
    [
      'a count-up: its day number with the target as the hit date',
      anniversaryRecord({
        id: 'lv',
        title: '在一起',
        target_date: '2026-01-01',
        rules: ['countup'],
        category: 'anniversary',
      }),
      ['💝', '纪念日', '在一起', '35', '第 35 天', '2026-01-01', 'Tessaly'],
      '2026-01-01 · 农冬月十三',
    ],
    [
      'one due today',
      anniversaryRecord({ id: 'bd', title: '妈妈生日', target_date: TODAY, category: 'birthday' }),
      ['🎂', '生日', '妈妈生日', '0', '就是今天！', TODAY, 'Tessaly'],
      null,
    ],
  ])(
    'opens on the dark template with the core card of %s',
    async (_, anniversary, texts, dateLine) => {
      const { environment } = open(anniversary);
      await settle();
      expect(screen.getByRole('heading').textContent).toBe('分享卡片');
      expect(pressed()).toEqual(['深色']);
      expect(drawnTexts(environment)).toEqual(texts);
      expect(backgroundOf(environment).fill).toMatchObject({ from: [0, 0], to: [1080, 1350] });
      const preview = screen.getByAltText<HTMLImageElement>('分享卡片预览');
      expect(preview.src).toBe(`data:image/png;base64,${btoa(String.fromCharCode(...FAKE_PNG))}`);
      expect(button('保存图片').disabled).toBe(false);
      const hint = screen.getByText(/1080×1350 分享图/).textContent!;
      expect(hint.endsWith(HINT_TAIL)).toBe(true);
      if (dateLine) expect(hint).toBe(dateLine + HINT_TAIL);
    },
  );

  it('switches templates, and keeps the current one with a message when there is no photo', async () => {
    const { environment } = open();
    await settle();
    fireEvent.click(button('浅色'));
    expect(pressed()).toEqual(['浅色']);
    expect(backgroundOf(environment)).toEqual({
      op: 'fillRect',
      args: [0, 0, 1080, 1350],
      fill: '#f8fafc',
    });

    const rendered = environment.surfaces.length;
    fireEvent.click(button('照片'));
    expect(pressed()).toEqual(['浅色']);
    expect(screen.getByRole('status').textContent).toBe(NO_PHOTO);
    expect(environment.surfaces).toHaveLength(rendered);

    fireEvent.click(button('深色'));
    expect(pressed()).toEqual(['深色']);
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('draws the stored photo to cover the picture on the photo template', async () => {
    await t.repo.putAnnImage('gk', 'data:image/jpeg;base64,UEhPVE8=');
    const { environment } = open();
    await settle();
    expect(environment.photosLoaded).toEqual(['data:image/jpeg;base64,UEhPVE8=']);
    fireEvent.click(button('照片'));
    expect(pressed()).toEqual(['照片']);
    expect(screen.queryByRole('status')).toBeNull();
    const [, photo, shade] = lastSurface(environment).calls;
    expect(photo).toMatchObject({ op: 'drawImage' });
    expect(photo!.args.slice(1)).toEqual([-810, 0, 2700, 1350]);
    expect(shade).toMatchObject({ op: 'fillRect', fillStyle: 'rgba(0,0,0,0.4)' });
  });

  it('leaves the photo template without a photo when the photo cannot be decoded', async () => {
    await t.repo.putAnnImage('gk', 'data:image/jpeg;base64,broken');
    const { environment } = open();
    await settle();
    fireEvent.click(button('照片'));
    expect(pressed()).toEqual(['照片']);
    expect(backgroundOf(environment).fill).toBe('#f8fafc');
    expect(drawnTexts(environment)).toContain('高考');
  });

  it.each([
    [
      'a stored photo: the choice applies once it is found',
      'data:image/jpeg;base64,UEhPVE8=',
      ['照片'],
      null,
    ],
    ['no photo: the message once that is known', null, ['深色'], NO_PHOTO],
  ])('"照片" chosen before the lookup answers, %s', async (_, stored, want, message) => {
    if (stored) await t.repo.putAnnImage('gk', stored);
    open();
    fireEvent.click(button('照片'));
    await settle();
    expect(pressed()).toEqual(want);
    expect(screen.queryByRole('status')?.textContent ?? null).toBe(message);
  });

  it('shows "生成失败" and cannot save without a drawing surface', async () => {
    open(EXAM, fakeShareEnvironment(undefined, true));
    await settle();
    expect(screen.getByText('生成失败')).toBeTruthy();
    expect(screen.queryByAltText('分享卡片预览')).toBeNull();
    expect(button('保存图片').disabled).toBe(true);
  });

  it('shows "生成失败" for a record whose target names no real day, with the stored date', async () => {
    open(anniversaryRecord({ id: 'x', title: '坏日期', target_date: '2025-02-30' }));
    await settle();
    expect(screen.getByText('生成失败')).toBeTruthy();
    expect(button('保存图片').disabled).toBe(true);
    expect(screen.getByText(/1080×1350 分享图/).textContent).toBe(`2025-02-30${HINT_TAIL}`);
  });

  it('shows "保存中…" while saving, writes the PNG under the proposed name and closes', async () => {
    let answerDialog: (path: string | null) => void = () => undefined;
    const { host, onClose } = open(EXAM, undefined, (method) => {
      if (method === 'dialog_save') return new Promise((resolve) => (answerDialog = resolve));
      return Promise.resolve(null);
    });
    await settle();
    fireEvent.click(button('保存图片'));
    expect(button('保存中…').disabled).toBe(true);
    expect(host).toHaveBeenCalledWith('dialog_save', {
      defaultName: 'Tessaly-高考-2026-06-07.png',
      filters: [{ name: 'PNG 图片', extensions: ['png'] }],
    });
    answerDialog('/home/u/高考.png');
    await settle();
    expect(host).toHaveBeenLastCalledWith('fs_write_file', {
      path: '/home/u/高考.png',
      contents: btoa(String.fromCharCode(...FAKE_PNG)),
      encoding: 'base64',
    });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it.each<[string, Invoke, string | null]>([
    [
      'cancelled: nothing happens',
      (m) => Promise.resolve(m === 'dialog_save' ? null : undefined),
      null,
    ],
    [
      'failed: the service error text',
      (m) =>
        m === 'dialog_save'
          ? Promise.resolve('/ro/x.png')
          : Promise.reject(new Error('read-only file system')),
      '请求失败，请重试',
    ],
  ])('a save %s, the dialog stays open', async (_, invoke, alert) => {
    const { host, onClose } = open(EXAM, undefined, invoke);
    await settle();
    fireEvent.click(button('保存图片'));
    await settle();
    expect(onClose).not.toHaveBeenCalled();
    expect(button('保存图片').disabled).toBe(false);
    expect(screen.queryByRole('alert')?.textContent ?? null).toBe(alert);
    expect(host.mock.calls.map(([method]) => method)).toEqual(
      alert ? ['dialog_save', 'fs_write_file'] : ['dialog_save'],
    );
  });

  it('closes on Escape in the wide layout', async () => {
    const { onClose } = open();
    await settle();
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
