// The weather city's rules (core/weather/region_table.h): the nearest entry of the region table to
// a position, the path of a city name in the table, and the table itself for the city picker.
import { wasm } from './module';
import { answerOrNull, answerOrThrow } from './result';

/** The weather city: a name and the seat's position in decimal degrees. */
export interface WeatherCity {
  name: string;
  lat: number;
  lon: number;
}

/** One entry of the region table: name, seat [longitude, latitude], subordinate entries. */
export interface RegionEntry {
  n: string;
  g: [number, number];
  d?: RegionEntry[];
}

/**
 * The entry nearest to the position within 600 km, named "parent·entry" (北京市·东城区) or, for a
 * top-level entry, by itself; null when none is that near or the position is not finite.
 */
export function nearestCity(lat: number, lon: number): WeatherCity | null {
  return answerOrNull<WeatherCity | null>(wasm().nearestCity(lat, lon));
}

/**
 * The chain of names down to the first entry named `name` in table order ([province, city] or
 * [province, city, district]); [name] when the table has no such entry, [] for no name.
 */
export function cityPath(name: string): string[] {
  return answerOrThrow<string[]>(wasm().cityPath(name), 'a city name');
}

let table: readonly RegionEntry[] | null = null;

/** The region table, read from the core once and shared afterwards; treat it as read-only. */
export function regionTable(): readonly RegionEntry[] {
  table ??= answerOrThrow<RegionEntry[]>(wasm().regionTable(), 'the region table');
  return table;
}
