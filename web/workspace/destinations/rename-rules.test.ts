import { describe, expect, it } from 'vitest';
import { baseNameOf, keptExtension, forbiddenNameMessage, planRename, type RenamePlan } from './rename-rules';

describe('names', () => {
  it.each([
    ['clip.mp4', 'clip', '.mp4'],
    ['a.b.mp4', 'a.b', '.mp4'],
    ['noext', 'noext', ''],
    ['.hidden', '.hidden', ''],
    ['trailing.', 'trailing', '.'],
  ])('%j: base %j, extension %j', (name, base, ext) => {
    expect([baseNameOf(name), keptExtension(name)]).toEqual([base, ext]);
  });

  it('lists the nine characters in order, each after a blank', () => {
    expect(forbiddenNameMessage).toBe('A name cannot contain any of these characters: \\ / : * ? " < > |');
  });
});

describe('planRename', () => {
  const clip = { name: 'a.b.mp4', path: '/clips/a.b.mp4' };
  it.each<[string, RenamePlan]>([
    ['   ', { kind: 'nothing' }],
    ['a.b', { kind: 'unchanged' }],
    [' a.b ', { kind: 'unchanged' }],
    ['A.b', { kind: 'rename', name: 'A.b.mp4', target: '/clips/A.b.mp4' }],
    [' best take ', { kind: 'rename', name: 'best take.mp4', target: '/clips/best take.mp4' }],
    ...['\\', '/', ':', '*', '?', '"', '<', '>', '|'].map((c): [string, RenamePlan] => [
      `x${c}y`,
      { kind: 'refused', error: forbiddenNameMessage },
    ]),
  ])('%j', (text, plan) => {
    expect(planRename(clip, text)).toEqual(plan);
  });

  it('keeps no extension for a clip without one and keeps "\\" of a POSIX folder', () => {
    expect(planRename({ name: 'noext', path: '/x\\y/noext' }, 'new')).toEqual({
      kind: 'rename',
      name: 'new',
      target: '/x\\y/new',
    });
  });
});
