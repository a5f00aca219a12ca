// The daily digest: a background poll while signed in with the "每日摘要通知" setting on.
import type { Feature } from '../shell/feature';
import { startDailyDigest } from './dailyDigest';

export const digestFeature: Feature = {
  id: 'digest',
  background: { enabled: (settings) => settings.dailyDigest, start: () => startDailyDigest() },
};
