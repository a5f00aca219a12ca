export { HabitPanel, type HabitPanelProps } from './HabitPanel';
export {
  HabitCellLine,
  HabitChips,
  habitCountsByDate,
  useHabitCountsByDate,
  type HabitChipsProps,
  type HabitCountsByDate,
} from './HabitDayMarks';
export {
  habitContext,
  habitKindStore,
  useHabitStore,
  type HabitInput,
  type HabitState,
} from './habitStore';
