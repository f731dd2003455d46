// Text of a failure as it reaches the page: native errors arrive as Error
// objects or as plain strings.
export function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
