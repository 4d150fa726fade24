// Holding a text field to a number of characters (Unicode scalar values). A field's own maxLength
// counts UTF-16 units, so it would stop at half the limit in scripts beyond the Basic Multilingual Plane.

/** A field's text and where its caret goes, in UTF-16 units as the field counts them. */
export interface Fitted {
  value: string;
  caret: number;
}

/**
 * The text of a field after an edit that turned `before` into `after`, the caret now at `caret`,
 * held to `limit` characters: what the edit inserted before the caret is cut at a character boundary
 * so that the whole fits (an insertion into a full field is refused). Null when `after` fits as it is.
 */
export function fitToLimit(before: string, after: string, caret: number, limit: number): Fitted | null {
  if (countCharacters(after) <= limit) return null;
  const tail = after.slice(caret);
  // Anything but an insertion before the caret (which no typing or pasting gives): keep the old text.
  if (!before.endsWith(tail)) return { value: before, caret: before.length };
  const kept = Array.from(before.slice(0, before.length - tail.length));
  const edited = Array.from(after.slice(0, caret));
  let same = 0;
  while (same < kept.length && same < edited.length && kept[same] === edited[same]) same++;
  const room = Math.max(0, limit - same - countCharacters(tail));
  const head = edited.slice(0, same + room).join('');
  return { value: head + tail, caret: head.length };
}

function countCharacters(text: string): number {
  return Array.from(text).length;
}
