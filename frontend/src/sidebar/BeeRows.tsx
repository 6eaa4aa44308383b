// A run of bee rows; a long one draws only the rows in the sidebar's view, with the space of the
// others kept, so scrolling and the scroll bar behave as if every row were there.

import { useContext, useRef, type ReactNode } from "react";
import { useItemsInView, WINDOWED_FROM } from "../components/windowing";
import type { BeeRecord } from "../stores/beeStore";
import { BEE_ROW_HEIGHT, SidebarScrollBox } from "./scrollBox";

export function BeeRows({ bees, row }: { bees: BeeRecord[]; row: (bee: BeeRecord) => ReactNode }) {
  const box = useContext(SidebarScrollBox);
  const list = useRef<HTMLDivElement>(null);
  const { first, end } = useItemsInView(list, box, bees.length, BEE_ROW_HEIGHT);
  if (bees.length < WINDOWED_FROM) return <>{bees.map(row)}</>;
  return (
    <div
      ref={list}
      className="quab-bee-rows"
      data-rows={bees.length}
      style={{ paddingTop: first * BEE_ROW_HEIGHT, paddingBottom: (bees.length - end) * BEE_ROW_HEIGHT }}
    >
      {bees.slice(first, end).map(row)}
    </div>
  );
}
