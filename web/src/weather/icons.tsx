// The weather condition icons, drawn like the shell's line icons (decoration only).
import { Icon } from '../shell/ui';
import type { WeatherIconKind } from './weatherData';

/** A map pin: the chosen city. */
export function PlaceIcon() {
  return (
    <Icon size={16}>
      <path d="M12 21s-6-5.6-6-11a6 6 0 0 1 12 0c0 5.4-6 11-6 11z" />
      <circle cx="12" cy="10" r="2" />
    </Icon>
  );
}

const SUN = (
  <>
    <circle cx="12" cy="12" r="4" />
    <path d="M12 2v2M12 20v2M4.9 4.9l1.4 1.4M17.7 17.7l1.4 1.4M2 12h2M20 12h2M4.9 19.1l1.4-1.4M17.7 6.3l1.4-1.4" />
  </>
);
const CLOUD = <path d="M7 18h10a4 4 0 0 0 .4-8A6 6 0 0 0 6 11a3.5 3.5 0 0 0 1 7z" />;

export function SunIcon({ size }: { size?: number }) {
  return <Icon size={size}>{SUN}</Icon>;
}

export function WeatherIcon({ kind, size }: { kind: WeatherIconKind; size?: number }) {
  switch (kind) {
    case 'sun':
      return <SunIcon size={size} />;
    case 'partly':
      return (
        <Icon size={size}>
          <path d="M8 3v1.5M3.5 8H2M4.6 4.6l1 1M12 5.2A3.5 3.5 0 0 0 5.3 9.6" />
          <path d="M9 19h8a3.5 3.5 0 0 0 .3-7A5 5 0 0 0 8 12.8 3.1 3.1 0 0 0 9 19z" />
        </Icon>
      );
    case 'fog':
      return (
        <Icon size={size}>
          {CLOUD}
          <path d="M4 21h16" />
        </Icon>
      );
    case 'rain':
      return (
        <Icon size={size}>
          <path d="M7 15h10a4 4 0 0 0 .4-8A6 6 0 0 0 6 8a3.5 3.5 0 0 0 1 7z" />
          <path d="M8 18l-1 3M12 18l-1 3M16 18l-1 3" />
        </Icon>
      );
    case 'snow':
      return (
        <Icon size={size}>
          <path d="M7 15h10a4 4 0 0 0 .4-8A6 6 0 0 0 6 8a3.5 3.5 0 0 0 1 7z" />
          <path d="M8 19h.01M12 21h.01M16 19h.01" />
        </Icon>
      );
    case 'storm':
      return (
        <Icon size={size}>
          <path d="M7 15h10a4 4 0 0 0 .4-8A6 6 0 0 0 6 8a3.5 3.5 0 0 0 1 7z" />
          <path d="M13 14l-3 4h4l-3 4" />
        </Icon>
      );
    default:
      return <Icon size={size}>{CLOUD}</Icon>;
  }
}
