// The sidebar's scrolling list, which long sections window their rows against.

import { createContext, type RefObject } from "react";

export const SidebarScrollBox = createContext<RefObject<HTMLElement | null>>({ current: null });

/** The height of one bee row, in pixels (`.quab-bee-row` has it too): windowed rows stand in by it. */
export const BEE_ROW_HEIGHT = 26;
