import { render, screen } from '@testing-library/svelte';
import { flushSync } from 'svelte';
import { beforeEach, expect, it, vi } from 'vitest';
import { installFakeBridge } from '../platform/fake';
import ActivityListProbe from './ActivityListProbe.test-fixture.svelte';
import { appendActivity, loadRecentActivity } from './activity-log';
import { activityStore } from './activity-store.svelte';
import { MemoryFs } from './memory-fs.test-support';

beforeEach(() => {
  activityStore.recent = [];
});

it('redraws a component when entries are appended and when the list is reloaded', async () => {
  const disk = new MemoryFs(installFakeBridge()).addDir('/a').addDir('/b');
  disk.setFile(
    '/b/.velmarinth.log',
    '{"timestamp":1,"action":"sort","message":"Sorted old.mp4 into /Keep"}\n',
  );
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(5000);
  render(ActivityListProbe);
  expect(screen.queryAllByRole('listitem')).toHaveLength(0);

  await appendActivity('/a', { action: 'reject', object: 'x.mp4', message: 'Rejected x.mp4', level: 'info' });
  flushSync();
  expect(screen.getAllByRole('listitem').map((li) => li.textContent)).toEqual(['Rejected x.mp4']);

  await loadRecentActivity('/b');
  flushSync();
  expect(screen.getAllByRole('listitem').map((li) => li.textContent)).toEqual(['Sorted old.mp4 into /Keep']);
  vi.useRealTimers();
});
