// Weather and location: the settings entry "天气" opens the weather dialog; the calendar page shows
// the weather pill in its wide header and the weather card in the narrow day panel's heading.
import type { Feature } from '../shell/feature';
import { WeatherDialog } from './WeatherDialog';
import { WeatherDisplay } from './WeatherDisplay';

const HeaderPill = () => <WeatherDisplay variant="pill" />;
const DayCard = () => <WeatherDisplay variant="badge" />;

export const weatherFeature: Feature = {
  id: 'weather',
  settings: { weather: { dialog: (close) => <WeatherDialog onClose={close} /> } },
  calendarSlots: { header: HeaderPill, dayHeading: DayCard },
};
