// @vitest-environment jsdom
// The countdown-day editor over the real store and repository, on a fixed today (2026-02-10),
// with a photo reader standing in for the canvas that jsdom lacks.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { initCoreForTests } from '../core/testCases';
import type { Anniversary } from '../store';
import { fakeWindowWidth, type FakeWindowWidth } from '../shell/ui/testMedia';
import { useUiPanels } from '../shell/uiPanels';
import { ServiceError } from '../sync/serviceClient';
import { AnniversaryEditor, LUNAR_MONTHLY_TIP } from './AnniversaryEditor';
import { PHOTO_READ_FAILED, type PhotoReader } from './anniversaryPhoto';
import { useAnniversaryStore } from './anniversaryStore';
import {
  anniversaryRecord,
  openTestAnniversaryDatabase,
  type TestAnniversaryDatabase,
} from './testAnniversaries';

const TODAY = '2026-02-10';

let t: TestAnniversaryDatabase;
let media: FakeWindowWidth;
const originalStore = useAnniversaryStore.getState();
beforeAll(initCoreForTests);
beforeEach(() => {
  t = openTestAnniversaryDatabase();
  media = fakeWindowWidth(1280);
});
afterEach(() => {
  cleanup();
  media.restore();
  useAnniversaryStore.setState({ create: originalStore.create, update: originalStore.update });
  useUiPanels.getState().closeHistory();
  t.close();
});

const unusedReader: PhotoReader = () => Promise.reject(new Error('no photo expected'));

async function open(anniversary: Anniversary | null, readPhoto: PhotoReader = unusedReader) {
  if (anniversary) useAnniversaryStore.getState().hydrate([anniversary]);
  const onClose = vi.fn();
  render(
    <AnniversaryEditor
      anniversary={anniversary}
      onClose={onClose}
      today={() => TODAY}
      readPhoto={readPhoto}
    />,
  );
  await settle();
  return onClose;
}

/** Lets the steps the last event started run, their writes finish and the editor show them. */
const settle = () =>
  act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 0));
    await t.written();
  });

/**
 * A button by its aria-label, else its whole text, else the first part of its text (a rule's
 * name before its hint). Role queries are slow over this many buttons.
 */
const button = (name: string) => {
  const all = [...document.querySelectorAll('button')];
  const text = (b: HTMLButtonElement) => b.textContent?.trim() ?? '';
  const found =
    all.find((b) => b.getAttribute('aria-label') === name) ??
    all.find((b) => text(b) === name) ??
    all.find((b) => b.firstElementChild?.textContent === name);
  if (!found) throw new Error(`no button "${name}"`);
  return found;
};
const pressed = (name: string) => button(name).getAttribute('aria-pressed') === 'true';
const nameField = () => screen.getByPlaceholderText<HTMLInputElement>('倒数日名称，如：恋爱纪念');
const errorLine = () => screen.queryByRole('alert')?.textContent ?? null;
const heading = () => document.querySelector('.ui-panel__title')?.textContent;
const chosenLine = () => document.querySelector('.ann-picker__chosen')?.textContent;
const typeName = (value: string) => fireEvent.change(nameField(), { target: { value } });
const save = async () => {
  fireEvent.click(button('保存'));
  await settle();
};
const stored = (id: string) => t.repo.getRecord('anniversary', id);
const ruleStates = () =>
  ['整月', '百天', '整年', '第 N 天'].map((r) => [r, pressed(r), button(r).disabled]);

describe('AnniversaryEditor', () => {
  it('checks the name, then the date, then the rules, and writes nothing until all pass', async () => {
    const onClose = await open(null);
    expect(heading()).toBe('新建倒数日');
    expect(nameField().maxLength).toBe(100);
    expect(chosenLine()).toBe('点击选择目标日期');
    expect([...document.querySelectorAll('.ann-editor__rule')].map((b) => b.textContent)).toEqual([
      '整月每月同一天提醒',
      '百天每满 100 天提醒',
      '整年每年周年提醒',
      '第 N 天· 正数累计（从目标日起每天计数，与倒数规则互斥）',
    ]);
    expect(screen.queryByText('历史')).toBeNull();
    expect(screen.queryByText('上传照片')).toBeNull();
    expect(screen.queryByText('照片仅存本机，用于分享卡照片模板')).toBeNull();

    await save();
    expect(errorLine()).toBe('请填写倒数日名称');
    typeName('   ');
    await save();
    expect(errorLine()).toBe('请填写倒数日名称');
    typeName('考研');
    await save();
    expect(errorLine()).toBe('请选择目标日期');
    fireEvent.click(button('2026-02-20'));
    await save();
    expect(errorLine()).toBe('请至少选择一种提醒方式');
    fireEvent.click(button('整年'));
    fireEvent.click(button('整年'));
    await save();
    expect(errorLine()).toBe('请至少选择一种提醒方式');

    expect(useAnniversaryStore.getState().anniversaries).toEqual([]);
    expect(t.handedOver).toEqual([]);
    expect(onClose).not.toHaveBeenCalled();
  });

  it('creates a lunar birthday with the trimmed name, the date key and the choices, then closes', async () => {
    const onClose = await open(null);
    typeName('  妈妈生日 ');
    fireEvent.click(button('农历'));
    fireEvent.click(button('2026-02-16'));
    expect(chosenLine()).toBe('已选择：2026-02-16（农历2025年腊月廿九）');
    fireEvent.click(button('整年'));
    fireEvent.click(button('百天'));
    fireEvent.click(button('🎂 生日'));
    await save();

    expect(onClose).toHaveBeenCalledTimes(1);
    expect(await stored('a-1')).toEqual({
      id: 'a-1',
      user_id: 'u1',
      title: '妈妈生日',
      target_date: '2026-02-16',
      rules: ['yearly', 'hundred_day'],
      color: '#f43f5e',
      category: 'birthday',
      calendar: 'lunar',
      sub_account_id: null,
      created_at: 5_000,
      updated_at: 5_000,
      deleted_at: null,
    });
  });

  it('edits what it shows, keeps every other field, and opens the record’s history', async () => {
    const record = anniversaryRecord({
      id: 'b',
      title: '结婚纪念',
      target_date: '2019-10-01',
      rules: ['hundred_day'],
      color: '#10b981',
      category: 'holiday',
      calendar: 'lunar',
      sub_account_id: 'w1',
      created_at: 1_500,
    });
    const onClose = await open(record);
    expect(heading()).toBe('编辑倒数日');
    expect(nameField().value).toBe('结婚纪念');
    expect([pressed('农历'), pressed('公历'), pressed('百天'), pressed('整年')]).toEqual([
      true,
      false,
      true,
      false,
    ]);
    expect([pressed('🎄 节日'), pressed('#10b981')]).toEqual([true, true]);
    expect(chosenLine()).toMatch(/^已选择：2019-10-01（农历2019年/);
    expect(button('2019-10-01').getAttribute('aria-pressed')).toBe('true');

    fireEvent.click(button('历史'));
    expect(useUiPanels.getState()).toMatchObject({
      historyOpen: true,
      historyFilter: { kind: 'anniversary', id: 'b' },
    });

    typeName('结婚七周年');
    t.clock.now = 9_000;
    await save();
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(await stored('b')).toEqual({ ...record, title: '结婚七周年', updated_at: 9_000 });
    expect(useAnniversaryStore.getState().anniversaries).toHaveLength(1);
  });

  it('农历 drops 整月 and disables it with its reason; 公历 offers it again unchosen', async () => {
    await open(null);
    fireEvent.click(button('整月'));
    fireEvent.click(button('整年'));
    expect(button('整月').title).toBe('');
    fireEvent.click(button('农历'));
    expect(ruleStates()).toEqual([
      ['整月', false, true],
      ['百天', false, false],
      ['整年', true, false],
      ['第 N 天', false, false],
    ]);
    expect(button('整月').title).toBe(LUNAR_MONTHLY_TIP);
    expect(LUNAR_MONTHLY_TIP).toBe('农历月长 29/30 天浮动，不支持整月提醒');

    fireEvent.click(button('公历'));
    expect(ruleStates()[0]).toEqual(['整月', false, false]);

    typeName('x');
    fireEvent.click(button('2026-02-11'));
    await save();
    expect(await stored('a-1')).toMatchObject({ rules: ['yearly'], calendar: 'solar' });
  });

  it('第 N 天 replaces the rules with exactly countup and disables the three; again clears', async () => {
    await open(null);
    typeName('戒烟');
    fireEvent.click(button('2026-02-01'));
    fireEvent.click(button('整年'));
    fireEvent.click(button('百天'));
    fireEvent.click(button('第 N 天'));
    expect(ruleStates()).toEqual([
      ['整月', false, true],
      ['百天', false, true],
      ['整年', false, true],
      ['第 N 天', true, false],
    ]);

    fireEvent.click(button('第 N 天'));
    expect(ruleStates().map(([, on, disabled]) => [on, disabled])).toEqual(
      Array(4).fill([false, false]),
    );
    await save();
    expect(errorLine()).toBe('请至少选择一种提醒方式');

    fireEvent.click(button('第 N 天'));
    await save();
    expect(await stored('a-1')).toMatchObject({ rules: ['countup'] });
  });

  it('a category brings its colour; a swatch chosen after it wins', async () => {
    await open(null);
    expect([pressed('📌 默认'), pressed('#f43f5e')]).toEqual([true, true]);
    fireEvent.click(button('📚 考试'));
    expect([pressed('📚 考试'), pressed('#3b82f6'), pressed('#f43f5e')]).toEqual([
      true,
      true,
      false,
    ]);
    fireEvent.click(button('💝 纪念日'));
    expect(pressed('#8b5cf6')).toBe(true);
    fireEvent.click(button('#f59e0b'));
    expect([pressed('💝 纪念日'), pressed('#8b5cf6'), pressed('#f59e0b')]).toEqual([
      true,
      false,
      true,
    ]);
    typeName('恋爱纪念');
    fireEvent.click(button('2026-02-14'));
    fireEvent.click(button('整年'));
    await save();
    expect(await stored('a-1')).toMatchObject({ color: '#f59e0b', category: 'anniversary' });
  });

  it('shows 保存中… while saving and the service’s message when the save fails, staying open', async () => {
    let fail: (e: unknown) => void = () => undefined;
    useAnniversaryStore.setState({
      create: () =>
        new Promise((_, reject) => {
          fail = reject;
        }),
    });
    const onClose = await open(null);
    typeName('考试');
    fireEvent.click(button('2026-02-27'));
    fireEvent.click(button('整年'));
    fireEvent.click(button('保存'));
    expect(button('保存中…').disabled).toBe(true);

    await act(async () => {
      fail(new ServiceError(409, { message: '名称已存在' }, false, 'conflict'));
      await Promise.resolve();
    });
    expect(errorLine()).toBe('名称已存在');
    expect(button('保存').disabled).toBe(false);
    expect(onClose).not.toHaveBeenCalled();
  });

  describe('the photo', () => {
    const file = new File(['not really a jpeg'], 'photo.jpg', { type: 'image/jpeg' });
    const input = () => screen.getByLabelText<HTMLInputElement>('选择照片');
    const choose = async () => {
      fireEvent.change(input(), { target: { files: [file] } });
      await settle();
    };
    const thumbnail = () => document.querySelector<HTMLImageElement>('img.ann-editor__thumb');

    it('uploads: the reader’s picture is stored at once and shown; 删除 removes it at once', async () => {
      const reader = vi.fn<PhotoReader>(() => Promise.resolve('data:image/jpeg;base64,NEW'));
      const onClose = await open(anniversaryRecord({ id: 'p' }), reader);
      expect(screen.getByText('照片仅存本机，用于分享卡照片模板')).toBeTruthy();
      expect(thumbnail()).toBeNull();
      expect(screen.queryByText('删除')).toBeNull();

      fireEvent.click(button('上传照片'));
      await choose();
      expect(reader).toHaveBeenCalledWith(file);
      await waitFor(() =>
        expect(thumbnail()?.getAttribute('src')).toBe('data:image/jpeg;base64,NEW'),
      );
      expect(await t.repo.getAnnImage('p')).toBe('data:image/jpeg;base64,NEW');
      expect(button('更换照片')).toBeTruthy();

      fireEvent.click(button('删除'));
      await waitFor(() => expect(thumbnail()).toBeNull());
      expect(await t.repo.getAnnImage('p')).toBeNull();
      expect(button('上传照片')).toBeTruthy();
      // The photo is not part of the record: nothing was queued, and the editor stays open.
      expect(t.handedOver).toEqual([]);
      expect(onClose).not.toHaveBeenCalled();
    });

    it('shows the stored photo on opening and replaces it', async () => {
      await t.repo.putAnnImage('p', 'data:image/jpeg;base64,OLD');
      await open(anniversaryRecord({ id: 'p' }), () =>
        Promise.resolve('data:image/jpeg;base64,NEWER'),
      );
      await waitFor(() =>
        expect(thumbnail()?.getAttribute('src')).toBe('data:image/jpeg;base64,OLD'),
      );
      expect(screen.queryByText('上传照片')).toBeNull();
      await choose();
      await waitFor(() =>
        expect(thumbnail()?.getAttribute('src')).toBe('data:image/jpeg;base64,NEWER'),
      );
      expect(await t.repo.getAnnImage('p')).toBe('data:image/jpeg;base64,NEWER');
    });

    it('a file that cannot be read shows the message and keeps the photo there was', async () => {
      await t.repo.putAnnImage('p', 'data:image/jpeg;base64,OLD');
      await open(anniversaryRecord({ id: 'p' }), () => Promise.reject(new Error('no image')));
      await waitFor(() =>
        expect(thumbnail()?.getAttribute('src')).toBe('data:image/jpeg;base64,OLD'),
      );
      await choose();
      await waitFor(() => expect(errorLine()).toBe(PHOTO_READ_FAILED));
      expect(PHOTO_READ_FAILED).toBe('图片读取失败，请换一张试试');
      expect(await t.repo.getAnnImage('p')).toBe('data:image/jpeg;base64,OLD');
      expect(thumbnail()?.getAttribute('src')).toBe('data:image/jpeg;base64,OLD');
    });
  });
});
