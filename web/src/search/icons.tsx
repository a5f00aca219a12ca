// The drawings of the search screens; the controls and headings around them carry the names.
import { Icon } from '../shell/ui';

export const SearchIcon = () => (
  <Icon>
    <circle cx="11" cy="11" r="6.5" />
    <path d="M16 16l4.5 4.5" />
  </Icon>
);

export const TaskIcon = () => (
  <Icon size={16}>
    <rect x="4" y="4" width="16" height="16" rx="3" />
    <path d="M8.5 12.5l2.5 2.5 4.5-5" />
  </Icon>
);

export const ReminderIcon = () => (
  <Icon size={16}>
    <circle cx="12" cy="13" r="7" />
    <path d="M12 9.5V13l2.5 1.5M5 4L2.5 6.5M19 4l2.5 2.5" />
  </Icon>
);

export const CountdownDayIcon = () => (
  <Icon size={16}>
    <rect x="4" y="5" width="16" height="15" rx="2" />
    <path d="M4 10h16M9 3v4M15 3v4" />
  </Icon>
);

export const AlertIcon = () => (
  <Icon size={16}>
    <circle cx="12" cy="12" r="9" />
    <path d="M12 7.5v5.5M12 16.5v.01" />
  </Icon>
);
