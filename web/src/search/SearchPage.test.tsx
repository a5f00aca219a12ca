// @vitest-environment jsdom
// The page "/search": its heading and way back, and the same search as the dialog.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter, Route, Routes } from 'react-router';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { SearchPage } from './SearchPage';
import {
  fakeSearchService,
  searchData,
  taskRecord,
  type FakeSearchService,
} from './testSearchService';

let service: FakeSearchService;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  service = fakeSearchService();
  render(
    <MemoryRouter initialEntries={['/search']}>
      <Routes>
        <Route path="/" element={<p>日历首页</p>} />
        <Route path="/search" element={<SearchPage />} />
      </Routes>
    </MemoryRouter>,
  );
});

afterEach(() => {
  cleanup();
  service.restore();
  vi.useRealTimers();
});

it('shows the heading, the subtitle and the focused field over the hint card', () => {
  expect(screen.getByRole('heading', { level: 1, name: '全局搜索' })).toBeTruthy();
  expect(screen.getByText('搜索任务、提醒和倒数日')).toBeTruthy();
  expect(document.activeElement).toBe(screen.getByPlaceholderText('输入关键词搜索…'));
  expect(screen.getByText('输入关键词开始搜索')).toBeTruthy();
});

it('goes back to the calendar with 返回日历', () => {
  const back = screen.getByRole('link', { name: '返回日历' });
  expect(back.getAttribute('href')).toBe('/');
  fireEvent.click(back);
  expect(screen.getByText('日历首页')).toBeTruthy();
});

it('searches like the dialog', async () => {
  fireEvent.change(screen.getByPlaceholderText('输入关键词搜索…'), { target: { value: '报告' } });
  await act(async () => {
    await vi.advanceTimersByTimeAsync(300);
  });
  expect(service.requests.map((r) => r.q)).toEqual(['报告']);
  service.answerWith(service.requests[0]!, searchData([taskRecord('写报告')]));
  await act(async () => {
    for (let i = 0; i < 20; i++) await Promise.resolve();
  });
  expect(screen.getByText('找到 1 条结果')).toBeTruthy();
  expect(screen.getByText('写报告')).toBeTruthy();
});
