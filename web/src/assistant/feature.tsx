// The assistant "AI 助手": its panel, opened from the wide header and the narrow "more" sheet.
import { lazyPart } from '../shell/lazy';
import type { Feature } from '../shell/feature';
import { Icon } from '../shell/ui';
import { useUiPanels } from '../shell/uiPanels';

const AssistantPanel = lazyPart(() => import('./AssistantPanel').then((m) => m.AssistantPanel));

const SparkIcon = () => (
  <Icon>
    <path d="M12 3l1.8 4.7L18.5 9.5l-4.7 1.8L12 16l-1.8-4.7L5.5 9.5l4.7-1.8z" />
    <path d="M18 15l.8 2.2L21 18l-2.2.8L18 21l-.8-2.2L15 18l2.2-.8z" />
  </Icon>
);

export const assistantFeature: Feature = {
  id: 'assistant',
  panels: [
    {
      id: 'ai',
      isOpen: (panels) => panels.aiOpen,
      close: (panels) => panels.closeAI(),
      render: (close) => <AssistantPanel onClose={close} />,
    },
  ],
  entries: [
    {
      label: 'AI 助手',
      icon: <SparkIcon />,
      action: { open: () => useUiPanels.getState().openAI() },
      // After 番茄钟 (70) and before the primary 倒数日 (90) in the header; after 番茄钟 (50) and
      // before 复习计划 (70) in the "more" sheet.
      header: 80,
      more: { rank: 60, label: ' AI 助手' },
    },
  ],
};
