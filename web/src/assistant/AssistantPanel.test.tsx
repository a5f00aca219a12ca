// @vitest-environment jsdom
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  ServiceClient,
  type TransportRequest,
  type TransportResponse,
} from '../sync/serviceClient';
import { dialogTestEnvironment, type TestTaskDatabase } from '../tasks/testDatabase';
import { AssistantPanel } from './AssistantPanel';
import { assistantContext, assistantErrorText } from './assistantService';

const BASE = 'http://service.test/api/v1';

interface Sent {
  path: string;
  body: unknown;
  timeoutMs: number;
}

/** The service as the test scripts it: each request takes the next answer (or waits for one). */
function fakeService() {
  const sent: Sent[] = [];
  const answers: (TransportResponse | Error | Promise<TransportResponse>)[] = [];
  const client = new ServiceClient({
    baseUrl: () => BASE,
    transport: async (req: TransportRequest) => {
      sent.push({
        path: req.url.slice(BASE.length),
        body: req.body === undefined ? undefined : JSON.parse(req.body),
        timeoutMs: req.timeoutMs,
      });
      const next = answers.shift();
      if (next === undefined) throw new Error('no answer scripted');
      if (next instanceof Error) throw next;
      return next;
    },
    tokens: { accessToken: () => 'token', refresh: () => Promise.resolve(null) },
  });
  return {
    sent,
    reply(status: number, body: unknown) {
      answers.push({ status, text: JSON.stringify(body) });
    },
    data(data: unknown) {
      answers.push({ status: 200, text: JSON.stringify({ data }) });
    },
    /** An answer the test releases later. */
    hold(): (status: number, body: unknown) => void {
      let release!: (r: TransportResponse) => void;
      answers.push(new Promise((resolve) => (release = resolve)));
      return (status, body) => release({ status, text: JSON.stringify(body) });
    },
    unreachable() {
      answers.push(new Error('connection refused'));
    },
    client,
  };
}

const TASKS = [
  { content: '开会', date: '2025-03-14', time: '15:00', priority: 'high', tags: ['工作', '周会'] },
  { content: '交报告', date: '2025-03-14', time: '', priority: '' },
  { content: '买菜', date: '2025-03-13', time: '', priority: 'low', tags: [] },
];

const testDb = dialogTestEnvironment();
let db: TestTaskDatabase;
let service: ReturnType<typeof fakeService>;
const defaultClient = assistantContext.client;
beforeEach(() => {
  db = testDb();
  service = fakeService();
  assistantContext.client = () => service.client;
});
afterEach(() => {
  assistantContext.client = defaultClient;
});

const button = (name: string | RegExp) => screen.getByRole('button', { name });
const rows = () =>
  within(screen.getByRole('list', { name: '解析出的任务' })).getAllByRole('listitem');
const box = (content: string) => screen.getByRole('checkbox', { name: `保留 ${content}` });
const dateField = (content: string) =>
  screen.getByLabelText(`${content} 的日期`) as HTMLInputElement;

async function parsed(text = '明天下午3点开会，周五之前交报告，买菜', tasks: unknown = TASKS) {
  render(<AssistantPanel onClose={() => undefined} />);
  service.data({ tasks, quota_remaining: 41 });
  fireEvent.change(screen.getByLabelText('要解析的内容'), { target: { value: `  ${text} ` } });
  fireEvent.click(button('解析任务'));
  await screen.findByText(/解析出 /);
}

const saved = async () =>
  (await db.repo.allTasks())
    .map((t) => [t.date, t.content, t.time, t.priority, t.tags.join(',')])
    .sort();

describe('AssistantPanel, 批量建任务', () => {
  it('parses, lets rows be unticked and redated, and creates the kept ones through the task store', async () => {
    await parsed();
    expect(service.sent[0]).toEqual({
      path: '/ai/parse',
      body: { text: '明天下午3点开会，周五之前交报告，买菜' },
      timeoutMs: 60_000,
    });
    expect(screen.getByText('解析出 3 个任务（已选 3），确认后创建：')).toBeTruthy();
    expect(rows()[0]!.textContent).toBe('15:00高开会#工作#周会');
    expect(rows()[1]!.textContent).toBe('交报告');
    expect(screen.getByText('本月剩余 41 次')).toBeTruthy();

    // A changed date survives excluding and re-including the row; the field is off meanwhile.
    fireEvent.change(dateField('交报告'), { target: { value: '2025-03-20' } });
    fireEvent.click(box('交报告'));
    expect(dateField('交报告').disabled).toBe(true);
    expect(rows()[1]!.className).toContain('assistant-row--off');
    fireEvent.click(box('交报告'));
    expect(dateField('交报告').value).toBe('2025-03-20');

    fireEvent.click(box('买菜'));
    expect(screen.getByText('解析出 3 个任务（已选 2），确认后创建：')).toBeTruthy();
    fireEvent.click(button('创建 2 个任务'));
    expect(await screen.findByText('已创建 2 个任务，可在日历中查看。')).toBeTruthy();
    expect(await saved()).toEqual([
      ['2025-03-14', '开会', '15:00', 'high', '工作,周会'],
      ['2025-03-20', '交报告', '', '', ''],
    ]);
    expect(screen.queryByRole('list', { name: '解析出的任务' })).toBeNull();
    expect((screen.getByLabelText('要解析的内容') as HTMLTextAreaElement).value).toBe('');
    // Created tasks wait for upload like every other change.
    expect((await db.repo.pendingRows()).length).toBe(2);
  });

  it('excluding every row disables the create button; ticking one again enables it', async () => {
    await parsed();
    for (const c of ['开会', '交报告', '买菜']) fireEvent.click(box(c));
    expect(button('创建 0 个任务')).toHaveProperty('disabled', true);
    fireEvent.click(box('买菜'));
    expect(button('创建 1 个任务')).toHaveProperty('disabled', false);
  });

  it('a retry after a failed creation creates only the rows not created yet', async () => {
    await parsed();
    const put = db.repo.putAndQueue.bind(db.repo);
    let writes = 0;
    vi.spyOn(db.repo, 'putAndQueue').mockImplementation((kind, records) =>
      ++writes === 2 ? Promise.reject(new Error('disk full')) : put(kind, records),
    );
    fireEvent.click(button('创建 3 个任务'));
    expect(await screen.findByText('创建失败，请重试')).toBeTruthy();
    expect(rows().length).toBe(3);
    fireEvent.click(button('创建 3 个任务'));
    expect(await screen.findByText('已创建 3 个任务，可在日历中查看。')).toBeTruthy();
    expect((await saved()).map((t) => t[1])).toEqual(['买菜', '交报告', '开会'].sort());
    expect(screen.queryByText('创建失败，请重试')).toBeNull();
  });

  it('shows the busy label, then the empty-result error', async () => {
    render(<AssistantPanel onClose={() => undefined} />);
    expect(button('解析任务')).toHaveProperty('disabled', true);
    fireEvent.change(screen.getByLabelText('要解析的内容'), { target: { value: '   ' } });
    expect(button('解析任务')).toHaveProperty('disabled', true);
    fireEvent.change(screen.getByLabelText('要解析的内容'), { target: { value: '嗯' } });
    const release = service.hold();
    fireEvent.click(button('解析任务'));
    expect(button('解析中…')).toHaveProperty('disabled', true);
    await act(async () => release(200, { data: { tasks: [], quota_remaining: 3 } }));
    expect(await screen.findByRole('alert')).toHaveProperty(
      'textContent',
      '没有解析出任务，换个说法试试',
    );
    expect(button('解析任务')).toHaveProperty('disabled', false);
    expect(screen.getByText('本月剩余 3 次')).toBeTruthy();
  });

  it('an answer without a proper task list fails like any unreadable answer', async () => {
    render(<AssistantPanel onClose={() => undefined} />);
    service.data({ tasks: [{ content: '开会', date: '明天' }] });
    fireEvent.change(screen.getByLabelText('要解析的内容'), { target: { value: '开会' } });
    fireEvent.click(button('解析任务'));
    expect(await screen.findByRole('alert')).toHaveProperty('textContent', '请求失败，请重试');
    expect(screen.queryByText(/本月剩余/)).toBeNull();
  });
});

describe('AssistantPanel, 每周总结', () => {
  it('renders the light Markdown as elements, never as HTML', async () => {
    render(<AssistantPanel onClose={() => undefined} />);
    fireEvent.click(screen.getByRole('tab', { name: '每周总结' }));
    service.data({
      summary:
        '# 本周回顾\n  * 完成 3 项  \n\n## 亮点与风险\n- <img src=x onerror=alert(1)>\n### 不是标题\n普通一行',
      quota_remaining: 7,
    });
    fireEvent.click(button('生成本周总结'));
    const view = await screen.findByLabelText('本周总结');
    const lines = Array.from(view.children).map((e) => [
      e.className,
      e.textContent,
      e.querySelector('strong') !== null,
    ]);
    expect(lines).toEqual([
      ['assistant-heading', '本周回顾', true],
      ['assistant-bullet', '•完成 3 项', false],
      ['assistant-gap', '', false],
      ['assistant-heading', '亮点与风险', true],
      ['assistant-bullet', '•<img src=x onerror=alert(1)>', false],
      ['', '### 不是标题', false],
      ['', '普通一行', false],
    ]);
    expect(view.querySelector('img')).toBeNull();
    expect(button('重新生成')).toBeTruthy();
    expect(screen.getByText('本月剩余 7 次')).toBeTruthy();
    expect(service.sent[0]).toEqual({ path: '/ai/weekly-summary', body: {}, timeoutMs: 60_000 });
  });

  it('shows the error of a failed run; switching tabs clears it', async () => {
    render(<AssistantPanel onClose={() => undefined} />);
    fireEvent.click(screen.getByRole('tab', { name: '每周总结' }));
    service.reply(503, { message: '随便什么', error_code: 'ai_disabled' });
    fireEvent.click(button('生成本周总结'));
    expect(await screen.findByRole('alert')).toHaveProperty(
      'textContent',
      'AI 服务未配置，请联系管理员',
    );
    expect(button('生成本周总结')).toHaveProperty('disabled', false);
    fireEvent.click(screen.getByRole('tab', { name: '批量建任务' }));
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
  });
});

describe('assistantErrorText', () => {
  it.each([
    [429, { message: '本月 AI 次数已用完' }, '本月 AI 次数已用完'],
    [429, {}, '请求过于频繁或本月次数已用完'],
    [503, { message: '服务关闭' }, 'AI 服务未配置，请联系管理员'],
    [503, 'Service Unavailable', 'AI 服务未配置，请联系管理员'],
    [502, { message: 'AI 服务暂时不可用，请稍后再试' }, 'AI 服务暂时不可用，请稍后再试'],
    [502, { message: '' }, 'AI 生成失败，请稍后再试'],
    [500, { message: '服务器出错' }, '服务器出错'],
    [400, {}, '请求失败，请重试'],
  ] as const)('%i %j', async (status, body, text) => {
    service.reply(status, body);
    const error = await service.client.post('/ai/parse', {}).catch((e: unknown) => e);
    expect(assistantErrorText(error)).toBe(text);
  });

  it('no response at all', async () => {
    service.unreachable();
    const error = await service.client.post('/ai/parse', {}).catch((e: unknown) => e);
    expect(assistantErrorText(error)).toBe('无法连接服务器');
  });
});
