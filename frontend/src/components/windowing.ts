// Which items of a long list of same-sized items are drawn: those in the scroll box's view and a
// few beside them. The rest are stand-in space, so a list of a thousand bees costs the page what
// the few rows on screen cost. Short lists are drawn whole, as a list that fits needs no stand-ins.

import { useLayoutEffect, useRef, useState, type RefObject } from "react";

/** From this many items on, a list draws only the ones in view. */
export const WINDOWED_FROM = 64;
/** Items drawn beyond each edge of the view, so a small scroll shows drawn items at once. */
export const OVERSCAN = 8;

export interface ItemRange {
  first: number;
  /** One past the last item drawn. */
  end: number;
}

export interface ListPlace {
  count: number;
  itemSize: number;
  /** Where the list starts, measured from the start of the scroll box's view (negative once scrolled past). */
  listStart: number;
  /** The size of the scroll box's view. */
  viewSize: number;
}

/** The items a list at `place` draws. */
export function itemsInView({ count, itemSize, listStart, viewSize }: ListPlace): ItemRange {
  if (count < WINDOWED_FROM) return { first: 0, end: count };
  const first = Math.max(0, Math.floor(-listStart / itemSize) - OVERSCAN);
  const end = Math.min(count, Math.ceil((viewSize - listStart) / itemSize) + OVERSCAN);
  return end > first ? { first, end } : { first: 0, end: Math.min(count, OVERSCAN) };
}

export type Axis = "vertical" | "horizontal";

function placeOf(list: HTMLElement, box: HTMLElement, axis: Axis, count: number, itemSize: number): ListPlace {
  const listRect = list.getBoundingClientRect();
  const boxRect = box.getBoundingClientRect();
  const vertical = axis === "vertical";
  return {
    count,
    itemSize,
    listStart: vertical ? listRect.top - boxRect.top : listRect.left - boxRect.left,
    viewSize: vertical ? box.clientHeight : box.clientWidth,
  };
}

const sameRange = (a: ItemRange, b: ItemRange) => a.first === b.first && a.end === b.end;

/**
 * The range of `count` items of `itemSize` pixels in `list` that the scroll box `box` (the list's
 * scrolling ancestor, or the list itself) has in view, following its scrolling and its size.
 */
export function useItemsInView(
  list: RefObject<HTMLElement | null>,
  box: RefObject<HTMLElement | null>,
  count: number,
  itemSize: number,
  axis: Axis = "vertical",
): ItemRange {
  const [range, setRange] = useState<ItemRange>(() => itemsInView({ count, itemSize, listStart: 0, viewSize: 0 }));
  const windowed = count >= WINDOWED_FROM;
  const update = () => {
    const listElement = list.current;
    const boxElement = box.current;
    const next =
      windowed && listElement && boxElement
        ? itemsInView(placeOf(listElement, boxElement, axis, count, itemSize))
        : { first: 0, end: count };
    setRange((now) => (sameRange(now, next) ? now : next));
  };
  const latest = useRef(update);
  // Content before the list may have moved it: every render of the list looks again.
  useLayoutEffect(() => {
    latest.current = update;
    update();
  });
  useLayoutEffect(() => {
    const boxElement = box.current;
    if (!windowed || !boxElement) return;
    const follow = () => latest.current();
    boxElement.addEventListener("scroll", follow, { passive: true });
    // The box's own size, and its content's: a group above that grows moves the list too.
    const resized = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(follow);
    resized?.observe(boxElement);
    for (const child of boxElement.children) resized?.observe(child);
    return () => {
      boxElement.removeEventListener("scroll", follow);
      resized?.disconnect();
    };
  }, [box, windowed]);
  return range;
}
