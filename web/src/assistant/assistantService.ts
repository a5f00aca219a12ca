// The assistant's two calls to the account service, which does all the work: a sentence turned
// into dated tasks, and the weekly summary. Answers are checked before use; one that lacks the
// expected fields fails like any other answer the client cannot read.
import { serviceClient } from '../shell/session';
import { ServiceError, serviceErrorText, statusOf } from '../sync/serviceClient';
import type { TaskPriority } from '../store';

export const PARSE_PATH = '/ai/parse';
export const SUMMARY_PATH = '/ai/weekly-summary';
/** Both calls may wait on a language model. */
export const ASSISTANT_TIMEOUT_MS = 60_000;
/** Longest text the parse tab sends. */
export const ASSISTANT_TEXT_MAX = 2000;

export interface ParsedTask {
  content: string;
  date: string;
  time: string;
  priority: TaskPriority;
  /** Absent in the answer counts as empty. */
  tags: string[];
}

export interface ParseAnswer {
  tasks: ParsedTask[];
  quotaRemaining: number | null;
}

export interface SummaryAnswer {
  summary: string;
  quotaRemaining: number | null;
}

/** The part of the service client the assistant uses; resolves to the answer's `data`. */
export interface AssistantClient {
  post<T = unknown>(path: string, body?: unknown, timeoutMs?: number): Promise<T>;
}

/** What the assistant needs from the rest of the interface; tests replace the members. */
export const assistantContext = {
  client: (): AssistantClient => serviceClient,
};

/** An answer that lacks what it should hold: shown as "请求失败，请重试". */
class UnreadableAnswer extends Error {}

const PRIORITIES: readonly string[] = ['', 'low', 'medium', 'high'];
const DATE_KEY = /^\d{4}-\d{2}-\d{2}$/;

function record(value: unknown): Record<string, unknown> {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) {
    throw new UnreadableAnswer('the answer is not an object');
  }
  return value as Record<string, unknown>;
}

function quotaOf(data: Record<string, unknown>): number | null {
  const q = data.quota_remaining;
  return typeof q === 'number' && Number.isInteger(q) ? q : null;
}

function parsedTask(value: unknown): ParsedTask {
  const t = record(value);
  const { content, date } = t;
  const time = t.time ?? '';
  const priority = t.priority ?? '';
  const tags = t.tags ?? [];
  if (
    typeof content !== 'string' ||
    content.trim() === '' ||
    typeof date !== 'string' ||
    !DATE_KEY.test(date) ||
    typeof time !== 'string' ||
    typeof priority !== 'string' ||
    !PRIORITIES.includes(priority) ||
    !Array.isArray(tags) ||
    !tags.every((tag): tag is string => typeof tag === 'string')
  ) {
    throw new UnreadableAnswer('a parsed task lacks its fields');
  }
  return { content, date, time, priority: priority as TaskPriority, tags };
}

export async function parseSentence(text: string): Promise<ParseAnswer> {
  const data = record(
    await assistantContext.client().post(PARSE_PATH, { text }, ASSISTANT_TIMEOUT_MS),
  );
  if (!Array.isArray(data.tasks)) throw new UnreadableAnswer('no tasks in the answer');
  return { tasks: data.tasks.map(parsedTask), quotaRemaining: quotaOf(data) };
}

export async function weeklySummary(): Promise<SummaryAnswer> {
  const data = record(await assistantContext.client().post(SUMMARY_PATH, {}, ASSISTANT_TIMEOUT_MS));
  if (typeof data.summary !== 'string') throw new UnreadableAnswer('no summary in the answer');
  return { summary: data.summary, quotaRemaining: quotaOf(data) };
}

function serviceMessage(error: unknown): string {
  if (!(error instanceof ServiceError)) return '';
  const body = error.body;
  if (typeof body !== 'object' || body === null || !('message' in body)) return '';
  const message = (body as { message: unknown }).message;
  return typeof message === 'string' ? message : '';
}

/** The text a failed assistant call shows. */
export function assistantErrorText(error: unknown): string {
  switch (statusOf(error)) {
    case 429:
      return serviceMessage(error) || '请求过于频繁或本月次数已用完';
    case 503:
      return 'AI 服务未配置，请联系管理员';
    case 502:
      return serviceMessage(error) || 'AI 生成失败，请稍后再试';
    default:
      return serviceErrorText(error);
  }
}
