// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  DISPLAY_SETTINGS_KEY,
  memorySettingsStorage,
  resetDisplaySettingsForTests,
  useDisplaySettings,
} from '../shell/settings';
import { PostponeSettingsDialog } from './PostponeSettingsDialog';

afterEach(cleanup);

describe('PostponeSettingsDialog', () => {
  it('saves the switch at once and closes with "完成"', () => {
    const storage = memorySettingsStorage({});
    resetDisplaySettingsForTests(storage);
    const onClose = vi.fn();
    render(<PostponeSettingsDialog onClose={onClose} />);
    expect(screen.getByRole('dialog', { name: '未完成任务自动延期' })).toBeTruthy();
    const toggle = screen.getByRole('switch', { name: '自动延期未完成任务' });
    expect(toggle.getAttribute('aria-checked')).toBe('false');
    fireEvent.click(toggle);
    expect(useDisplaySettings.getState().settings.autoPostpone).toBe(true);
    expect(JSON.parse(storage.getItem(DISPLAY_SETTINGS_KEY)!)).toMatchObject({
      autoPostpone: true,
    });
    expect(toggle.getAttribute('aria-checked')).toBe('true');
    fireEvent.click(screen.getByRole('button', { name: '完成' }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
