// A saved sign-in in the page's settings storage: it counts from the first paint on, before any
// network exchange, so a test reaches the signed-in screens without the registration flow.
import type { Page } from '@playwright/test';

export const SAVED_USER_ID = 'u-e2e';

export async function withSavedSession(page: Page): Promise<void> {
  await page.addInitScript((userId) => {
    localStorage.setItem(
      'calendar.auth',
      JSON.stringify({
        userId,
        username: '测试用户',
        email: 'e2e@example.cn',
        role: 'user',
        deviceId: 'd-e2e',
        accessToken: 'access-e2e',
        refreshToken: 'refresh-e2e',
      }),
    );
  }, SAVED_USER_ID);
}
