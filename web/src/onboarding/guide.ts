// The first-run guide's steps and whether this device has been through it. The mark is the
// device's, not the account's: once skipped or finished, no account is shown the guide again here.
import { create } from 'zustand';
import { browserSettingsStorage, type SettingsStorage } from '../shell/settings';
import type { Layout } from '../shell/ui';

export const GUIDE_DONE_KEY = 'calendar.onboarding.done.v1';

export interface GuideStep {
  title: string;
  text: Record<Layout, string>;
}

export const GUIDE_STEPS: readonly GuideStep[] = [
  {
    title: '轻松管理每日任务',
    text: {
      narrow: '周条带快速选日，当日任务、提醒与课表一览无余。左滑完成任务，下拉刷新同步。',
      wide: '点击任意日期格，查看与编辑当日任务、提醒与课表；顶栏「倒数日」按钮一键新建。',
    },
  },
  {
    title: '倒数每一个重要日子',
    text: {
      narrow: '生日、纪念日、考试自动倒计时，按分类管理，重要日子不再遗漏。',
      wide: '生日、纪念日、考试自动倒计时，按分类管理，重要日子不再遗漏。',
    },
  },
  {
    title: '多端同步，数据不丢',
    text: {
      narrow: '登录后数据自动云端同步，支持多设备使用。「加到主屏」即可像独立 App 一样全屏启动。',
      wide: '登录后数据自动云端同步。Linux 桌面程序可钉在桌面常驻可见，按 Ctrl+K 随时唤起命令面板。',
    },
  },
];

export interface GuideState {
  /** The guide was skipped or finished on this device. */
  done: boolean;
  finish(): void;
}

function readDone(storage: SettingsStorage): boolean {
  try {
    return storage.getItem(GUIDE_DONE_KEY) === '1';
  } catch {
    return false;
  }
}

export function createGuideStore(storage: SettingsStorage = browserSettingsStorage) {
  return create<GuideState>()((set) => ({
    done: readDone(storage),
    finish: () => {
      try {
        storage.setItem(GUIDE_DONE_KEY, '1');
      } catch {
        // the guide still closes for this visit
      }
      set({ done: true });
    },
  }));
}

export const useGuide = createGuideStore();
