// What the countdown screens show for a category and a rule, from the core's table (the card
// data of each countdown day carries the same category fields). These serve the choices offered
// before a record exists (the editor's buttons), the calendar marks and the meta line.
import { countdownCategories, countdownRuleName, type CountdownCategory } from '../core';
import type { AnniversaryCategory } from '../store';

export interface CategoryInfo extends CountdownCategory {
  value: AnniversaryCategory;
}

let table: readonly CategoryInfo[] | null = null;

/** In the order the editor offers them; read from the core once it is loaded. */
export function anniversaryCategories(): readonly CategoryInfo[] {
  table ??= countdownCategories() as CategoryInfo[];
  return table;
}

/** A value outside the table reads as "default". */
export function categoryInfo(value: string): CategoryInfo {
  const categories = anniversaryCategories();
  return categories.find((c) => c.value === value) ?? categories[0]!;
}

/** The accent colours offered in the editor; the first is a new countdown day's. */
export const ANNIVERSARY_SWATCHES = [
  '#f43f5e',
  '#f59e0b',
  '#10b981',
  '#3b82f6',
  '#8b5cf6',
] as const;

/** "整月", "百天", "整年", "第 N 天"; any other stored rule as it is. */
export function ruleName(rule: string): string {
  return countdownRuleName(rule);
}
