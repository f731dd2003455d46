// How the settings page turns a control's raw value into a setting, or
// into nothing when the value is not one it accepts.

/** The value when it is one of the items' values, else null. */
export function pick<T extends string>(items: readonly { value: T }[], value: string | undefined): T | null {
  return items.find((item) => item.value === value)?.value ?? null;
}

/** A speed from the select's text; a missing or non-numeric value gives null. */
export function parseSpeed(value: string | undefined): number | null {
  if (value === undefined || value.trim() === '') return null;
  const speed = Number(value);
  return Number.isFinite(speed) ? speed : null;
}

/** A committed skip amount: a number of at least 1; empty counts as 0 and gives null. */
export function parseSkipAmount(text: string): number | null {
  const amount = text.trim() === '' ? 0 : Number(text);
  return Number.isFinite(amount) && amount >= 1 ? amount : null;
}

/** The editor select's value as the setting: "default" unsets it; a missing value gives null (no write). */
export function editorValue(value: string | undefined): string | undefined | null {
  if (value === undefined || value === '') return null;
  return value === 'default' ? undefined : value;
}
