// Tasks: the task store, the day's automatic postponing after hydrate, the review plan and the
// postponing settings.
import { lazyPart } from '../shell/lazy';
import { featureKind, type Feature } from '../shell/feature';
import { useDisplaySettings } from '../shell/settings';
import { useUiPanels } from '../shell/uiPanels';
import { autoPostpone } from './autoPostpone';
import { sweepWorkspaceTasks, taskContext, taskKindStore, useTaskStore } from './taskStore';

const PostponeSettingsDialog = lazyPart(() =>
  import('./PostponeSettingsDialog').then((m) => m.PostponeSettingsDialog),
);
const ReviewPlanDialog = lazyPart(() =>
  import('./ReviewPlanDialog').then((m) => m.ReviewPlanDialog),
);

export const tasksFeature: Feature = {
  id: 'tasks',
  kinds: [featureKind('task', taskKindStore)],
  bind: (session) => {
    taskContext.userId = session.userId;
  },
  reset: () => useTaskStore.getState().reset(),
  sweepWorkspace: sweepWorkspaceTasks,
  afterHydrate: () =>
    autoPostpone(taskContext.now(), useDisplaySettings.getState().settings.autoPostpone),
  panels: [
    {
      id: 'review',
      isOpen: (panels) => panels.reviewOpen,
      close: (panels) => panels.closeReview(),
      render: (close) => <ReviewPlanDialog onClose={close} />,
    },
  ],
  entries: [
    {
      label: '复习计划',
      action: { open: () => useUiPanels.getState().openReview() },
      more: { rank: 70, label: ' 复习计划' },
    },
  ],
  settings: {
    autoPostpone: { dialog: (close) => <PostponeSettingsDialog onClose={close} /> },
  },
};
