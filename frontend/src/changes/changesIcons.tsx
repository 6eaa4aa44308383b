// Icons that only the git views use: a file marked by its change, the repository host's mark,
// refresh, send, an up chevron and the spinner of a running request.

import { LineIcon, type IconProps } from "../components/icons";

const FILE_OUTLINE = "M6 3h8l4 4v14H6z";
const FILE_FOLD = "M14 3v4h4";

export const FilePlusIcon = (p: IconProps) => (
  <LineIcon {...p}>
    <path d={FILE_OUTLINE} />
    <path d={`${FILE_FOLD}M12 11v6M9 14h6`} />
  </LineIcon>
);

export const FilePenIcon = (p: IconProps) => (
  <LineIcon {...p}>
    <path d={FILE_OUTLINE} />
    <path d={`${FILE_FOLD}M9 17l1-3 4-4 2 2-4 4z`} />
  </LineIcon>
);

export const FileCrossIcon = (p: IconProps) => (
  <LineIcon {...p}>
    <path d={FILE_OUTLINE} />
    <path d={`${FILE_FOLD}M9.5 11.5l5 5M14.5 11.5l-5 5`} />
  </LineIcon>
);

export const FileCogIcon = (p: IconProps) => (
  <LineIcon {...p}>
    <path d={FILE_OUTLINE} />
    <circle cx="12" cy="14" r="2" />
    <path d={`${FILE_FOLD}M12 10.5v1.5M12 16v1.5M8.5 14H10M14 14h1.5`} />
  </LineIcon>
);

export const GitHubMarkIcon = (p: IconProps) => (
  <LineIcon {...p}>
    <path d="M9 19c-4.3 1.4-4.3-2.5-6-3m12 5v-3.5a3 3 0 0 0-.9-2.4c2.9-.3 5.9-1.4 5.9-6.3a4.9 4.9 0 0 0-1.3-3.4 4.5 4.5 0 0 0-.1-3.4s-1.1-.3-3.5 1.3a12 12 0 0 0-6.2 0C6.5 1.7 5.4 2 5.4 2a4.5 4.5 0 0 0-.1 3.4A4.9 4.9 0 0 0 4 8.8c0 4.9 3 6 5.9 6.3a3 3 0 0 0-.9 2.4V21" />
  </LineIcon>
);

export const RefreshIcon = (p: IconProps) => (
  <LineIcon {...p}>
    <path d="M20 12a8 8 0 0 1-14.3 4.9M4 12a8 8 0 0 1 14.3-4.9" />
    <path d="M18.5 3v4.5H14M5.5 21v-4.5H10" />
  </LineIcon>
);

export const SendIcon = (p: IconProps) => (
  <LineIcon {...p}>
    <path d="M4 12l16-8-6 16-2.5-6.5z" />
    <path d="M11.5 13.5L20 4" />
  </LineIcon>
);

export const ChevronUpIcon = (p: IconProps) => (
  <LineIcon {...p}>
    <path d="M6 15l6-6 6 6" />
  </LineIcon>
);

export const Spinner = ({ size = 14 }: { size?: number }) => (
  <LineIcon size={size} className="quab-spin" role="progressbar" aria-hidden={undefined}>
    <path d="M12 3a9 9 0 1 0 9 9" />
  </LineIcon>
);
