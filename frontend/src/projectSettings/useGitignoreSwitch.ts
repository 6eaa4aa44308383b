// Whether the project file is listed in the folder's .gitignore: read once per folder (off until
// the answer, and when it fails), changed optimistically and put back when the change fails.

import { useEffect, useRef, useState } from "react";
import { projectFiles } from "../core";

export function useGitignoreSwitch(folder: string): [boolean, (ignore: boolean) => void] {
  const [ignored, setIgnored] = useState(false);
  const currentFolder = useRef(folder);
  currentFolder.current = folder;
  // A late answer to the first read must not undo a change the user has made meanwhile.
  const changedByUser = useRef(false);

  useEffect(() => {
    changedByUser.current = false;
    setIgnored(false);
    let current = true;
    projectFiles.isGitignored(folder).then(
      (answer) => current && !changedByUser.current && setIgnored(answer === true),
      () => {},
    );
    return () => {
      current = false;
    };
  }, [folder]);

  const change = (ignore: boolean) => {
    changedByUser.current = true;
    setIgnored(ignore);
    projectFiles.setGitignored(folder, ignore).catch(() => {
      // A failure after another project was shown must not touch that project's switch.
      if (currentFolder.current === folder) setIgnored(!ignore);
    });
  };
  return [ignored, change];
}
