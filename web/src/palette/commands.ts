// The palette's command table and its filter. The table is fixed; each row names the target it
// acts on (a route, or a panel flag of UiPanels), and a row is offered only while this build has
// that target: a route some feature serves, or a panel some feature opens on that flag, both
// switched on by the display settings. Rows for modules switched off are absent the same way.
import type { Feature } from '../shell/feature';
import type { DisplaySettings } from '../shell/settings';
import { RESTING_PANELS, type CalView, type UiPanelsState } from '../shell/uiPanels';

export type CommandSection = '操作' | '跳转';

/** The UiPanels flags a command can open a panel through. */
export type PanelFlag = 'aiOpen' | 'habitOpen' | 'cmdNewAnn';

export type CommandTarget = { route: string } | { panel: PanelFlag };

export interface Command {
  id: string;
  label: string;
  section: CommandSection;
  keywords: string;
  /** What must exist (and be switched on) for the row to be offered. */
  needs: readonly CommandTarget[];
  /** Only while this module switch is on; always without. */
  module?: (settings: DisplaySettings) => boolean;
  run: (ctx: CommandContext) => void;
}

/** What a command acts through. */
export interface CommandContext {
  navigate: (path: string) => void;
  panels: UiPanelsState;
  today: () => string;
}

const toggled = (current: CalView, view: CalView): CalView => (current === view ? 'month' : view);

const home = { route: '/' } as const;

export const COMMANDS: readonly Command[] = [
  {
    id: 'new-task',
    label: '新建任务（今天）',
    section: '操作',
    keywords: '任务 新建 添加 today task',
    needs: [home],
    run: ({ navigate, panels, today }) => {
      navigate('/');
      panels.setCmdTaskDate(today());
    },
  },
  {
    id: 'new-ann',
    label: '新建倒数日',
    section: '操作',
    keywords: '倒数日 纪念日 新建 anniversary',
    needs: [home, { panel: 'cmdNewAnn' }],
    run: ({ navigate, panels }) => {
      navigate('/');
      panels.setCmdNewAnn(true);
    },
  },
  {
    id: 'go-cal',
    label: '跳转到日历',
    section: '跳转',
    keywords: '日历 月历 首页 home calendar',
    needs: [home],
    run: ({ navigate }) => navigate('/'),
  },
  {
    id: 'toggle-week',
    label: '切换周视图 / 月视图',
    section: '操作',
    keywords: '周视图 月视图 week view 切换',
    needs: [home],
    run: ({ navigate, panels }) => {
      navigate('/');
      panels.setCalView(toggled(panels.calView, 'week'));
    },
  },
  {
    id: 'toggle-year',
    label: '切换年视图',
    section: '操作',
    keywords: '年视图 year view 热力 切换',
    needs: [home],
    run: ({ navigate, panels }) => {
      navigate('/');
      panels.setCalView(toggled(panels.calView, 'year'));
    },
  },
  {
    id: 'toggle-quadrant',
    label: '切换四象限视图',
    section: '操作',
    keywords: '四象限 象限 矩阵 quadrant 艾森豪威尔 切换',
    needs: [home],
    run: ({ navigate, panels }) => {
      navigate('/');
      panels.setCalView(toggled(panels.calView, 'quadrant'));
    },
  },
  {
    id: 'open-ai',
    label: 'AI 助手',
    section: '操作',
    keywords: 'AI 助手 智能 批量建任务 周总结 assistant',
    needs: [home, { panel: 'aiOpen' }],
    run: ({ navigate, panels }) => {
      navigate('/');
      panels.openAI();
    },
  },
  {
    id: 'go-ann',
    label: '跳转到倒数日',
    section: '跳转',
    keywords: '倒数日 列表 anniversary list',
    needs: [{ route: '/anniversaries' }],
    run: ({ navigate }) => navigate('/anniversaries'),
  },
  {
    id: 'go-stats',
    label: '跳转到统计',
    section: '跳转',
    keywords: '统计 报表 热力图 stats chart',
    needs: [{ route: '/stats' }],
    run: ({ navigate }) => navigate('/stats'),
  },
  {
    id: 'go-notes',
    label: '跳转到笔记',
    section: '跳转',
    keywords: '笔记 note',
    needs: [{ route: '/notes' }],
    module: (s) => s.showNotes,
    run: ({ navigate }) => navigate('/notes'),
  },
  {
    id: 'go-schedule',
    label: '跳转到课程表',
    section: '跳转',
    keywords: '课程表 课表 schedule timetable',
    needs: [{ route: '/schedule' }],
    module: (s) => s.showTimetable,
    run: ({ navigate }) => navigate('/schedule'),
  },
  {
    id: 'go-habits',
    label: '打开习惯打卡',
    section: '跳转',
    keywords: '习惯 打卡 habit check',
    needs: [home, { panel: 'habitOpen' }],
    module: (s) => s.showHabits,
    run: ({ navigate, panels }) => {
      navigate('/');
      panels.openHabit();
    },
  },
];

/** Every open flag and request of UiPanels in its resting state. */
function restingPanels(panels: UiPanelsState): UiPanelsState {
  return { ...panels, ...RESTING_PANELS };
}

function hasTarget(
  features: readonly Feature[],
  target: CommandTarget,
  settings: DisplaySettings,
  resting: UiPanelsState,
): boolean {
  if ('route' in target) {
    return features.some((f) =>
      (f.routes ?? []).some((r) => r.path === target.route && (!r.enabled || r.enabled(settings))),
    );
  }
  // A panel answers a flag when setting that flag alone is what opens it.
  const raised = { ...resting, [target.panel]: true };
  return features.some((f) =>
    (f.panels ?? []).some(
      (p) => (!p.enabled || p.enabled(settings)) && p.isOpen(raised) && !p.isOpen(resting),
    ),
  );
}

/** The commands this build offers with these settings, in table order. */
export function availableCommands(
  features: readonly Feature[],
  settings: DisplaySettings,
  panels: UiPanelsState,
  table: readonly Command[] = COMMANDS,
): Command[] {
  const resting = restingPanels(panels);
  return table.filter(
    (c) =>
      (!c.module || c.module(settings)) &&
      c.needs.every((t) => hasTarget(features, t, settings, resting)),
  );
}

/** The palette's query: the input without surrounding blanks, in lower case. */
export function paletteQuery(input: string): string {
  return input.trim().toLowerCase();
}

/** The commands whose label or keywords contain the query; all of them for an empty one. */
export function filterCommands(commands: readonly Command[], query: string): Command[] {
  if (query === '') return [...commands];
  return commands.filter(
    (c) => c.label.toLowerCase().includes(query) || c.keywords.toLowerCase().includes(query),
  );
}

export const SECTIONS: readonly CommandSection[] = ['操作', '跳转'];

/** The commands in the order they are shown: "操作" rows, then "跳转" rows. */
export function inSectionOrder(commands: readonly Command[]): Command[] {
  return SECTIONS.flatMap((section) => commands.filter((c) => c.section === section));
}
