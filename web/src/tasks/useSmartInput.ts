// Smart input for a line of text (the task add line, the reminder editor): 400 ms after the user
// stops typing, dates, times and repeats written in Chinese are taken out of the line into the
// editor's fields. What the user typed is kept with the recognition, so "撤销" always brings back
// the exact text.
//
// Input methods commit a word at a time, so people pause between words: "明天" is taken, then
// "下午3点开会" is typed after it. Recognition therefore goes on while one waits: after each pause
// the whole text typed so far (the earlier raw text with the line's edits applied) is read again,
// and anything newly found is taken as well. The fields as they were before the first
// recognition stay what "撤销" restores.
import { useEffect, useEffectEvent, useState } from 'react';
import { parseSmartInput, recognisedSomething, toDateKey, type SmartInputResult } from '../core';

export const SMART_INPUT_DELAY_MS = 400;

export interface Recognition<Previous> {
  /** Everything typed so far, before the recognised words were removed. */
  raw: string;
  /** What the line was set to: the raw text with the recognised words removed. */
  rest: string;
  result: SmartInputResult;
  /** The editor's fields as they were before the first recognition. */
  previous: Previous;
}

export interface SmartRecognitionFields<Previous> {
  text: string;
  setText: (text: string) => void;
  /** The display setting `smartParse`. */
  enabled: boolean;
  /** The current day as a date key; read when the recognition runs, so an editor left open past
   * midnight counts from the new day. */
  today?: () => string;
  /** The fields a recognition may change, captured before the first one. */
  capture: () => Previous;
  /** Puts what was found into the fields. `before` is the result already applied while this
   * recognition waits (null for the first), so only what is new needs to be set. */
  apply: (result: SmartInputResult, before: SmartInputResult | null) => void;
  restore: (previous: Previous) => void;
}

export interface SmartRecognition<Previous> {
  recognition: Recognition<Previous> | null;
  /** Restores the typed text and the fields as they were before the recognition. */
  undo: () => void;
  /** Forgets the recognition, leaving the fields as they are. */
  clear: () => void;
}

/**
 * The whole text typed so far, given the line as it stands now. The line normally still starts
 * with the rest it was set to and has grown at its end; an edit elsewhere replaces the rest inside
 * the raw text.
 *   raw "明天开会", rest "开会", line "开会 下午3点"  → "明天开会 下午3点"
 *   raw "明天开会", rest "开会", line "买菜"          → "明天买菜"
 */
export function typedSoFar(recognition: { raw: string; rest: string }, line: string): string {
  const { raw, rest } = recognition;
  if (line.startsWith(rest)) return raw + line.slice(rest.length);
  if (rest !== '' && raw.includes(rest)) return raw.replace(rest, line);
  return raw + line;
}

function sameFinding(a: SmartInputResult, b: SmartInputResult): boolean {
  return a.date === b.date && a.time === b.time && a.rule === b.rule;
}

export function useSmartRecognition<Previous>({
  text,
  setText,
  enabled,
  today = () => toDateKey(new Date()),
  capture,
  apply,
  restore,
}: SmartRecognitionFields<Previous>): SmartRecognition<Previous> {
  const [recognition, setRecognition] = useState<Recognition<Previous> | null>(null);
  // The text "撤销" put back; it is not read again until the user changes it, or the undo would
  // be taken back after the next pause.
  const [undone, setUndone] = useState<string | null>(null);

  // Reads the fields as they stand when the wait ends.
  const recognise = useEffectEvent((line: string) => {
    const waiting = recognition;
    const typed = waiting ? typedSoFar(waiting, line) : line;
    if (waiting && typed === waiting.raw) return;
    const result = parseSmartInput(typed.trim(), today());
    if (!result || !recognisedSomething(result)) return;
    if (waiting && line === result.text && sameFinding(result, waiting.result)) {
      // Only plain words were typed on: the line stays, the raw text grows.
      setRecognition({ ...waiting, raw: typed, rest: line });
      return;
    }
    setRecognition({
      raw: typed,
      rest: result.text,
      result,
      previous: waiting ? waiting.previous : capture(),
    });
    setText(result.text);
    apply(result, waiting ? waiting.result : null);
  });

  useEffect(() => {
    if (!enabled || text === undone) return;
    if (!recognition && text.trim() === '') return;
    if (recognition && text === recognition.rest) return;
    const timer = setTimeout(() => recognise(text), SMART_INPUT_DELAY_MS);
    return () => clearTimeout(timer);
  }, [text, enabled, recognition, undone]);

  const undo = () => {
    if (!recognition) return;
    setText(recognition.raw);
    setUndone(recognition.raw);
    restore(recognition.previous);
    setRecognition(null);
  };

  return { recognition, undo, clear: () => setRecognition(null) };
}
