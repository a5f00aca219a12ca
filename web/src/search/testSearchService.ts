// A service client for search tests: every GET /search waits until the test answers it, so a
// test decides the order in which answers arrive.
import { ServiceClient } from '../sync/serviceClient';
import { searchContext } from './searchState';

export const BASE = 'http://service.test/api/v1';

export interface PendingSearch {
  /** The request's address, without the base. */
  url: string;
  /** The `q` parameter as the service receives it. */
  q: string | null;
  answer(status: number, body: unknown): void;
  /** No response at all (no connection). */
  fail(): void;
}

export interface FakeSearchService {
  requests: PendingSearch[];
  /** Answers the request with the `data` of a success. */
  answerWith(request: PendingSearch, data: unknown): void;
  restore(): void;
}

export function fakeSearchService(): FakeSearchService {
  const requests: PendingSearch[] = [];
  const client = new ServiceClient({
    baseUrl: () => BASE,
    transport: (req) =>
      new Promise((resolve, reject) => {
        const url = req.url.slice(BASE.length);
        requests.push({
          url,
          q: new URL(req.url).searchParams.get('q'),
          answer: (status, body) =>
            resolve({ status, text: typeof body === 'string' ? body : JSON.stringify(body) }),
          fail: () => reject(new Error('connection refused')),
        });
      }),
    tokens: { accessToken: () => 'token', refresh: () => Promise.resolve(null) },
  });
  const previous = searchContext.client;
  searchContext.client = () => client;
  return {
    requests,
    answerWith: (request, data) => request.answer(200, { data }),
    restore: () => {
      searchContext.client = previous;
    },
  };
}

let nextId = 0;

/** A task as the service sends it: a whole record, of which the rows read a few fields. */
export function taskRecord(content: string, fields: Record<string, unknown> = {}) {
  nextId += 1;
  return {
    id: `t${nextId}`,
    user_id: 'u1',
    created_at: 1,
    updated_at: 1,
    deleted_at: null,
    sub_account_id: null,
    date: '2026-03-05',
    content,
    completed: false,
    sort_order: 0,
    postpone_count: 0,
    recurrence: '',
    count: null,
    finished: false,
    priority: '',
    time: '',
    subtasks: [],
    tags: [],
    ...fields,
  };
}

export function searchData(
  tasks: unknown[] = [],
  reminders: unknown[] = [],
  anniversaries: unknown[] = [],
) {
  return { tasks, reminders, anniversaries };
}
