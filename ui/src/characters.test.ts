// Holding a field to a number of characters: what typing and pasting keep, and where the caret goes.
import { describe, expect, it } from 'vitest';
import { fitToLimit } from './characters';

const smile = '😀';
const grin = '😁';

describe('fitToLimit', () => {
  it.each<[string, string, string, number, number, { value: string; caret: number } | null]>([
    ['lets a text that fits pass', 'ab', 'abc', 3, 3, null],
    ['counts characters beyond the BMP once', '', `a${smile}${smile}`, 5, 3, null],
    ['refuses a letter typed into a full field', 'aaa', 'aaab', 4, 3, { value: 'aaa', caret: 3 }],
    ['refuses a character beyond the BMP typed into a full field', smile.repeat(3), smile.repeat(4), 8, 3, { value: smile.repeat(3), caret: 6 }],
    ['keeps the caret where a refused letter was typed', 'aaa', 'aaaa', 2, 3, { value: 'aaa', caret: 1 }],
    ['cuts a paste at the end at a character boundary', 'ab', `ab${smile.repeat(3)}`, 8, 4, { value: `ab${smile}${smile}`, caret: 6 }],
    ['cuts a paste in the middle and keeps what follows', 'ab', `a${smile.repeat(3)}b`, 7, 4, { value: `a${smile}${smile}b`, caret: 5 }],
    ['cuts a paste that replaces the selection', 'abcd', 'wxyz1', 5, 4, { value: 'wxyz', caret: 4 }],
    ['never keeps half of a replaced surrogate pair', smile, grin + grin, 4, 1, { value: grin, caret: 2 }],
  ])('%s', (_, before, after, caret, limit, fitted) => {
    expect(fitToLimit(before, after, caret, limit)).toEqual(fitted);
  });
});
