// The focus timer's driver: while signed in, once at start and then once a second, it ticks the
// timer, announces a phase change the tick made, keeps the ambience to running focus periods and
// shows the time left in the window title. Stopping it gives the window its title back.
import { focusDisplay, focusNotice, type FocusPhase } from '../core';
import { notifyUser } from '../modules/reminders/notify';
import { ambientPlayer, type AmbiencePlayer } from './ambientPlayer';
import { useAmbienceSettings, type AmbienceId } from './focusSettings';
import { focusTimerContext, useFocusTimer } from './focusTimer';

export const DRIVER_INTERVAL_MS = 1_000;

export interface FocusDriverOptions {
  player?: AmbiencePlayer;
  notify?: (body: string) => unknown;
  /** Whose title is set; the page's document by default. */
  titled?: { title: string };
}

/** The ambience that should sound now: the chosen one during a running focus period with autoplay. */
export function wantedAmbience(): AmbienceId | null {
  const timer = useFocusTimer.getState();
  const { ambience, autoplay } = useAmbienceSettings.getState();
  const running = timer.endsAt !== null;
  return timer.phase === 'focus' && running && autoplay ? ambience : null;
}

/** Starts the driver; answers the function that stops it. */
export function startFocusDriver(options: FocusDriverOptions = {}): () => void {
  const player = options.player ?? ambientPlayer;
  const notify = options.notify ?? ((body: string) => notifyUser(body));
  const titled = options.titled ?? document;
  let seen: FocusPhase = useFocusTimer.getState().phase;
  // The window's own title while the timer shows its time there; null while it does not.
  let ownTitle: string | null = null;

  const restoreTitle = () => {
    if (ownTitle === null) return;
    titled.title = ownTitle;
    ownTitle = null;
  };

  const run = () => {
    const before = useFocusTimer.getState().phase;
    let advanced = false;
    try {
      advanced = useFocusTimer.getState().tick();
    } catch {
      advanced = false;
    }
    const timer = useFocusTimer.getState();
    if (advanced && timer.phase !== seen) {
      const text = focusNotice(before, timer.phase);
      if (text) {
        try {
          Promise.resolve(notify(text)).catch(() => undefined);
        } catch {
          // Announcing is best effort.
        }
      }
    }
    seen = timer.phase;

    try {
      const wanted = wantedAmbience();
      if (wanted !== null && player.current() !== wanted) player.play(wanted);
      else if (wanted === null && player.current() !== null) player.stop();
    } catch {
      // The timer goes on without sound.
    }

    if (timer.phase === 'idle') {
      restoreTitle();
    } else {
      const { title } = focusDisplay(timer, focusTimerContext.now());
      if (ownTitle === null) ownTitle = titled.title;
      titled.title = title;
    }
  };

  run();
  const interval = setInterval(run, DRIVER_INTERVAL_MS);
  return () => {
    clearInterval(interval);
    // Nothing advances the timer now, so nothing may keep sounding for it.
    try {
      player.stop();
    } catch {
      // Already silent.
    }
    restoreTitle();
  };
}
