// Every feature of this build, in the order their steps run. A new feature is its folder plus one
// line here; the shell, the navigation, the settings menu and the month grid read this list.
import { assistantFeature } from './assistant/feature';
import { calendarFeature } from './calendar/feature';
import { countdownsFeature } from './countdowns/feature';
import { dataTransferFeature } from './dataTransfer/feature';
import { digestFeature } from './digest/feature';
import { focusFeature } from './focus/feature';
import { historyFeature } from './history/feature';
import { habitsFeature } from './modules/habits/feature';
import { notesFeature } from './modules/notes/feature';
import { remindersFeature } from './modules/reminders/feature';
import { timetableFeature } from './modules/timetable/feature';
import { onboardingFeature } from './onboarding/feature';
import { paletteFeature } from './palette/feature';
import { platformFeature } from './platform/feature';
import { searchFeature } from './search/feature';
import type { Feature } from './shell/feature';
import { statsFeature } from './stats/feature';
import { taskFilterFeature } from './taskFilter/feature';
import { tasksFeature } from './tasks/feature';
import { weatherFeature } from './weather/feature';
import { workspacesFeature } from './workspaces/feature';

export const FEATURES: readonly Feature[] = [
  calendarFeature,
  tasksFeature,
  taskFilterFeature,
  countdownsFeature,
  historyFeature,
  dataTransferFeature,
  notesFeature,
  timetableFeature,
  remindersFeature,
  habitsFeature,
  focusFeature,
  digestFeature,
  weatherFeature,
  searchFeature,
  assistantFeature,
  statsFeature,
  workspacesFeature,
  platformFeature,
  paletteFeature,
  onboardingFeature,
];
