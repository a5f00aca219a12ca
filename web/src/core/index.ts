// The typed facade of the C++ core; see module.ts.
export { initCore, isCoreReady } from './module';
export { CoreRefusal } from './result';
export * from './dates';
export * from './recurrence';
export * from './lunar';
export * from './account';
export * from './tasks';
export * from './smartInput';
export * from './postpone';
export * from './merge';
export * from './notes';
export * from './timetable';
export * from './reminders';
export * from './habits';
export * from './countdowns';
export * from './focus';
export * from './taskFilter';
export * from './digest';
