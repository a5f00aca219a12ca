// @vitest-environment jsdom
// The workspace switcher and the share dialog over the real store, a fresh database and a
// stand-in for the service.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { initCoreForTests } from '../core/testCases';
import { ConfirmHost, resetConfirmForTests } from '../shell/ui';
import { fakeWindowWidth, type FakeWindowWidth } from '../shell/ui/testMedia';
import { ShareDialog } from './ShareDialog';
import { openTestWorkspaces, share, workspace, type TestWorkspaces } from './testWorkspaces';
import { DELETE_WORKSPACE_MESSAGE, WorkspaceSwitcher } from './WorkspaceSwitcher';
import { useWorkspaceStore, type Workspace } from './workspaceStore';

let t: TestWorkspaces;
let media: FakeWindowWidth;
beforeAll(initCoreForTests);
beforeEach(() => {
  t = openTestWorkspaces();
  media = fakeWindowWidth(1280);
  resetConfirmForTests();
});
afterEach(() => {
  cleanup();
  media.restore();
  t.close();
});

const store = () => useWorkspaceStore.getState();

/** Lets the steps the last event started run and the screen show them. */
const settle = () =>
  act(async () => {
    for (let i = 0; i < 5; i++) await new Promise((resolve) => setTimeout(resolve, 0));
  });

async function openSwitcher() {
  await act(() => store().refresh());
  render(
    <>
      <p>页面</p>
      <WorkspaceSwitcher />
      <ConfirmHost />
    </>,
  );
  return openMenu();
}

function trigger() {
  return screen.getByTitle('切换工作空间');
}

function openMenu() {
  fireEvent.click(trigger());
  return screen.getByRole('dialog', { name: '切换工作空间' });
}

const menu = () => screen.queryByRole('dialog', { name: '切换工作空间' });
const entry = (name: string) =>
  within(menu()!)
    .getAllByRole('button')
    .find((b) => b.querySelector('.ws-entry__name')?.textContent === name)!;
const texts = (selector: string) =>
  [...document.querySelectorAll(selector)].map((e) => e.textContent);

describe('WorkspaceSwitcher', () => {
  it('names the current workspace and lists every workspace with the shared ones marked', async () => {
    t.service.own = [
      workspace('w1', { name: '工作', color: '#f43f5e' }),
      workspace('w2', { name: '家庭', color: '' }),
    ];
    t.service.joined = [share('j1', { workspace_name: '球队', owner_email: 'coach@example.com' })];
    const shown = await openSwitcher();
    expect(trigger().textContent).toContain('工作空间');
    expect(trigger().querySelector('.ws-dot')).toBeNull();
    expect(texts('.ws-entry__name')).toEqual(['工作空间', '工作', '家庭', '球队']);
    expect(entry('工作空间').getAttribute('aria-pressed')).toBe('true');
    const badge = within(shown).getByText('共享');
    expect(badge.getAttribute('title')).toBe('由 coach@example.com 共享给你');
    expect((entry('家庭').querySelector('.ws-dot') as HTMLElement).style.background).toBe(
      'rgb(148, 163, 184)',
    );

    fireEvent.click(entry('工作'));
    await settle();
    expect(store().currentId).toBe('w1');
    expect(menu()).toBeNull();
    expect(trigger().textContent).toContain('工作');
    expect((trigger().querySelector('.ws-dot') as HTMLElement).style.background).toBe(
      'rgb(244, 63, 94)',
    );
    openMenu();
    expect(entry('工作').getAttribute('aria-pressed')).toBe('true');
    expect(entry('工作空间').getAttribute('aria-pressed')).toBe('false');
  });

  it('shows "工作空间" for a current id the list does not have', async () => {
    t.service.own = [workspace('w1', { name: '工作' })];
    await act(() => store().refresh());
    useWorkspaceStore.setState({ currentId: 'unknown' });
    render(<WorkspaceSwitcher />);
    expect(trigger().textContent).toContain('工作空间');
  });

  it('closes on a press outside and on Escape, and takes the focus into the menu', async () => {
    await openSwitcher();
    expect(menu()!.contains(document.activeElement)).toBe(true);
    fireEvent.mouseDown(within(menu()!).getByText('管理子空间'));
    expect(menu()).not.toBeNull();
    fireEvent.mouseDown(screen.getByText('页面'));
    expect(menu()).toBeNull();
    openMenu();
    fireEvent.keyDown(menu()!, { key: 'Escape' });
    expect(menu()).toBeNull();
    expect(document.activeElement).toBe(trigger());
  });

  it('answers pending invitations', async () => {
    t.service.joined = [
      share('p1', { status: 'pending', workspace_name: '', owner_email: 'a@example.com' }),
      share('p2', { status: 'pending', workspace_name: '读书会' }),
    ];
    const shown = await openSwitcher();
    expect(within(shown).getByText('待处理邀请（2）')).toBeTruthy();
    expect(texts('.ws-invitation__name')).toEqual(['共享日历', '读书会']);
    expect(texts('.ws-invitation__from')).toEqual(['来自 a@example.com', '来自 owner@example.com']);

    const first = shown.querySelector('.ws-invitation')!;
    fireEvent.click(within(first as HTMLElement).getByText('接受'));
    await settle();
    expect(t.service.calls).toContain('POST /shares/p1/accept');
    expect(within(menu()!).getByText('待处理邀请（1）')).toBeTruthy();
    expect(texts('.ws-entry__name')).toEqual(['工作空间', '共享日历']);

    fireEvent.click(within(menu()!).getByText('拒绝'));
    await settle();
    expect(within(menu()!).queryByText(/待处理邀请/)).toBeNull();
    expect(t.syncs.count).toBe(1);
    // The answered invitation's button went with it; Escape still closes the menu.
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(menu()).toBeNull();
  });

  it('offers sharing and deletion in management mode for own workspaces only', async () => {
    t.service.own = [workspace('w1', { name: '工作' }), workspace('w2', { name: '家庭' })];
    t.service.joined = [share('j1', { workspace_name: '球队' })];
    const shown = await openSwitcher();
    expect(within(shown).queryByText('共享管理')).toBeNull();
    expect(within(shown).queryByPlaceholderText('新工作空间名（如：工作）')).toBeNull();

    fireEvent.click(within(shown).getByText('管理子空间'));
    expect(within(shown).getByText('完成').getAttribute('aria-pressed')).toBe('true');
    const items = [...shown.querySelectorAll('.ws-entries > li')] as HTMLElement[];
    const tools = items.map((li) => ({
      name: li.querySelector('.ws-entry__name')!.textContent,
      share: within(li).queryByText('共享管理') !== null,
      remove: within(li).queryByText('删除子工作空间') !== null,
    }));
    expect(tools).toEqual([
      { name: '工作空间', share: false, remove: false },
      { name: '工作', share: true, remove: true },
      { name: '家庭', share: true, remove: true },
      { name: '球队', share: false, remove: false },
    ]);

    // Choosing an entry leaves management mode.
    fireEvent.click(entry('家庭'));
    await settle();
    openMenu();
    expect(within(menu()!).getByText('管理子空间')).toBeTruthy();
    expect(within(menu()!).queryByText('共享管理')).toBeNull();
  });

  it('creates a workspace: 新建 waits for a name, Enter creates, the field empties', async () => {
    const shown = await openSwitcher();
    fireEvent.click(within(shown).getByText('管理子空间'));
    const field = within(shown).getByPlaceholderText<HTMLInputElement>('新工作空间名（如：工作）');
    const create = within(shown).getByText('新建') as HTMLButtonElement;
    expect(field.maxLength).toBe(32);
    expect(create.disabled).toBe(true);
    fireEvent.change(field, { target: { value: '   ' } });
    expect(create.disabled).toBe(true);

    const colours = within(shown).getAllByRole('radio');
    expect(colours.map((c) => c.getAttribute('aria-label'))).toEqual([
      '#0d9488',
      '#f43f5e',
      '#f59e0b',
      '#10b981',
      '#3b82f6',
      '#8b5cf6',
      '#ec4899',
      '#6366f1',
    ]);
    expect(colours[0]!.getAttribute('aria-checked')).toBe('true');
    fireEvent.click(colours[4]!);

    fireEvent.change(field, { target: { value: ' 工作 ' } });
    expect(create.disabled).toBe(false);
    fireEvent.keyDown(field, { key: 'Enter' });
    await settle();
    expect(store().list).toEqual([expect.objectContaining({ name: '工作', color: '#3b82f6' })]);
    expect(field.value).toBe('');
    expect(texts('.ws-entry__name')).toEqual(['工作空间', '工作']);
  });

  it('keeps 新建 disabled while a creation runs', async () => {
    const shown = await openSwitcher();
    fireEvent.click(within(shown).getByText('管理子空间'));
    let answer: (value: unknown) => void = () => undefined;
    t.service.post = () => new Promise((resolve) => (answer = resolve as never));
    fireEvent.change(within(shown).getByPlaceholderText('新工作空间名（如：工作）'), {
      target: { value: '工作' },
    });
    fireEvent.click(within(shown).getByText('新建'));
    expect((within(shown).getByText('新建') as HTMLButtonElement).disabled).toBe(true);
    answer({ sub_account: workspace('w9', { name: '工作' }) });
    await settle();
    expect((within(shown).getByText('新建') as HTMLButtonElement).disabled).toBe(true);
    expect(store().list.map((w) => w.id)).toEqual(['w9']);
  });

  it('shows a refused creation in the menu and keeps the name', async () => {
    const shown = await openSwitcher();
    fireEvent.click(within(shown).getByText('管理子空间'));
    t.service.refuse('POST /sub-accounts', '工作空间数量已达上限');
    const field = within(shown).getByPlaceholderText<HTMLInputElement>('新工作空间名（如：工作）');
    fireEvent.change(field, { target: { value: '工作' } });
    fireEvent.click(within(shown).getByText('新建'));
    await settle();
    expect(within(menu()!).getByRole('alert').textContent).toBe('工作空间数量已达上限');
    expect(field.value).toBe('工作');
  });

  it('asks before deleting; a refusal shows in the menu, a success removes the entry', async () => {
    t.service.own = [workspace('w1', { name: '工作' })];
    const shown = await openSwitcher();
    fireEvent.click(within(shown).getByText('管理子空间'));

    fireEvent.click(within(shown).getByText('删除子工作空间'));
    let ask = screen.getByRole('alertdialog', { name: '删除子工作空间' });
    expect(within(ask).getByText(DELETE_WORKSPACE_MESSAGE)).toBeTruthy();
    // A press in the confirmation is no press outside the menu.
    fireEvent.mouseDown(within(ask).getByText('取消'));
    fireEvent.click(within(ask).getByText('取消'));
    expect(menu()).not.toBeNull();
    expect(store().list).toHaveLength(1);

    t.service.refuse('DELETE', '共享中的工作空间无法删除');
    fireEvent.click(within(menu()!).getByText('删除子工作空间'));
    ask = screen.getByRole('alertdialog');
    fireEvent.mouseDown(within(ask).getByText('删除'));
    fireEvent.click(within(ask).getByText('删除'));
    await settle();
    expect(within(menu()!).getByRole('alert').textContent).toBe('共享中的工作空间无法删除');

    t.service.heal();
    fireEvent.click(within(menu()!).getByText('删除子工作空间'));
    fireEvent.click(within(screen.getByRole('alertdialog')).getByText('删除'));
    await settle();
    expect(texts('.ws-entry__name')).toEqual(['工作空间']);
    expect(within(menu()!).queryByRole('alert')).toBeNull();
  });

  it('opens the share dialog of a workspace from 共享管理', async () => {
    t.service.own = [workspace('w1', { name: '工作' })];
    const shown = await openSwitcher();
    fireEvent.click(within(shown).getByText('管理子空间'));
    fireEvent.click(within(shown).getByText('共享管理'));
    expect(screen.getByRole('dialog', { name: '共享 · 工作' })).toBeTruthy();
  });
});

describe('ShareDialog', () => {
  const WORK: Workspace = workspace('w1', { name: '工作' });

  async function openDialog() {
    t.service.own = [WORK];
    await act(() => store().refresh());
    render(
      <>
        <ShareDialog workspace={WORK} onClose={() => undefined} />
        <ConfirmHost />
      </>,
    );
    return screen.getByRole('dialog', { name: '共享 · 工作' });
  }

  const field = () => screen.getByRole<HTMLInputElement>('textbox', { name: '邀请邮箱' });
  const inviteButton = () => screen.getByText('邀请', { selector: 'button' }) as HTMLButtonElement;

  it('explains sharing and shows an empty member list', async () => {
    const dialog = await openDialog();
    expect(
      within(dialog).getByText(
        '被邀请的成员接受后，双方在「工作」下建的任务与纪念日互相可见、可编辑； 提醒/笔记/课程/习惯等私人数据不共享。',
      ),
    ).toBeTruthy();
    expect(within(dialog).getByText('成员（0/5）')).toBeTruthy();
    expect(within(dialog).getByText('还没有邀请任何人。')).toBeTruthy();
    expect(field().placeholder.startsWith('对方注册邮箱')).toBe(true);
  });

  it('invites: disabled while empty, then the field empties and the member is listed', async () => {
    t.service.owned = [
      share('other', { workspace_id: 'w2', member_email: 'x@example.com' }),
      share('old', { workspace_id: 'w1', member_email: 'old@example.com', status: 'active' }),
    ];
    const dialog = await openDialog();
    expect(within(dialog).getByText('成员（1/5）')).toBeTruthy();
    expect(inviteButton().disabled).toBe(true);
    fireEvent.change(field(), { target: { value: '  ' } });
    expect(inviteButton().disabled).toBe(true);

    let answer: (value: unknown) => void = () => undefined;
    const post = t.service.post;
    t.service.post = (path, body) => {
      const sent = post(path, body);
      return new Promise((resolve) => (answer = () => resolve(sent as never)));
    };
    fireEvent.change(field(), { target: { value: 'friend@example.com' } });
    expect(inviteButton().disabled).toBe(false);
    fireEvent.keyDown(field(), { key: 'Enter' });
    expect(inviteButton().disabled).toBe(true);
    answer(undefined);
    // The answer's chain takes more turns than a fixed count when the machine is busy.
    await waitFor(() => expect(field().value).toBe(''));
    expect(within(dialog).getByText('邀请已发出，等待对方接受。')).toBeTruthy();
    expect(within(dialog).getByText('成员（2/5）')).toBeTruthy();
    const rows = [...dialog.querySelectorAll('.ws-member')].map((li) => li.textContent);
    expect(rows).toEqual(['old@example.com已接受撤销共享', 'friend@example.com待接受撤销共享']);
  });

  it('shows a refused invitation in the dialog and keeps the address', async () => {
    const dialog = await openDialog();
    t.service.refuse('POST /shares', '该邮箱尚未注册');
    fireEvent.change(field(), { target: { value: 'nobody@example.com' } });
    fireEvent.click(inviteButton());
    await settle();
    expect(within(dialog).getByRole('alert').textContent).toBe('该邮箱尚未注册');
    expect(field().value).toBe('nobody@example.com');
    expect(within(dialog).queryByText('邀请已发出，等待对方接受。')).toBeNull();
  });

  it('asks before revoking; a refusal shows in the dialog', async () => {
    t.service.owned = [share('s1', { workspace_id: 'w1', member_email: 'm@example.com' })];
    const dialog = await openDialog();
    fireEvent.click(within(dialog).getByText('撤销共享'));
    let ask = screen.getByRole('alertdialog', { name: '撤销共享' });
    expect(
      within(ask).getByText('撤销后对方将无法再访问该工作空间，其本地数据会被清扫。'),
    ).toBeTruthy();
    fireEvent.click(within(ask).getByText('取消'));
    expect(t.service.calls).not.toContain('DELETE /shares/s1');

    t.service.refuse('DELETE', '网络繁忙');
    fireEvent.click(within(dialog).getByText('撤销共享'));
    fireEvent.click(within(screen.getByRole('alertdialog')).getByText('撤销'));
    await settle();
    expect(within(dialog).getByRole('alert').textContent).toBe('网络繁忙');

    t.service.heal();
    fireEvent.click(within(dialog).getByText('撤销共享'));
    ask = screen.getByRole('alertdialog');
    fireEvent.click(within(ask).getByText('撤销'));
    await settle();
    expect(t.service.calls).toContain('DELETE /shares/s1');
    expect(within(dialog).getByText('成员（0/5）')).toBeTruthy();
    expect(within(dialog).queryByRole('alert')).toBeNull();
  });
});
