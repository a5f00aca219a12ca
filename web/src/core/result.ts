// Reading the answers of the wasm build. A binding that can refuse its input answers JSON text
// {"ok": value} or {"error": "why"} (core/wasm/result.h); the wrappers of this folder hand their
// callers the value, typed, and turn a refusal into null. Only a wrapper whose input it builds
// itself from typed records (a list to sort, a push answer to plan) throws on a refusal: there a
// refusal means this program is wrong, and hiding it would hide that.

type CoreAnswer<T> = { ok: T } | { error: string };

function read<T>(text: string): CoreAnswer<T> {
  return JSON.parse(text) as CoreAnswer<T>;
}

/** The answer; null when the core refused the input (or the answer itself is null). */
export function answerOrNull<T>(text: string): T | null {
  const answer = read<T>(text);
  return 'ok' in answer ? answer.ok : null;
}

/** A refusal of input this program built itself: a fault here, never the user's doing. */
export class CoreRefusal extends Error {
  override name = 'CoreRefusal';
}

/** The answer; throws CoreRefusal, naming `what` and the core's reason, when it was refused. */
export function answerOrThrow<T>(text: string, what: string): T {
  const answer = read<T>(text);
  if ('ok' in answer) return answer.ok;
  throw new CoreRefusal(`the core refused ${what}: ${answer.error}`);
}
