// What a phone host's home-screen widget shows: today's tasks and the nearest countdown. Nothing
// of this runs on the desktop; the root starts the feed only on a phone host.
import { dayOfWeek, sortTasks, splitDateKey } from '../core';
import type { Task } from '../store';
import type { HostChannel } from './host';

export interface WidgetCountdown {
  title: string;
  days: number;
  date: string;
}

export interface WidgetSummary {
  date: string;
  date_label: string;
  tasks: { content: string; completed: boolean }[];
  done: number;
  total: number;
  countdown: WidgetCountdown | null;
  updated_at: number;
}

const WEEKDAYS = ['周日', '周一', '周二', '周三', '周四', '周五', '周六'];
const WIDGET_TASKS = 4;

/** "12月16日 · 周三" for 2026-12-16. */
export function widgetDateLabel(dateKey: string): string {
  const day = splitDateKey(dateKey);
  const weekday = dayOfWeek(dateKey);
  if (!day || weekday === null) return '';
  return `${day.month}月${day.day}日 · ${WEEKDAYS[weekday]}`;
}

/**
 * The summary for `today` from the day's visible tasks (the caller applies the workspace rule) and
 * the nearest coming countdown, when there is one.
 */
export function widgetSummary(
  today: string,
  todaysTasks: readonly Task[],
  countdown: WidgetCountdown | null,
  now: number,
): WidgetSummary {
  const shown = sortTasks(todaysTasks.filter((t) => t.deleted_at == null && !t.finished));
  return {
    date: today,
    date_label: widgetDateLabel(today),
    tasks: shown
      .slice(0, WIDGET_TASKS)
      .map((t) => ({ content: t.content, completed: t.completed })),
    done: shown.filter((t) => t.completed).length,
    total: shown.length,
    countdown,
    updated_at: now,
  };
}

export const WIDGET_DEBOUNCE_MS = 1_000;
export const WIDGET_REFRESH_MS = 300_000;

export interface WidgetFeedOptions {
  channel: HostChannel;
  summary: () => WidgetSummary;
  /** Subscriptions to the stores whose changes the widget shows; each returns its unsubscribe. */
  sources: ((listener: () => void) => () => void)[];
  doc?: Pick<Document, 'addEventListener' | 'removeEventListener' | 'visibilityState'>;
}

/**
 * Sends the summary to the phone host after every change of a source, every 5 minutes and when
 * the page becomes visible again; requests within a second make one send. Failures are ignored.
 */
export function startWidgetFeed({
  channel,
  summary,
  sources,
  doc = globalThis.document,
}: WidgetFeedOptions): () => void {
  let timer: ReturnType<typeof setTimeout> | null = null;
  const push = () => {
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      try {
        const payload = JSON.stringify(summary());
        channel.invoke('update_widget', { payload }).catch(() => undefined);
      } catch {
        // A summary that cannot be computed leaves the widget as it was.
      }
    }, WIDGET_DEBOUNCE_MS);
  };
  const onVisible = () => {
    if (doc?.visibilityState === 'visible') push();
  };
  const stops = sources.map((subscribe) => subscribe(push));
  const interval = setInterval(push, WIDGET_REFRESH_MS);
  doc?.addEventListener('visibilitychange', onVisible);
  push();
  return () => {
    for (const stop of stops) stop();
    clearInterval(interval);
    if (timer !== null) clearTimeout(timer);
    doc?.removeEventListener('visibilitychange', onVisible);
  };
}
