// The drag handle's six dots, in the line-icon style.

import type { IconProps } from "../components/icons";

export function GripIcon({ size = 14, ...rest }: IconProps) {
  const dots = [
    [9, 6],
    [15, 6],
    [9, 12],
    [15, 12],
    [9, 18],
    [15, 18],
  ];
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" fill="currentColor" aria-hidden="true" {...rest}>
      {dots.map(([cx, cy]) => (
        <circle key={`${cx}-${cy}`} cx={cx} cy={cy} r={1.5} />
      ))}
    </svg>
  );
}
