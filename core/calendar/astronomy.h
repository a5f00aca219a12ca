// The Sun and the Moon as the Chinese calendar needs them: the instants of the new moons and of
// the 24 solar terms, in Beijing time (UTC+8).
//
// Theories: the Sun's geocentric longitude is the Earth's heliocentric VSOP87D longitude (every
// term of at least 3e-8 radian, 222 terms: at most 0.13" short of the full series) turned round by
// 180°, with the FK5 frame correction, the modern rate of precession, nutation (IAU 1980, its 18
// largest terms) and annual aberration. The Moon's longitude is the ELP-2000/82 series in the
// abridged form with 60 periodic terms and the three additive terms for Venus, Jupiter and the
// Earth's flattening (about 10" at worst, which is 20 seconds of a new moon's time). Times are
// solved in Terrestrial Time and moved to Universal Time with a ΔT model (polynomials fitted to
// the observed values up to 2005, a prediction to 2050, the long-term parabola after).
//
// A new moon is the instant when the apparent longitudes of the Sun and the Moon are equal; a
// solar term is the instant when the Sun's apparent longitude reaches a multiple of 15°.
//
//   solarTermMoment(2025, 23)  -> the winter solstice of 2025, 2025-12-21 23:03 Beijing time,
//   beijingDay(...)            -> daysFromCivil(2025, 12, 21)
//   newMoonOfLunation(firstLunationAfter(daysFromCivil(2025, 1, 28)))
//                              -> 2025-01-29 20:36 Beijing time, the lunar new year's day
#pragma once

#include <cstdint>

namespace tessaly::calendar::astronomy {

// An instant as a Julian Ephemeris Day (Terrestrial Time): 2451545.0 is 2000-01-01 12:00 TT.
using Jde = double;

// ΔT = TT − UT in seconds for a fractional Gregorian year.
double deltaTSeconds(double year);

// The Sun's apparent geocentric longitude in degrees [0, 360), true equinox of the date.
double sunApparentLongitude(Jde jde);

// The Moon's apparent geocentric longitude in degrees [0, 360), true equinox of the date.
double moonApparentLongitude(Jde jde);

// The instant a solar term of a Gregorian year falls. Terms are numbered in the order they fall
// in the year: 0 = 小寒 (Sun at 285°), 1 = 大寒 (300°), 2 = 立春 (315°) … 5 = 春分 (0°) …
// 23 = 冬至 (270°); term k is at longitude 285° + 15°·k. Odd numbers are the 中气 (major terms,
// multiples of 30°), even numbers the 节.
Jde solarTermMoment(int year, int term);

// The lunation number of the first new moon whose Beijing day is later than the given day number
// (days since 1970-01-01).
std::int64_t firstLunationAfter(std::int64_t dayNumber);

// The new moon of a lunation number: lunation 0 is the new moon of 2000-01-06; the moment found
// is the true conjunction nearest to that lunation's mean new moon.
Jde newMoonOfLunation(std::int64_t lunation);

// The lunation number whose mean new moon lies nearest to an instant.
std::int64_t lunationNear(Jde jde);

// The Beijing civil day (days since 1970-01-01) on which an instant falls.
std::int64_t beijingDay(Jde jde);

// Beijing time of an instant as days since 1970-01-01 00:00 Beijing time, with the fraction of
// the day: floor() of it is beijingDay().
double beijingDays(Jde jde);

}  // namespace tessaly::calendar::astronomy
