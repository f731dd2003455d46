// For the test entries injected into the page: the page's console errors and
// warnings, kept as lines of text (an Error as its message).

/** Starts keeping the lines; answers the function that hands them over and forgets them. */
export function captureConsole(): () => string[] {
  const lines: string[] = [];
  for (const level of ['error', 'warn'] as const) {
    const original = console[level].bind(console);
    console[level] = (...parts: unknown[]) => {
      lines.push(parts.map((p) => (p instanceof Error ? p.message : String(p))).join(' '));
      original(...parts);
    };
  }
  return () => lines.splice(0);
}
