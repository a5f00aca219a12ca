// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';
import { useUiPanels } from '../shell/uiPanels';
import { SyncReasonBanner } from './SyncReasonBanner';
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
