import { beforeAll, describe, expect, it } from 'vitest';
import { initCoreForTests } from './testCases';
import { cityPath, nearestCity, regionTable } from './weather';

beforeAll(initCoreForTests);

describe('weather city through the core', () => {
  it.each([
    ['Tokyo', 35.6762, 139.6503, null],
    ['徐家汇', 31.188, 121.437, '上海市·徐汇区'],
    ["徐州's 鼓楼区", 34.2886, 117.1856, '徐州市·鼓楼区'],
    ['not a number', Number.NaN, 116.4, null],
  ])('the nearest city to %s is %j', (_, lat, lon, name) => {
    expect(nearestCity(lat, lon)?.name ?? null).toBe(name);
  });

  it('answers the seat of the entry found', () => {
    const city = nearestCity(39.912, 116.364)!;
    expect(city.name).toBe('北京市·西城区');
    const beijing = regionTable()[0]!;
    const xicheng = beijing.d!.find((e) => e.n === '西城区')!;
    expect([city.lon, city.lat]).toEqual(xicheng.g);
  });

  it.each([
    ['鼓楼区', ['江苏省', '南京市', '鼓楼区']],
    ['朝阳区', ['北京市', '朝阳区']],
    ['北京市·东城区', ['北京市·东城区']],
    ['', []],
  ])('the path of %j is %j', (name, path) => {
    expect(cityPath(name)).toEqual(path);
  });

  it('hands out one table: 34 top-level entries, from 北京市 to 澳门特别行政区', () => {
    const table = regionTable();
    expect(regionTable()).toBe(table);
    expect(table).toHaveLength(34);
    expect(table[0]!.n).toBe('北京市');
    expect(table[33]!.n).toBe('澳门特别行政区');
  });
});
