// The class timetable: its stores, the page "/schedule" and what the calendar views show of it.
export { SchedulePage, type SchedulePageProps } from './SchedulePage';
export {
  classContext,
  classKindStore,
  DEFAULT_COURSE_COLOR,
  useClassStore,
  type ClassInput,
  type ClassState,
} from './classStore';
export {
  CLASS_CONFIG_PATH,
  classConfigContext,
  defaultClassConfig,
  useClassConfigStore,
  type ClassConfigClient,
  type ClassConfigState,
} from './classConfigStore';
export {
  CELL_COURSE_LINES,
  CellCourses,
  cellCourses,
  courseTooltip,
  useCoursesByDate,
  type CellCoursesProps,
  type CoursesByDate,
} from './CellCourses';
