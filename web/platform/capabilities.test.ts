// @vitest-environment node
// Every plug-in operation of the page's command map is granted by the
// program's capability file, so no call the page makes is refused.
import { readdirSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import capabilities from '../../src/config/capabilities.json';

type Granted = string | { operation: string; scope: number };

function grantedKeys(): Set<string> {
  const keys = new Set<string>();
  for (const [plugin, operations] of Object.entries(capabilities.operations as Record<string, Granted[]>)) {
    for (const entry of operations)
      keys.add(`plugin:${plugin}|${typeof entry === 'string' ? entry : entry.operation}`);
  }
  return keys;
}

/** The plug-in commands the client files declare in the command map. */
function mappedPluginCommands(): string[] {
  const folder = fileURLToPath(new URL('.', import.meta.url));
  const names: string[] = [];
  for (const file of readdirSync(folder)) {
    if (!file.endsWith('.ts') || file.endsWith('.test.ts')) continue;
    const source = readFileSync(folder + file, 'utf8');
    for (const match of source.matchAll(/^\s*'(plugin:[^']+)':\s*\{/gm)) names.push(match[1] ?? '');
  }
  return names;
}

describe('the capability file', () => {
  it('grants every plug-in operation the page calls', () => {
    const granted = grantedKeys();
    const used = mappedPluginCommands();
    expect(used.length).toBeGreaterThan(30);
    expect(used.filter((name) => !granted.has(name))).toEqual([]);
  });

  it('grants operations the page never calls, such as listing the monitors', () => {
    expect(grantedKeys().size).toBe(155);
    expect(grantedKeys().has('plugin:window|available_monitors')).toBe(true);
    expect(mappedPluginCommands()).not.toContain('plugin:window|available_monitors');
  });
});
