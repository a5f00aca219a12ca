// Every task of the local database, read once when a view opens: the views that look at all of
// them at once (the year view, the quadrants) rather than at the months the task store holds.
import { useEffect, useState } from 'react';
import type { Task } from '../store';
import { taskContext } from './taskStore';

/** null while the read runs; a failed read gives an empty list. */
export function useStoredTasks(): readonly Task[] | null {
  const [tasks, setTasks] = useState<readonly Task[] | null>(null);
  useEffect(() => {
    let live = true;
    taskContext
      .repository()
      .allTasks()
      .then(
        (read) => live && setTasks(read),
        () => live && setTasks([]),
      );
    return () => {
      live = false;
    };
  }, []);
  return tasks;
}
