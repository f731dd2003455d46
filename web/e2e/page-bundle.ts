// Builds a page-side test entry into one script that a test injects into the
// running page, so the production page carries no test hooks.
import { svelte } from '@sveltejs/vite-plugin-svelte';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build, type Rollup } from 'vite';
import type { App } from './harness';

const webRoot = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const built = new Map<string, Promise<string>>();

/** The entry (a path relative to web/) bundled as a classic script; built once per test process. */
export function pageBundle(entry: string): Promise<string> {
  let code = built.get(entry);
  if (!code) {
    code = build({
      configFile: false,
      root: webRoot,
      logLevel: 'silent',
      // Component styles go into the script: the test injects nothing else.
      plugins: [svelte({ configFile: false, compilerOptions: { css: 'injected' } })],
      build: {
        write: false,
        minify: false,
        target: 'es2022',
        lib: { entry: resolve(webRoot, entry), formats: ['iife'], name: 'velmarinthTestEntry' },
      },
    }).then((result) => {
      const outputs = (Array.isArray(result) ? result : [result]) as Rollup.RollupOutput[];
      const chunk = outputs[0]?.output.find((item) => item.type === 'chunk');
      if (!chunk || chunk.type !== 'chunk') throw new Error(`no script built from ${entry}`);
      return chunk.code;
    });
    built.set(entry, code);
  }
  return code;
}

export interface EntryOutcome<T> {
  ok: boolean;
  value: T;
}

/**
 * Runs one operation of an injected test entry (the page global `entry`):
 * its value as JSON carries it, or its error text with `ok` false.
 */
export function runInEntry<T>(
  app: App,
  entry: string,
  operation: string,
  args: unknown[],
): Promise<EntryOutcome<T>> {
  return app.asyncScript<EntryOutcome<T>>(
    `const done = arguments[arguments.length - 1];
     const [entry, operation, args] = arguments;
     Promise.resolve()
       .then(() => window[entry][operation](...args))
       .then((value) => done({ ok: true, value: value === undefined ? null : JSON.parse(JSON.stringify(value)) }),
             (error) => done({ ok: false, value: String(error && error.message ? error.message : error) }));`,
    entry,
    operation,
    args,
  );
}

/** Like runInEntry, but answers the value and throws the error text. */
export async function entryValue<T>(app: App, entry: string, operation: string, args: unknown[]): Promise<T> {
  const outcome = await runInEntry<T>(app, entry, operation, args);
  if (!outcome.ok) throw new Error(`${operation} failed: ${String(outcome.value)}`);
  return outcome.value;
}
