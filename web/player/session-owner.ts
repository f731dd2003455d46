// The page holds one player session at a time. Each start claims it; a stop
// goes out only from the start that holds it, so a stop left over from an
// earlier mount (whose start resolved late) never ends a newer session.

let counter = 0;
let owner = 0;

/** Claims the session for a new start; answers the start's token. */
export function claimPlayerSession(): number {
  counter += 1;
  owner = counter;
  return owner;
}

/** True once for the token that holds the session: it may stop it. Later calls and other tokens answer false. */
export function releasePlayerSession(token: number): boolean {
  if (token === 0 || owner !== token) return false;
  owner = 0;
  return true;
}
