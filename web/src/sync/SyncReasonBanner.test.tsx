// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';
import { useUiPanels } from '../shell/uiPanels';
import { RefusedRecordsNotice, SyncReasonBanner } from './SyncReasonBanner';
import { resetSession, SYNC_REFUSED, useSyncStore } from './syncEngine';

afterEach(() => {
  cleanup();
  resetSession();
  useUiPanels.getState().closeAccount();
});

it('shows the refusal until sign-out and opens the account dialog when clicked', () => {
  render(<SyncReasonBanner />);
  expect(screen.queryByRole('alert')).toBeNull();
  act(() => useSyncStore.setState({ syncReason: SYNC_REFUSED }));
  const bar = screen.getByRole('alert');
  expect(bar.textContent).toBe(`${SYNC_REFUSED}（点击查看账户）`);
  fireEvent.click(bar);
  expect(useUiPanels.getState().accountOpen).toBe(true);
  act(() => resetSession());
  expect(screen.queryByRole('alert')).toBeNull();
});

it('lists the records the service refused until an upload is accepted', () => {
  render(<RefusedRecordsNotice />);
  expect(screen.queryByRole('status')).toBeNull();
  act(() =>
    useSyncStore.setState({
      rejected: [
        { entity: 'task', id: 't1', error_code: 'record_forbidden', message: '无权修改该记录' },
        { entity: 'note', id: 'n1', error_code: 'invalid_record', message: '' },
      ],
    }),
  );
  const notice = screen.getByRole('status');
  expect(notice.querySelector('summary')!.textContent).toBe(
    '有 2 条记录未能同步到服务器，已保留在本机',
  );
  expect([...notice.querySelectorAll('li')].map((li) => li.textContent)).toEqual([
    '任务 t1：无权修改该记录',
    '笔记 n1：invalid_record',
  ]);
  act(() => useSyncStore.setState({ rejected: [] }));
  expect(screen.queryByRole('status')).toBeNull();
});
