#include "calendar/astronomy.h"

#include <cmath>

namespace tessaly::calendar::astronomy {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;
constexpr double kJ2000 = 2451545.0;
constexpr double kUnixEpochJd = 2440587.5;  // 1970-01-01 00:00 UT
constexpr double kBeijingOffsetDays = 8.0 / 24.0;

double wrap360(double degrees) {
  const double r = std::fmod(degrees, 360.0);
  return r < 0 ? r + 360.0 : r;
}

// Into (-180, 180]: the signed distance between two longitudes.
double wrap180(double degrees) {
  const double r = wrap360(degrees);
  return r > 180.0 ? r - 360.0 : r;
}

// --- The Sun --------------------------------------------------------------------------------

// One periodic term A·cos(B + C·τ), τ in Julian millennia from J2000: A and B in radians, C in
// radians per millennium.
struct VsopTerm {
  double a, b, c;
};

// VSOP87D, the Earth's heliocentric ecliptic longitude referred to the mean ecliptic and equinox
// of the date, terms of at least 3e-8 radian (0.006"), by power of τ.
constexpr VsopTerm kEarthL0[] = {
    {1.75347045673, 0.00000000, 0.00000000},      {0.03341656456, 4.66925680, 6283.07584999},
    {0.00034894275, 4.62610242, 12566.15169998},  {0.00003417571, 2.82886580, 3.52311835},
    {0.00003497056, 2.74411801, 5753.38488490},   {0.00003135896, 3.62767042, 77713.77146812},
    {0.00002676218, 4.41808351, 7860.41939244},   {0.00002342687, 6.13516238, 3930.20969622},
    {0.00001273166, 2.03709656, 529.69096509},    {0.00001324292, 0.74246356, 11506.76976979},
    {0.00000901855, 2.04505444, 26.29831980},     {0.00001199167, 1.10962944, 1577.34354245},
    {0.00000857223, 3.50849157, 398.14900341},    {0.00000779786, 1.17882652, 5223.69391980},
    {0.00000990250, 5.23268130, 5884.92684658},   {0.00000753141, 2.53339054, 5507.55323867},
    {0.00000505264, 4.58292563, 18849.22754997},  {0.00000492379, 4.20506640, 775.52261132},
    {0.00000356655, 2.91954117, 0.06731030},      {0.00000284125, 1.89869034, 796.29800682},
    {0.00000242810, 0.34481141, 5486.77784318},   {0.00000317087, 5.84901952, 11790.62908866},
    {0.00000271039, 0.31488608, 10977.07880470},  {0.00000206160, 4.80646606, 2544.31441988},
    {0.00000205385, 1.86947814, 5573.14280143},   {0.00000202261, 2.45767795, 6069.77675455},
    {0.00000126184, 1.08302630, 20.77539549},     {0.00000155516, 0.83306074, 213.29909544},
    {0.00000115132, 0.64544912, 0.98032107},      {0.00000102851, 0.63599847, 4694.00295471},
    {0.00000101724, 4.26679821, 7.11354700},      {0.00000099206, 6.20992940, 2146.16541648},
    {0.00000132212, 3.41118276, 2942.46342329},   {0.00000097607, 0.68101272, 155.42039943},
    {0.00000085128, 1.29870743, 6275.96230299},   {0.00000074651, 1.75508916, 5088.62883977},
    {0.00000101895, 0.97569222, 15720.83878488},  {0.00000084711, 3.67080093, 71430.69561813},
    {0.00000073547, 4.67926565, 801.82093112},    {0.00000073874, 3.50319443, 3154.68708490},
    {0.00000078756, 3.03698313, 12036.46073489},  {0.00000079637, 1.80791331, 17260.15465469},
    {0.00000085803, 5.98322631, 161000.68573767}, {0.00000056963, 2.78430398, 6286.59896834},
    {0.00000061148, 1.81839811, 7084.89678112},   {0.00000069627, 0.83297597, 9437.76293489},
    {0.00000056116, 4.38694881, 14143.49524243},  {0.00000062449, 3.97763881, 8827.39026987},
    {0.00000051145, 0.28306865, 5856.47765912},   {0.00000055577, 3.47006009, 6279.55273164},
    {0.00000041036, 5.36817351, 8429.24126647},   {0.00000051605, 1.33282747, 1748.01641307},
    {0.00000051992, 0.18914946, 12139.55350911},  {0.00000049000, 0.48735065, 1194.44701022},
    {0.00000039200, 6.16832995, 10447.38783960},  {0.00000035566, 1.77597315, 6812.76681509},
    {0.00000036770, 6.04133859, 10213.28554621},  {0.00000036596, 2.56955239, 1059.38193019},
    {0.00000033291, 0.59309499, 17789.84561978},  {0.00000035954, 1.70876112, 2352.86615377},
    {0.00000040938, 2.39850882, 19651.04848110},  {0.00000030047, 2.73975124, 1349.86740966},
    {0.00000030412, 0.44294464, 83996.84731811},  {0.00000023663, 0.48473568, 8031.09226306},
    {0.00000023574, 2.06527720, 3340.61242670},   {0.00000021089, 4.14825464, 951.71840625},
    {0.00000024738, 0.21484762, 3.59042865},      {0.00000025352, 3.16470953, 4690.47983636},
    {0.00000022820, 5.22197888, 4705.73230754},   {0.00000021419, 1.42563736, 16730.46368960},
    {0.00000021891, 5.55594303, 553.56940284},    {0.00000017481, 4.56052900, 135.06508004},
    {0.00000019925, 5.22208471, 12168.00269657},  {0.00000019860, 5.77470168, 6309.37416979},
    {0.00000020300, 0.37133793, 283.85931887},    {0.00000014421, 4.19315333, 242.72860397},
    {0.00000016225, 5.98837723, 11769.85369317},  {0.00000015077, 4.19567181, 6256.77753019},
    {0.00000019124, 3.82219997, 23581.25817732},  {0.00000018888, 5.38626881, 149854.40013481},
    {0.00000014346, 3.72355084, 38.02767264},     {0.00000017898, 2.21490736, 13367.97263111},
    {0.00000012054, 2.62229588, 955.59974161},    {0.00000011287, 0.17739328, 4164.31198961},
    {0.00000013971, 4.40138140, 6681.22485340},   {0.00000013621, 1.88934471, 7632.94325965},
    {0.00000012503, 1.13052412, 5.52292431},      {0.00000010498, 5.35909519, 1592.59601363},
    {0.00000009803, 0.99947479, 11371.70468976},  {0.00000009220, 4.57138610, 4292.33083295},
    {0.00000010327, 6.19982566, 6438.49624943},   {0.00000012003, 1.00351457, 632.78373931},
    {0.00000010827, 0.32734520, 103.09277422},    {0.00000008356, 4.53902686, 25132.30339997},
    {0.00000010005, 6.02914963, 5746.27133790},   {0.00000008409, 3.29946744, 7234.79425624},
    {0.00000008006, 5.82145272, 28.44918747},     {0.00000010523, 0.93871806, 11926.25441367},
    {0.00000007686, 3.12142363, 7238.67559160},   {0.00000009378, 2.62414241, 5760.49843190},
    {0.00000008127, 6.11228002, 4732.03062734},   {0.00000009232, 0.48343969, 522.57741809},
    {0.00000009802, 5.24413991, 27511.46787354},  {0.00000007871, 0.99590178, 5643.17856368},
    {0.00000008123, 6.27053014, 426.59819088},    {0.00000009048, 5.33686336, 6386.16862421},
    {0.00000008620, 4.16538211, 7058.59846132},   {0.00000006297, 4.71724819, 6836.64525283},
    {0.00000007575, 3.97382859, 11499.65622279},  {0.00000007756, 2.95729057, 23013.53953959},
    {0.00000007314, 0.60652506, 11513.88331679},  {0.00000005955, 2.87641048, 6283.14316029},
    {0.00000006534, 5.79072926, 18073.70493865},  {0.00000007188, 3.99831509, 74.78159857},
    {0.00000007346, 4.38582365, 316.39186966},    {0.00000005413, 5.39199025, 419.48464388},
    {0.00000005127, 2.36062849, 10973.55568635},  {0.00000007056, 0.32258442, 263.08392337},
    {0.00000006625, 3.66475159, 17298.18232733},  {0.00000006762, 5.91132536, 90955.55169450},
    {0.00000004938, 5.73672166, 9917.69687451},   {0.00000005547, 2.45152598, 12352.85260454},
    {0.00000005958, 3.32051345, 6283.00853969},   {0.00000004471, 2.06386000, 7079.37385681},
    {0.00000006153, 1.45823331, 233141.31440436}, {0.00000004348, 4.42342175, 5216.58037280},
    {0.00000006123, 1.07494905, 19804.82729158},  {0.00000004488, 3.65285037, 206.18554844},
    {0.00000004020, 0.83995823, 20.35531940},     {0.00000005188, 4.06503864, 6208.29425142},
    {0.00000005307, 0.38217636, 31441.67756976},  {0.00000003785, 2.34369214, 3.88133536},
    {0.00000004497, 3.27230797, 11015.10647733},  {0.00000004132, 0.92128916, 3738.76143011},
    {0.00000003521, 5.97844807, 3894.18182954},   {0.00000004215, 1.90601121, 245.83164623},
    {0.00000003701, 5.03069398, 536.80451210},    {0.00000003865, 1.82634361, 11856.21865142},
    {0.00000003652, 1.01838585, 16200.77272450},  {0.00000003390, 0.97785124, 8635.94200376},
    {0.00000003737, 2.95380108, 3128.38876510},   {0.00000003507, 3.71291946, 6290.18939699},
    {0.00000003086, 3.64646922, 10.63666535},     {0.00000003397, 1.10590684, 14712.31711646},
    {0.00000003334, 0.83684925, 6496.37494543},   {0.00000003650, 1.08344143, 88860.05707099},
    {0.00000003388, 3.20185096, 5120.60114558},   {0.00000003252, 3.47859752, 6133.51265286},
    {0.00000003520, 2.05559693, 244287.60000723}, {0.00000003161, 1.32798718, 10873.98603048},
    {0.00000003163, 5.08946465, 21228.39202355},  {0.00000003030, 1.80209931, 35371.88726598},
};
constexpr VsopTerm kEarthL1[] = {
    {6283.31966747491, 0.00000000, 0.00000000},  {0.00206058863, 2.67823456, 6283.07584999},
    {0.00004303430, 2.63512650, 12566.15169998}, {0.00000425264, 1.59046981, 3.52311835},
    {0.00000108977, 2.96618002, 1577.34354245},  {0.00000093478, 2.59212835, 18849.22754997},
    {0.00000119261, 5.79557488, 26.29831980},    {0.00000072122, 1.13846158, 529.69096509},
    {0.00000067768, 1.87472305, 398.14900341},   {0.00000067327, 4.40918235, 5507.55323867},
    {0.00000059027, 2.88797038, 5223.69391980},  {0.00000055976, 2.17471680, 155.42039943},
    {0.00000045407, 0.39803080, 796.29800682},   {0.00000036369, 0.46624740, 775.52261132},
    {0.00000028958, 2.64707384, 7.11354700},     {0.00000019097, 1.84628333, 5486.77784318},
    {0.00000020844, 5.34138275, 0.98032107},     {0.00000018508, 4.96855125, 213.29909544},
    {0.00000016233, 0.03216483, 2544.31441988},  {0.00000017293, 2.99116865, 6275.96230299},
    {0.00000015832, 1.43049285, 2146.16541648},  {0.00000014615, 1.20532366, 10977.07880470},
    {0.00000011877, 3.25804816, 5088.62883977},  {0.00000011514, 2.07502418, 4694.00295471},
    {0.00000009721, 4.23925472, 1349.86740966},  {0.00000009969, 1.30262991, 6286.59896834},
    {0.00000009452, 2.69957063, 242.72860397},   {0.00000012461, 2.83432286, 1748.01641307},
    {0.00000011808, 5.27379790, 1194.44701022},  {0.00000008577, 5.64475868, 951.71840625},
    {0.00000010641, 0.76614199, 553.56940284},   {0.00000007576, 5.30062665, 2352.86615377},
    {0.00000005834, 1.76649918, 1059.38193019},  {0.00000006385, 2.65033985, 9437.76293489},
    {0.00000005223, 5.66135768, 71430.69561813}, {0.00000005305, 0.90857522, 3154.68708490},
    {0.00000006101, 4.66632584, 4690.47983636},  {0.00000004330, 0.24102555, 6812.76681509},
    {0.00000005041, 1.42490104, 6438.49624943},  {0.00000004259, 0.77355901, 10447.38783960},
    {0.00000005198, 1.85353197, 801.82093112},   {0.00000003744, 2.00119516, 8031.09226306},
    {0.00000003558, 2.42901553, 14143.49524243}, {0.00000003372, 3.86210700, 1592.59601363},
    {0.00000003374, 0.88776220, 12036.46073489}, {0.00000003175, 3.18785711, 4705.73230754},
    {0.00000003221, 0.61599835, 8429.24126647},  {0.00000004132, 5.23992860, 7084.89678112},
    {0.00000003504, 4.79975694, 6279.55273164},  {0.00000003250, 3.39954640, 7632.94325965},
};
constexpr VsopTerm kEarthL2[] = {
    {0.00052918870, 0.00000000, 0.00000000},     {0.00008719837, 1.07209665, 6283.07584999},
    {0.00000309125, 0.86728819, 12566.15169998}, {0.00000027339, 0.05297872, 3.52311835},
    {0.00000016334, 5.18826691, 26.29831980},    {0.00000015752, 3.68457889, 155.42039943},
    {0.00000009541, 0.75742298, 18849.22754997}, {0.00000008937, 2.05705419, 77713.77146812},
    {0.00000006952, 0.82673305, 775.52261132},   {0.00000005064, 4.66284525, 1577.34354245},
    {0.00000004061, 1.03057163, 7.11354700},     {0.00000003463, 5.14074633, 796.29800682},
    {0.00000003169, 6.05291851, 5507.55323867},  {0.00000003020, 1.19246506, 242.72860397},
    {0.00000003810, 3.44050803, 5573.14280143},
};
constexpr VsopTerm kEarthL3[] = {
    {0.00000289226, 5.84384199, 6283.07584999},
    {0.00000034955, 0.00000000, 0.00000000},
    {0.00000016819, 5.48766912, 12566.15169998},
};
constexpr VsopTerm kEarthL4[] = {
    {0.00000114084, 3.14159265, 0.00000000},
    {0.00000007717, 4.13446589, 6283.07584999},
};
// The Earth's radius vector in AU; it only scales the aberration (20.5"/R), for which the leading
// terms are far more than enough.
constexpr VsopTerm kEarthR0[] = {
    {1.00013988784, 0.00000000, 0.00000000},     {0.01670699632, 3.09846350, 6283.07584999},
    {0.00013956024, 3.05524609, 12566.15169998}, {0.00003083720, 5.19846674, 77713.77146812},
    {0.00001628463, 1.17387558, 5753.38488490},  {0.00001575572, 2.84685214, 7860.41939244},
};
constexpr VsopTerm kEarthR1[] = {
    {0.00103018607, 1.10748968, 6283.07584999},
    {0.00001721238, 1.06442300, 12566.15169998},
};

template <std::size_t N>
double vsopSum(const VsopTerm (&terms)[N], double tau) {
  double sum = 0;
  for (const auto& t : terms) sum += t.a * std::cos(t.b + t.c * tau);
  return sum;
}

// Nutation in longitude (IAU 1980), its 18 largest terms: everything left out stays below 0.1".
struct NutationTerm {
  signed char d, m, mp, f, om;
  double s0, s1;  // 0.0001" and 0.0001" per century
};
constexpr NutationTerm kNutation[] = {
    {0, 0, 0, 0, 1, -171996, -174.2}, {-2, 0, 0, 2, 2, -13187, -1.6}, {0, 0, 0, 2, 2, -2274, -0.2},
    {0, 0, 0, 0, 2, 2062, 0.2},       {0, 1, 0, 0, 0, 1426, -3.4},    {0, 0, 1, 0, 0, 712, 0.1},
    {-2, 1, 0, 2, 2, -517, 1.2},      {0, 0, 0, 2, 1, -386, -0.4},    {0, 0, 1, 2, 2, -301, 0},
    {-2, -1, 0, 2, 2, 217, -0.5},     {-2, 0, 1, 0, 0, -158, 0},      {-2, 0, 0, 2, 1, 129, 0.1},
    {0, 0, -1, 2, 2, 123, 0},         {2, 0, 0, 0, 0, 63, 0},         {0, 0, 1, 0, 1, 63, 0.1},
    {2, 0, -1, 2, 2, -59, 0},         {0, 0, -1, 0, 1, -58, -0.1},    {0, 0, 1, 2, 1, -51, 0},
};

// Δψ in arcseconds; t in Julian centuries from J2000.
double nutationInLongitude(double t) {
  const double d = (297.85036 + t * (445267.111480 + t * (-0.0019142 + t / 189474.0))) * kDegree;
  const double m = (357.52772 + t * (35999.050340 + t * (-0.0001603 - t / 300000.0))) * kDegree;
  const double mp = (134.96298 + t * (477198.867398 + t * (0.0086972 + t / 56250.0))) * kDegree;
  const double f = (93.27191 + t * (483202.017538 + t * (-0.0036825 + t / 327270.0))) * kDegree;
  const double om = (125.04452 + t * (-1934.136261 + t * (0.0020708 + t / 450000.0))) * kDegree;
  double sum = 0;
  for (const auto& n : kNutation) {
    const double arg = n.d * d + n.m * m + n.mp * mp + n.f * f + n.om * om;
    sum += (n.s0 + n.s1 * t) * std::sin(arg);
  }
  return sum * 1e-4;
}

// VSOP87 and the lunar series carry the 1976 rate of precession; today's value is 0.29965" per
// century smaller. The correction moves the Sun and the Moon alike, so it changes the instants of
// the solar terms (by up to seven seconds at the ends of 1900-2100) and never a new moon.
double precessionCorrectionArcsec(double t) {
  return -0.29965 * t;
}

// The Sun's geometric longitude (degrees, mean equinox of the date) seen from the Earth, less the
// annual aberration: the apparent longitude without nutation.
double sunLongitudeWithoutNutation(double t) {
  const double tau = t / 10.0;
  const double l = vsopSum(kEarthL0, tau) +
                   tau * (vsopSum(kEarthL1, tau) +
                          tau * (vsopSum(kEarthL2, tau) +
                                 tau * (vsopSum(kEarthL3, tau) + tau * vsopSum(kEarthL4, tau))));
  const double r = vsopSum(kEarthR0, tau) + tau * vsopSum(kEarthR1, tau);
  // -0.09033" carries VSOP87's dynamical frame to FK5; -20.4898"/R is the annual aberration.
  const double arcsec = -0.09033 - 20.4898 / r + precessionCorrectionArcsec(t);
  return l / kDegree + 180.0 + arcsec / 3600.0;
}

// --- The Moon -------------------------------------------------------------------------------

// ELP-2000/82 abridged: multiples of D, M, M', F and the coefficient in 0.000001°.
struct MoonTerm {
  signed char d, m, mp, f;
  int coefficient;
};
constexpr MoonTerm kMoonLongitude[] = {
    {0, 0, 1, 0, 6288774}, {2, 0, -1, 0, 1274027}, {2, 0, 0, 0, 658314},  {0, 0, 2, 0, 213618},
    {0, 1, 0, 0, -185116}, {0, 0, 0, 2, -114332},  {2, 0, -2, 0, 58793},  {2, -1, -1, 0, 57066},
    {2, 0, 1, 0, 53322},   {2, -1, 0, 0, 45758},   {0, 1, -1, 0, -40923}, {1, 0, 0, 0, -34720},
    {0, 1, 1, 0, -30383},  {2, 0, 0, -2, 15327},   {0, 0, 1, 2, -12528},  {0, 0, 1, -2, 10980},
    {4, 0, -1, 0, 10675},  {0, 0, 3, 0, 10034},    {4, 0, -2, 0, 8548},   {2, 1, -1, 0, -7888},
    {2, 1, 0, 0, -6766},   {1, 0, -1, 0, -5163},   {1, 1, 0, 0, 4987},    {2, -1, 1, 0, 4036},
    {2, 0, 2, 0, 3994},    {4, 0, 0, 0, 3861},     {2, 0, -3, 0, 3665},   {0, 1, -2, 0, -2689},
    {2, 0, -1, 2, -2602},  {2, -1, -2, 0, 2390},   {1, 0, 1, 0, -2348},   {2, -2, 0, 0, 2236},
    {0, 1, 2, 0, -2120},   {0, 2, 0, 0, -2069},    {2, -2, -1, 0, 2048},  {2, 0, 1, -2, -1773},
    {2, 0, 0, 2, -1595},   {4, -1, -1, 0, 1215},   {0, 0, 2, 2, -1110},   {3, 0, -1, 0, -892},
    {2, 1, 1, 0, -810},    {4, -1, -2, 0, 759},    {0, 2, -1, 0, -713},   {2, 2, -1, 0, -700},
    {2, 1, -2, 0, 691},    {2, -1, 0, -2, 596},    {4, 0, 1, 0, 549},     {0, 0, 4, 0, 537},
    {4, -1, 0, 0, 520},    {1, 0, -2, 0, -487},    {2, 1, 0, -2, -399},   {0, 0, 2, -2, -381},
    {1, 1, 1, 0, 351},     {3, 0, -2, 0, -340},    {4, 0, -3, 0, 330},    {2, -1, 2, 0, 327},
    {0, 2, 1, 0, -323},    {1, 1, -1, 0, 299},     {2, 0, 3, 0, 294},
};

// The Moon's geometric longitude in degrees, mean equinox of the date.
double moonLongitudeWithoutNutation(double t) {
  const double t2 = t * t, t3 = t2 * t, t4 = t3 * t;
  const double lp =
      218.3164477 + 481267.88123421 * t - 0.0015786 * t2 + t3 / 538841.0 - t4 / 65194000.0;
  const double d =
      (297.8501921 + 445267.1114034 * t - 0.0018819 * t2 + t3 / 545868.0 - t4 / 113065000.0) *
      kDegree;
  const double m = (357.5291092 + 35999.0502909 * t - 0.0001536 * t2 + t3 / 24490000.0) * kDegree;
  const double mp =
      (134.9633964 + 477198.8675055 * t + 0.0087414 * t2 + t3 / 69699.0 - t4 / 14712000.0) *
      kDegree;
  const double f =
      (93.2720950 + 483202.0175233 * t - 0.0036539 * t2 - t3 / 3526000.0 + t4 / 863310000.0) *
      kDegree;
  const double e = 1.0 - 0.002516 * t - 0.0000074 * t2;  // the Earth's orbit's eccentricity
  const double a1 = (119.75 + 131.849 * t) * kDegree;    // Venus
  const double a2 = (53.09 + 479264.290 * t) * kDegree;  // Jupiter
  double sum = 3958.0 * std::sin(a1) + 1962.0 * std::sin(lp * kDegree - f) + 318.0 * std::sin(a2);
  for (const auto& term : kMoonLongitude) {
    const double arg = term.d * d + term.m * m + term.mp * mp + term.f * f;
    const double factor = term.m == 0 ? 1.0 : (term.m == 1 || term.m == -1 ? e : e * e);
    sum += term.coefficient * factor * std::sin(arg);
  }
  return lp + sum * 1e-6 + precessionCorrectionArcsec(t) / 3600.0;
}

double centuries(Jde jde) {
  return (jde - kJ2000) / 36525.0;
}

double meanNewMoon(std::int64_t lunation) {
  const double k = static_cast<double>(lunation);
  const double t = k / 1236.85;
  return 2451550.09766 + 29.530588861 * k +
         t * t * (0.00015437 + t * (-0.000000150 + t * 0.00000000073));
}

// The mean new moon moved by the seven largest periodic terms of the true one (J. Meeus,
// Astronomical Algorithms, ch. 49): within about ten minutes of the conjunction, where the mean
// one may be fourteen hours off, so that the search from it needs fewer evaluations of the series.
double approximateNewMoon(std::int64_t lunation) {
  const double k = static_cast<double>(lunation);
  const double t = k / 1236.85;
  const double e = 1.0 - t * (0.002516 + t * 0.0000074);
  const double m = (2.5534 + 29.10535670 * k) * kDegree;      // the Sun's mean anomaly
  const double mp = (201.5643 + 385.81693528 * k) * kDegree;  // the Moon's
  const double f = (160.7108 + 390.67050284 * k) * kDegree;   // the Moon's argument of latitude
  return meanNewMoon(lunation) - 0.40720 * std::sin(mp) + 0.17241 * e * std::sin(m) +
         0.01608 * std::sin(2 * mp) + 0.01039 * std::sin(2 * f) + 0.00739 * e * std::sin(mp - m) -
         0.00514 * e * std::sin(mp + m) + 0.00208 * e * e * std::sin(2 * m);
}

// The Sun's apparent longitude by the low-precision theory (J. Meeus, Astronomical Algorithms,
// ch. 25: the mean longitude, the equation of the centre, nutation and aberration in their
// largest terms), good to about 0.01°, with its rate in degrees per day.
struct RoughSun {
  double longitude;
  double rate;
};

RoughSun roughSun(Jde jde) {
  const double t = centuries(jde);
  const double m = (357.52911 + 35999.05029 * t) * kDegree;
  const double omega = (125.04 - 1934.136 * t) * kDegree;
  const double longitude = 280.46646 + 36000.76983 * t + 1.914602 * std::sin(m) +
                           0.019993 * std::sin(2 * m) - 0.00569 - 0.00478 * std::sin(omega);
  const double anomalyRate = 35999.05029 / 36525.0 * kDegree;  // radians per day
  const double rate = 36000.76983 / 36525.0 +
                      anomalyRate * (1.914602 * std::cos(m) + 2 * 0.019993 * std::cos(2 * m));
  return {wrap360(longitude), rate};
}

}  // namespace

double deltaTSeconds(double year) {
  // Polynomials fitted to the observed ΔT up to 2005; after 2050 the long-term parabola, joined
  // to the 2005-2050 prediction without a jump.
  if (year >= 2050) {
    const double u = (year - 1820.0) / 100.0;
    return -20.0 + 32.0 * u * u - (year < 2150 ? 0.5628 * (2150.0 - year) : 0.0);
  }
  if (year >= 2005) {
    const double t = year - 2000.0;
    return 62.92 + t * (0.32217 + t * 0.005589);
  }
  if (year >= 1986) {
    const double t = year - 2000.0;
    return 63.86 +
           t * (0.3345 + t * (-0.060374 + t * (0.0017275 + t * (0.000651814 + t * 0.00002373599))));
  }
  if (year >= 1961) {
    const double t = year - 1975.0;
    return 45.45 + 1.067 * t - t * t / 260.0 - t * t * t / 718.0;
  }
  if (year >= 1941) {
    const double t = year - 1950.0;
    return 29.07 + 0.407 * t - t * t / 233.0 + t * t * t / 2547.0;
  }
  if (year >= 1920) {
    const double t = year - 1920.0;
    return 21.20 + t * (0.84493 + t * (-0.076100 + t * 0.0020936));
  }
  if (year >= 1900) {
    const double t = year - 1900.0;
    return -2.79 + t * (1.494119 + t * (-0.0598939 + t * (0.0061966 - t * 0.000197)));
  }
  if (year >= 1860) {
    const double t = year - 1860.0;
    return 7.62 +
           t * (0.5737 + t * (-0.251754 + t * (0.01680668 + t * (-0.0004473624 + t / 233174.0))));
  }
  const double u = (year - 1820.0) / 100.0;
  return -20.0 + 32.0 * u * u;
}

double sunApparentLongitude(Jde jde) {
  const double t = centuries(jde);
  return wrap360(sunLongitudeWithoutNutation(t) + nutationInLongitude(t) / 3600.0);
}

double moonApparentLongitude(Jde jde) {
  const double t = centuries(jde);
  return wrap360(moonLongitudeWithoutNutation(t) + nutationInLongitude(t) / 3600.0);
}

Jde solarTermMoment(int year, int term) {
  const double target = wrap360(285.0 + 15.0 * term);
  // 小寒 falls on 5 or 6 January; the terms follow about 15.2 days apart. From there the cheap
  // theory comes within a few minutes; then the first step divides by the Sun's mean rate, which
  // leaves about a thirtieth of the error, and every later one by the rate measured between the
  // last two points, which leaves almost nothing: three evaluations of the full series, where
  // Newton steps by the mean rate from the rough guess took seven or eight.
  const double jan1 = 2451544.5 + 365.25 * (year - 2000) - std::floor((year - 2000) / 100.0) +
                      std::floor((year - 2000) / 400.0);
  constexpr double kMeanRate = 0.98564736;  // degrees per day
  Jde jde = jan1 + 5.0 + 15.2184 * term;
  for (int i = 0; i < 4; ++i) {
    const auto [longitude, rate] = roughSun(jde);
    jde += wrap180(target - longitude) / rate;
  }
  Jde previous = jde;
  double previousGap = 0;
  for (int i = 0; i < 12; ++i) {
    const double gap = wrap180(target - sunApparentLongitude(jde));
    double rate = kMeanRate;
    if (i > 0 && jde != previous) {
      const double measured = (previousGap - gap) / (jde - previous);
      // The true rate stays within 4% of the mean; anything else is a step too short to measure.
      if (std::fabs(measured / kMeanRate - 1.0) < 0.05) rate = measured;
    }
    const double step = gap / rate;
    previous = jde;
    previousGap = gap;
    jde += step;
    if (std::fabs(step) < 1e-8) break;
  }
  return jde;
}

std::int64_t lunationNear(Jde jde) {
  return static_cast<std::int64_t>(std::llround((jde - 2451550.09766) / 29.530588861));
}

Jde newMoonOfLunation(std::int64_t lunation) {
  // Nutation moves both bodies alike, so the conjunction is solved on longitudes without it.
  auto elongation = [](Jde jde) {
    const double t = centuries(jde);
    return wrap180(moonLongitudeWithoutNutation(t) - sunLongitudeWithoutNutation(t));
  };
  // Secant steps from the approximate new moon and a guess a quarter of an hour later.
  Jde a = approximateNewMoon(lunation);
  Jde b = a + 1.0 / 96.0;
  double fa = elongation(a);
  double fb = elongation(b);
  for (int i = 0; i < 20 && fb != fa; ++i) {
    const Jde c = b - fb * (b - a) / (fb - fa);
    // The answer is the point reached; the series is not evaluated there once more.
    if (std::fabs(c - b) < 1e-8) return c;
    a = b;
    fa = fb;
    b = c;
    fb = elongation(b);
  }
  return b;
}

double beijingDays(Jde jde) {
  const double year = 2000.0 + (jde - kJ2000) / 365.2425;
  const double jdUt = jde - deltaTSeconds(year) / 86400.0;
  return jdUt - kUnixEpochJd + kBeijingOffsetDays;
}

std::int64_t beijingDay(Jde jde) {
  return static_cast<std::int64_t>(std::floor(beijingDays(jde)));
}

std::int64_t firstLunationAfter(std::int64_t dayNumber) {
  const Jde midnight = kUnixEpochJd + static_cast<double>(dayNumber + 1) - kBeijingOffsetDays;
  std::int64_t k = lunationNear(midnight);
  while (beijingDay(newMoonOfLunation(k - 1)) > dayNumber) --k;
  while (beijingDay(newMoonOfLunation(k)) <= dayNumber) ++k;
  return k;
}

}  // namespace tessaly::calendar::astronomy
