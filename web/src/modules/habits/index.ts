export { HabitPanel, type HabitPanelProps } from './HabitPanel';
export {
  HabitCellLine,
  HabitChips,
  habitCountsByDate,
  type HabitChipsProps,
} from './HabitDayMarks';
export {
  habitContext,
  habitKindStore,
  useHabitStore,
  type HabitInput,
  type HabitState,
} from './habitStore';
