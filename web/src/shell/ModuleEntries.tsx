// The module entries of the calendar page header: an icon button with a tooltip for each header
// entry of the features whose module is on, opening its page or panel, and the primary entries as
// text buttons. The narrow layout's header shows only the entries that ask for it.
import { useNavigate } from 'react-router';
import { menuEntries, useFeatures, type MenuEntry } from './feature';
import { useDisplaySettings } from './settings';

/** Runs an entry's action: its route, or its panel. */
export function useEntryAction(): (entry: MenuEntry) => void {
  const navigate = useNavigate();
  return (entry) => {
    if ('route' in entry.action) void navigate(entry.action.route);
    else entry.action.open();
  };
}

export function ModuleEntries({
  className,
  narrow = false,
}: {
  className: string;
  narrow?: boolean;
}) {
  const features = useFeatures();
  const settings = useDisplaySettings((s) => s.settings);
  const run = useEntryAction();
  return (
    <>
      {menuEntries(features, 'header', settings)
        .filter((entry) => !narrow || entry.narrowHeader === true)
        .map((entry) =>
          entry.primary ? (
            <button
              type="button"
              key={entry.text}
              className="ui-button ui-button--primary header-primary"
              onClick={() => run(entry)}
            >
              {entry.icon}
              {entry.text}
            </button>
          ) : (
            <button
              type="button"
              key={entry.text}
              className={className}
              title={entry.text}
              aria-label={entry.text}
              onClick={() => run(entry)}
            >
              {entry.icon}
            </button>
          ),
        )}
    </>
  );
}
