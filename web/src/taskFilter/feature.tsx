// The task filter and the quadrant view: the header entry "智能过滤" (wide header, right after
// "全局搜索"), and the emptying of the filter at sign-out. The calendar page places the filter bar
// and the quadrant view.
import type { Feature } from '../shell/feature';
import { FilterToggleIcon, toggleFilterBar } from './FilterBar';
import { useTaskFilter } from './taskFilterStore';

export const taskFilterFeature: Feature = {
  id: 'taskFilter',
  reset: () => useTaskFilter.getState().reset(),
  entries: [
    {
      label: '智能过滤',
      icon: <FilterToggleIcon />,
      action: { open: toggleFilterBar },
      header: 6,
    },
  ],
};
