// The search state outside React: reading the service's answer, the query as sent, and the
// runner on an injected clock.
import { describe, expect, it } from 'vitest';
import {
  EMPTY_RESULT,
  parseSearchResult,
  SearchRunner,
  searchQueryText,
  UnexpectedSearchAnswer,
  type SearchClock,
  type SearchResult,
} from './searchState';
import { searchData, taskRecord } from './testSearchService';

/** A clock whose timers run only when the test says so. */
function manualClock() {
  let next = 0;
  const timers = new Map<number, { run: () => void; ms: number }>();
  const clock: SearchClock = {
    setTimeout: (run, ms) => {
      next += 1;
      timers.set(next, { run, ms });
      return next;
    },
    clearTimeout: (handle) => timers.delete(handle as number),
  };
  return {
    clock,
    pending: () => [...timers.values()].map((t) => t.ms),
    fireAll: () => {
      const due = [...timers.values()];
      timers.clear();
      due.forEach((t) => t.run());
    },
  };
}

const flush = async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
};

describe('parseSearchResult', () => {
  it.each([
    ['null', null],
    ['a list', []],
    ['no reminders', { tasks: [], anniversaries: [] }],
    ['a list that is not one', { tasks: [], reminders: {}, anniversaries: [] }],
  ])('refuses an answer with %s', (_, data) => {
    expect(() => parseSearchResult(data)).toThrow(UnexpectedSearchAnswer);
  });

  it('keeps the records in the order received, repaired for the rows', () => {
    const parsed = parseSearchResult(
      searchData(
        [taskRecord('一'), 5, taskRecord('二', { tags: ['a', 3], content: 9 })],
        [{ id: 'r', content: '提醒', trigger_at: '明天' }],
        [{ id: 'a', title: 7, target_date: '2026-01-01', category: 'nope' }],
      ),
    );
    expect(parsed.tasks.map((t) => [t.content, t.tags])).toEqual([
      ['一', []],
      ['', ['a']],
    ]);
    expect(parsed.reminders[0]!.trigger_at).toBeNaN();
    expect(parsed.anniversaries[0]).toMatchObject({ title: '', category: 'default' });
  });
});

describe('searchQueryText', () => {
  it.each([
    ['  周报  ', '周报'],
    ['\t\n', ''],
    ['字'.repeat(130), '字'.repeat(100)],
    // Cut by characters: a character outside the basic plane is never split in two.
    ['😀'.repeat(120), '😀'.repeat(100)],
  ])('%j is sent as %j', (query, sent) => {
    expect(searchQueryText(query)).toBe(sent);
  });
});

describe('SearchRunner', () => {
  it('waits 300 ms on the injected clock, restarting the wait for every change', async () => {
    const { clock, pending, fireAll } = manualClock();
    const sent: string[] = [];
    const answer: SearchResult = { ...EMPTY_RESULT, tasks: [] };
    const runner = new SearchRunner((q) => {
      sent.push(q);
      return Promise.resolve(answer);
    }, clock);
    runner.setQuery('a');
    runner.setQuery('ab ');
    expect(pending()).toEqual([300]);
    fireAll();
    expect(sent).toEqual(['ab']);
    expect(runner.snapshot().loading).toBe(true);
    await flush();
    expect(runner.snapshot()).toEqual({ result: answer, loading: false, error: '' });
  });

  it('turns a search that throws at once into the general failure text', async () => {
    const { clock, fireAll } = manualClock();
    const runner = new SearchRunner(() => {
      throw new TypeError('broken');
    }, clock);
    runner.setQuery('x');
    fireAll();
    await flush();
    expect(runner.snapshot()).toMatchObject({ loading: false, error: '请求失败，请重试' });
  });

  it('drops the answer that arrives after stop', async () => {
    const { clock, fireAll } = manualClock();
    let answer: (r: SearchResult) => void = () => undefined;
    const runner = new SearchRunner(() => new Promise((resolve) => (answer = resolve)), clock);
    runner.setQuery('x');
    fireAll();
    runner.stop();
    answer(parseSearchResult(searchData([taskRecord('迟到')])));
    await flush();
    expect(runner.snapshot().result.tasks).toEqual([]);
  });
});
