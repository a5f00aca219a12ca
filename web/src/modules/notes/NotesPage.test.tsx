// @vitest-environment jsdom
// The notes page over the real store and repository: the 400 ms autosave, switching notes with a
// save pending, pinning, deleting, the length limits and the narrow list/editor switch.
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { initCoreForTests } from '../../core/testCases';
import { ConfirmHost, resetConfirmForTests } from '../../shell/ui';
import { fakeWindowWidth, type FakeWindowWidth } from '../../shell/ui/testMedia';
import { noteContext, useNoteStore } from './noteStore';
import { NotesPage } from './NotesPage';
import { noteRecord, openTestNoteDatabase, type TestNoteDatabase } from './testNotes';

let t: TestNoteDatabase;
let media: FakeWindowWidth;
beforeAll(initCoreForTests);
beforeEach(() => {
  t = openTestNoteDatabase();
  media = fakeWindowWidth(1280);
  resetConfirmForTests();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  media.restore();
  t.close();
});

/** Opens the page over the given notes, already loaded, with only timeouts faked. */
async function open(
  notes = [noteRecord({ id: 'a', title: 'A', content: 'alpha', updated_at: 2 })],
) {
  useNoteStore.getState().hydrate(notes);
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  const view = render(
    <MemoryRouter>
      <NotesPage />
      <ConfirmHost />
    </MemoryRouter>,
  );
  await act(async () => {});
  return view;
}

const body = () => screen.getByLabelText<HTMLTextAreaElement>('笔记内容');
const title = () => screen.getByLabelText<HTMLInputElement>('笔记标题');
/** Each row's text, after "置顶|" when it carries the pin mark. */
const rows = () =>
  within(screen.getByRole('list', { name: '笔记列表' }))
    .getAllByRole('button')
    .map((b) => (within(b).queryByRole('img', { name: '已置顶' }) ? '置顶|' : '') + b.textContent);
const updates = () => t.handedOver.filter((n) => n.updated_at !== n.created_at);

/** Typing as a browser does it: the text replaces the field's selection, or goes in at the caret. */
function typeInto(field: HTMLInputElement, text: string) {
  const { value } = field;
  const from = field.selectionStart ?? value.length;
  const to = field.selectionEnd ?? from;
  fireEvent.change(field, { target: { value: value.slice(0, from) + text + value.slice(to) } });
}

/** Moves the clock of the timeouts, then lets the writes started meanwhile finish. */
async function advance(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
    await t.written();
  });
}

const settle = () => advance(0);

describe('NotesPage', () => {
  it('saves once, 400 ms after the last keystroke, what was typed last', async () => {
    await open();
    t.clock.now = 9_000;
    for (const text of ['a', 'ab', 'abc']) {
      fireEvent.change(body(), { target: { value: text } });
      await advance(300);
    }
    expect(updates()).toHaveLength(0);
    await advance(100);
    expect(updates().map((n) => n.content)).toEqual(['abc']);
    expect(await t.repo.getRecord('note', 'a')).toMatchObject({ content: 'abc', title: 'A' });
  });

  it('cuts a pasted body to 10,000 characters and a title to 100', async () => {
    await open();
    fireEvent.change(body(), { target: { value: 'x'.repeat(12_000) } });
    fireEvent.change(title(), { target: { value: '题'.repeat(120) } });
    expect(body().value).toHaveLength(10_000);
    expect(title().value).toBe('题'.repeat(100));
    await advance(400);
    const stored = await t.repo.getRecord('note', 'a');
    expect(stored?.content).toHaveLength(10_000);
    expect(stored?.title).toHaveLength(100);
  });

  it('writes the pending edit to its own note when another note is selected', async () => {
    await open([
      noteRecord({ id: 'a', title: 'A', content: 'alpha', updated_at: 3 }),
      noteRecord({ id: 'b', title: 'B', content: 'beta', updated_at: 2 }),
    ]);
    fireEvent.change(body(), { target: { value: 'alpha typed' } });
    await advance(100);
    fireEvent.click(screen.getByRole('button', { name: /^B/ }));
    await advance(500);
    expect(body().value).toBe('beta');
    expect(await t.repo.getRecord('note', 'a')).toMatchObject({ content: 'alpha typed' });
    expect(useNoteStore.getState().notes.find((n) => n.id === 'b')).toMatchObject({
      content: 'beta',
      updated_at: 2,
    });
    expect(updates().map((n) => n.id)).toEqual(['a']);
  });

  it('opens a new note after the pinned ones, and pinning saves the buffer and moves it up', async () => {
    await open([
      noteRecord({ id: 'p', title: 'P', pinned: true, updated_at: 1 }),
      noteRecord({ id: 'a', title: 'A', content: 'alpha', updated_at: 2 }),
    ]);
    fireEvent.click(screen.getByRole('button', { name: '新建笔记' }));
    await settle();
    expect(title().value).toBe('未命名笔记');
    expect(rows()).toEqual(['置顶|P暂无内容', '未命名笔记暂无内容', 'Aalpha']);

    fireEvent.click(screen.getByRole('button', { name: /^A/ }));
    fireEvent.change(body(), { target: { value: 'pinned text' } });
    t.clock.now = 9_000;
    fireEvent.click(screen.getByRole('button', { name: '置顶' }));
    await settle();
    expect(rows()[0]).toBe('置顶|Apinned text');
    expect(screen.getByRole('button', { name: '已置顶' }).title).toBe('取消置顶');
    await advance(400); // the cancelled timer writes nothing more
    expect(updates().map((n) => [n.id, n.content, n.pinned])).toEqual([['a', 'pinned text', true]]);
  });

  it('deletes the only note after the confirmation and shows the empty list', async () => {
    await open();
    fireEvent.click(screen.getByRole('button', { name: '删除' }));
    await settle();
    const dialog = screen.getByRole('alertdialog');
    expect(dialog.textContent).toContain('确定删除「A」？');
    fireEvent.click(within(dialog).getByRole('button', { name: '删除' }));
    await settle();
    expect(screen.getByText('还没有笔记')).toBeTruthy();
    expect(screen.getByText('新建一条笔记开始记录吧')).toBeTruthy();
    expect(await t.repo.getRecord('note', 'a')).toMatchObject({ deleted_at: 5_000 });
  });

  it('writes a pending save when the page closes', async () => {
    const view = await open();
    fireEvent.change(title(), { target: { value: 'left behind' } });
    view.unmount();
    await t.written();
    expect(await t.repo.getRecord('note', 'a')).toMatchObject({ title: 'left behind' });
  });

  it.each([
    ['wide', 1280, '新建笔记'],
    ['narrow', 600, '新建'],
  ])(
    '%s: a new note takes the focus with its title selected, so typing replaces it',
    async (_, width, button) => {
      media.resize(width);
      await open();
      fireEvent.click(screen.getAllByRole('button', { name: button })[0]!);
      await settle();
      expect(document.activeElement).toBe(title());
      typeInto(title(), '周报');
      expect(title().value).toBe('周报');
      await advance(400);
      const created = useNoteStore.getState().notes.find((n) => n.id !== 'a');
      expect(created?.title).toBe('周报');
    },
  );

  it('selecting an existing note leaves the focus where it was', async () => {
    await open([
      noteRecord({ id: 'a', title: 'A', updated_at: 3 }),
      noteRecord({ id: 'b', title: 'B', updated_at: 2 }),
    ]);
    fireEvent.click(screen.getByRole('button', { name: /^B/ }));
    await settle();
    expect(document.activeElement).not.toBe(title());
  });

  it('shows a failed creation above the page', async () => {
    await open([]);
    noteContext.enqueue = () => Promise.reject(new Error('disk full'));
    fireEvent.click(screen.getAllByRole('button', { name: '新建笔记' })[0]!);
    await settle();
    expect(screen.getByRole('alert').textContent).toBe('请求失败，请重试');
  });

  it('shows the list or the editor in a narrow window, switched by a row and "返回列表"', async () => {
    media.resize(600);
    await open();
    expect(screen.queryByLabelText('笔记内容')).toBeNull();
    expect(screen.getByRole('button', { name: '新建' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: /^A/ }));
    expect(body().value).toBe('alpha');
    expect(screen.queryByRole('list', { name: '笔记列表' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: '返回列表' }));
    expect(rows()).toEqual(['Aalpha']);
  });
});
