import { describe, expect, it } from 'vitest';
import {
  activityActions,
  entryLine,
  needsRotation,
  parseTail,
  stampEntry,
  tailOffset,
  type ActivityEntry,
} from './activity-entry';

const bytes = (text: string) => new TextEncoder().encode(text);
const line = (n: number) => `{"timestamp":${n},"action":"reject","level":"info"}`;

describe('activity entries', () => {
  it('names the thirteen actions in the filter order', () => {
    expect(activityActions).toEqual([
      'reject',
      'restore',
      'delete',
      'edit',
      'move',
      'copy',
      'rename',
      'stream',
      'view',
      'sort',
      'set-rejects',
      'disconnect',
      'connect',
    ]);
  });

  it('writes the time first, then the members in the order given, as one compact line', () => {
    const entry = stampEntry(
      {
        action: 'rename',
        object: 'Été "1".mp4',
        from: '/c/a\\b.mp4',
        to: '/c/Été "1".mp4',
        message: 'Renamed a\\b.mp4 to Été "1".mp4',
        level: 'info',
      },
      1700000000123,
    );
    expect(entryLine(entry, false)).toBe(
      '{"timestamp":1700000000123,"action":"rename","object":"Été \\"1\\".mp4","from":"/c/a\\\\b.mp4",' +
        '"to":"/c/Été \\"1\\".mp4","message":"Renamed a\\\\b.mp4 to Été \\"1\\".mp4","level":"info"}\n',
    );
  });

  it('leaves out members the writer did not supply, never writing null', () => {
    const entry = stampEntry({ action: 'set-rejects', from: undefined, to: '/Trash', level: 'info' }, 7);
    expect(entryLine(entry, false)).toBe(
      '{"timestamp":7,"action":"set-rejects","to":"/Trash","level":"info"}\n',
    );
  });

  it('starts on a new line after a line cut short', () => {
    expect(entryLine({ timestamp: 1, action: 'connect' }, true)).toBe(
      '\n{"timestamp":1,"action":"connect"}\n',
    );
  });
});

describe('log size rules', () => {
  it.each([
    [0, false],
    [5_242_880, false],
    [5_242_881, true],
  ])('a log of %i bytes is set aside: %s', (size, rotate) => {
    expect(needsRotation(size)).toBe(rotate);
  });

  it.each([
    [0, 0],
    [65_536, 0],
    [65_537, 1],
    [5_242_880, 5_177_344],
  ])('the tail of %i bytes starts at %i', (size, offset) => {
    expect(tailOffset(size)).toBe(offset);
  });
});

describe('parseTail', () => {
  const stamps = (entries: ActivityEntry[]) => entries.map((e) => e.timestamp);

  it.each<[string, string, number, number[]]>([
    ['a whole log keeps its first line', `${line(1)}\n${line(2)}\n`, 0, [2, 1]],
    ['a tail from inside drops its first piece, even a whole line', `${line(1)}\n${line(2)}\n`, 10, [2]],
    ['a cut first line is dropped', `p":"info"}\n${line(2)}\n`, 10, [2]],
    ['a line that is not JSON is skipped', `${line(1)}\n{"timestamp":2,"act\n${line(3)}\n`, 0, [3, 1]],
    ['blank and CRLF lines', `\n  \n${line(1)}\r\n\t\n${line(2)}`, 0, [2, 1]],
    ['JSON that is no object is skipped', `5\n"x"\nnull\n[${line(1)}]\n${line(2)}\n`, 0, [2]],
    ['an empty log', '', 0, []],
    ['a byte-order mark at the start', `\uFEFF${line(1)}\n`, 0, [1]],
  ])('%s', (_name, text, offset, expected) => {
    expect(stamps(parseTail(bytes(text), offset, 50))).toEqual(expected);
  });

  it('keeps the newest entries, newest first', () => {
    const text = Array.from({ length: 200 }, (_, i) => line(i)).join('\n') + '\n';
    const entries = parseTail(bytes(text), 0, 50);
    expect(stamps(entries)).toEqual(Array.from({ length: 50 }, (_, i) => 199 - i));
  });

  it('reads around invalid UTF-8 inside a line', () => {
    const broken = new Uint8Array([
      ...bytes('{"timestamp":1,"action":"reject","object":"'),
      0xff,
      ...bytes('"}\n'),
    ]);
    const [entry] = parseTail(broken, 0, 50);
    expect(entry?.object).toBe('\uFFFD');
  });
});

describe('hostile log bytes', () => {
  it('never throws and only answers objects, whatever the bytes', () => {
    let seed = 12345;
    const next = () => (seed = (seed * 1103515245 + 12345) >>> 0) >>> 24;
    const alphabet = bytes('{}[]":,\n\\ 0123456789tfnul"timestamp"');
    for (let round = 0; round < 500; round++) {
      const data = Uint8Array.from({ length: next() }, () => {
        const b = next();
        return b < 200 ? alphabet[b % alphabet.length]! : b;
      });
      const entries = parseTail(data, round % 2, 50);
      for (const entry of entries) expect(typeof entry === 'object' && !Array.isArray(entry)).toBe(true);
    }
  });
});
