// The settings record: one member per user setting, its type, allowed values
// and default. Every stored value passes through these schemas on load.
import * as v from 'valibot';

export const prettyTitlesSchema = v.object({
  removeExtension: v.optional(v.boolean(), true),
  removeDate: v.optional(v.boolean(), false),
  removeHyphens: v.optional(v.boolean(), false),
  removeUnderscores: v.optional(v.boolean(), false),
});

export const settingsSchema = v.object({
  lastFolder: v.optional(v.string()),
  adaptiveVolume: v.optional(v.boolean(), true),
  volumeOnFastForward: v.optional(v.number(), 25),
  videoStart: v.optional(v.picklist(['beginning', 'middle', 'last-position']), 'beginning'),
  fastForwardSpeed: v.optional(v.number(), 2),
  theme: v.optional(v.picklist(['system', 'light', 'dark']), 'system'),
  generateBlurhash: v.optional(v.boolean(), true),
  generateThumbnails: v.optional(v.boolean(), true),
  saveThumbnails: v.optional(v.boolean(), true),
  thumbnailDisplay: v.optional(v.boolean(), true),
  thumbnailBlurhash: v.optional(v.boolean(), true),
  thumbnailPreviewMode: v.optional(v.string(), 'play'),
  disableMotion: v.optional(v.boolean(), false),
  prettyTitles: v.optional(prettyTitlesSchema, {}),
  actionMode: v.optional(v.picklist(['press', 'hold']), 'hold'),
  actionDisplay: v.optional(v.picklist(['keys', 'list']), 'list'),
  externalEditor: v.optional(v.string()),
  skipMode: v.optional(v.picklist(['time', 'percentage']), 'time'),
  skipAmount: v.optional(v.number(), 10),
  activityLogLevel: v.optional(v.picklist(['info', 'warn', 'error'])),
  activityLogMaxEntries: v.optional(v.number()),
  activityLogMaxSize: v.optional(v.number()),
  activityLogRotate: v.optional(v.boolean()),
  activityLogFilters: v.optional(v.record(v.string(), v.boolean())),
});

export type Settings = v.InferOutput<typeof settingsSchema>;
export type SettingKey = keyof Settings;
export type PrettyTitles = Settings['prettyTitles'];

/** Every member name, in the schema's order. */
export const settingKeys = Object.keys(settingsSchema.entries) as SettingKey[];

/** The record of all defaults; optional members are absent. */
export const defaultSettings: Settings = Object.freeze(v.parse(settingsSchema, {}));

/** A fresh copy of a member's default (records are copied, never shared). */
export function settingDefault<K extends SettingKey>(key: K): Settings[K] {
  const value = defaultSettings[key];
  return (value !== null && typeof value === 'object' ? { ...value } : value) as Settings[K];
}

export type Validated<K extends SettingKey> =
  { ok: true; value: Settings[K] } | { ok: false; value: Settings[K] };

/**
 * A stored value of one member: missing or null gives the default (ok);
 * a value of the wrong type gives the default (not ok); otherwise the
 * validated value, completed where the member is a record.
 */
export function validateSetting<K extends SettingKey>(key: K, stored: unknown): Validated<K> {
  if (stored === undefined || stored === null) return { ok: true, value: settingDefault(key) };
  // No member is a list; the record schemas would otherwise take an array as an object.
  if (Array.isArray(stored)) return { ok: false, value: settingDefault(key) };
  const result = v.safeParse(settingsSchema.entries[key], stored);
  if (!result.success) return { ok: false, value: settingDefault(key) };
  return { ok: true, value: result.output as Settings[K] };
}
